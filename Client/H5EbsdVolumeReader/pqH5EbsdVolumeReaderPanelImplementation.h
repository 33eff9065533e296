#ifndef pqH5EbsdVolumeReaderPanelImplementation_h
#define pqH5EbsdVolumeReaderPanelImplementation_h

// pqH5EbsdVolumeReaderPanelImplementation: makes pqH5EbsdVolumeReaderPanel for
// the "H5EbsdVolumeReader" proxy of the "sources" group (its property group
// with panel_widget="pqH5EbsdVolumeReaderPanel").

#include "pqObjectPanelFactory.h"

class pqH5EbsdVolumeReaderPanelImplementation : public pqObjectPanelFactory
{
  Q_OBJECT

public:
  explicit pqH5EbsdVolumeReaderPanelImplementation(QObject* parent);
  ~pqH5EbsdVolumeReaderPanelImplementation() override;

  pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  Q_DISABLE_COPY(pqH5EbsdVolumeReaderPanelImplementation)
};

#endif
