#ifndef pqAngReaderPanelImplementation_h
#define pqAngReaderPanelImplementation_h

// pqAngReaderPanelImplementation: makes pqAngReaderPanel for the "AngReader" proxy of the
// "sources" group (its property group with panel_widget="pqAngReaderPanel").

#include "pqObjectPanelFactory.h"

class pqAngReaderPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqAngReaderPanelImplementation(QObject* parent);
  ~pqAngReaderPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqAngReaderPanelImplementation)
};

#endif
