#ifndef pqCtfReaderPanel_h
#define pqCtfReaderPanel_h

// pqCtfReaderPanel: the properties panel of the "CtfReader" proxy. It
// lets the user choose the scan origin of a .ctf file and shows the scan
// header (steps, column and row counts).

#include "pqScanReaderPanel.h"

class pqCtfReaderPanel : public pqScanReaderPanel
{
  Q_OBJECT
  typedef pqScanReaderPanel Superclass;

public:
  pqCtfReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqCtfReaderPanel() override;

private:
  Q_DISABLE_COPY(pqCtfReaderPanel)
};

#endif
