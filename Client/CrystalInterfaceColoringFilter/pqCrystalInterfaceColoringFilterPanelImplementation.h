#ifndef pqCrystalInterfaceColoringFilterPanelImplementation_h
#define pqCrystalInterfaceColoringFilterPanelImplementation_h

// pqCrystalInterfaceColoringFilterPanelImplementation: makes pqCrystalInterfaceColoringFilterPanel for the "CrystalInterfaceColoringFilter" proxy of the
// "filters" group (its property group with panel_widget="pqCrystalInterfaceColoringFilterPanel").

#include "pqObjectPanelFactory.h"

class pqCrystalInterfaceColoringFilterPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqCrystalInterfaceColoringFilterPanelImplementation(QObject* parent);
  ~pqCrystalInterfaceColoringFilterPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqCrystalInterfaceColoringFilterPanelImplementation)
};

#endif
