#ifndef pqCrystalInterfaceColoringFilterPanel_h
#define pqCrystalInterfaceColoringFilterPanel_h

// pqCrystalInterfaceColoringFilterPanel: the properties panel of the
// "CrystalInterfaceColoringFilter" proxy ("Crystal Interface Coloring"). The
// filter has no settings: its form is empty and the panel shows nothing and
// never changes.

#include "pqLoadedFormObjectPanel.h"

class pqCrystalInterfaceColoringFilterPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  typedef pqLoadedFormObjectPanel Superclass;

public:
  pqCrystalInterfaceColoringFilterPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqCrystalInterfaceColoringFilterPanel() override;

protected Q_SLOTS:
  // Nothing to refresh.
  void updateInformationAndDomains() override {}

private:
  Q_DISABLE_COPY(pqCrystalInterfaceColoringFilterPanel)
};

#endif
