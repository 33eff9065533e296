#ifndef pqCtfReaderPanelImplementation_h
#define pqCtfReaderPanelImplementation_h

// pqCtfReaderPanelImplementation: makes pqCtfReaderPanel for the "CtfReader" proxy of the
// "sources" group (its property group with panel_widget="pqCtfReaderPanel").

#include "pqObjectPanelFactory.h"

class pqCtfReaderPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqCtfReaderPanelImplementation(QObject* parent);
  ~pqCtfReaderPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqCtfReaderPanelImplementation)
};

#endif
