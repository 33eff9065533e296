#ifndef pqIPFFilterPanelImplementation_h
#define pqIPFFilterPanelImplementation_h

// pqIPFFilterPanelImplementation: makes pqIPFFilterPanel for the "IPFFilter" proxy of the
// "filters" group (its property group with panel_widget="pqIPFFilterPanel").

#include "pqObjectPanelFactory.h"

class pqIPFFilterPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqIPFFilterPanelImplementation(QObject* parent);
  ~pqIPFFilterPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqIPFFilterPanelImplementation)
};

#endif
