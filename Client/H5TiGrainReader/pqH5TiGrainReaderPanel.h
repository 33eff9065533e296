#ifndef pqH5TiGrainReaderPanel_h
#define pqH5TiGrainReaderPanel_h

// pqH5TiGrainReaderPanel: the properties panel of the "H5TiGrainReader" proxy: grain
// number, neighbour selection and "Load All Grains" (see pqGrainReaderPanel).

#include "pqGrainReaderPanel.h"

class pqH5TiGrainReaderPanel : public pqGrainReaderPanel
{
  Q_OBJECT
  typedef pqGrainReaderPanel Superclass;

public:
  pqH5TiGrainReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqH5TiGrainReaderPanel() override;

private:
  Q_DISABLE_COPY(pqH5TiGrainReaderPanel)
};

#endif
