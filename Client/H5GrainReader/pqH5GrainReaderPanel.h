#ifndef pqH5GrainReaderPanel_h
#define pqH5GrainReaderPanel_h

// pqH5GrainReaderPanel: the properties panel of the "H5GrainReader" proxy: grain
// number, neighbour selection and "Load All Grains" (see pqGrainReaderPanel).

#include "pqGrainReaderPanel.h"

class pqH5GrainReaderPanel : public pqGrainReaderPanel
{
  Q_OBJECT
  typedef pqGrainReaderPanel Superclass;

public:
  pqH5GrainReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqH5GrainReaderPanel() override;

private:
  Q_DISABLE_COPY(pqH5GrainReaderPanel)
};

#endif
