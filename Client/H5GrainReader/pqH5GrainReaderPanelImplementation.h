#ifndef pqH5GrainReaderPanelImplementation_h
#define pqH5GrainReaderPanelImplementation_h

// pqH5GrainReaderPanelImplementation: makes pqH5GrainReaderPanel for the "H5GrainReader" proxy of the
// "sources" group (its property group with panel_widget="pqH5GrainReaderPanel").

#include "pqObjectPanelFactory.h"

class pqH5GrainReaderPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqH5GrainReaderPanelImplementation(QObject* parent);
  ~pqH5GrainReaderPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqH5GrainReaderPanelImplementation)
};

#endif
