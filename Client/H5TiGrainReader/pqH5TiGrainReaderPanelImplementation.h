#ifndef pqH5TiGrainReaderPanelImplementation_h
#define pqH5TiGrainReaderPanelImplementation_h

// pqH5TiGrainReaderPanelImplementation: makes pqH5TiGrainReaderPanel for the "H5TiGrainReader" proxy of the
// "sources" group (its property group with panel_widget="pqH5TiGrainReaderPanel").

#include "pqObjectPanelFactory.h"

class pqH5TiGrainReaderPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqH5TiGrainReaderPanelImplementation(QObject* parent);
  ~pqH5TiGrainReaderPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqH5TiGrainReaderPanelImplementation)
};

#endif
