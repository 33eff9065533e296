#ifndef pqAngReaderPanel_h
#define pqAngReaderPanel_h

// pqAngReaderPanel: the properties panel of the "AngReader" proxy. It
// lets the user choose the scan origin of a .ang file and shows the scan
// header (pattern-centre calibration, working distance, grid, steps, column
// and row counts, operator, sample and scan identifiers).

#include "pqScanReaderPanel.h"

class pqAngReaderPanel : public pqScanReaderPanel
{
  Q_OBJECT
  typedef pqScanReaderPanel Superclass;

public:
  pqAngReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqAngReaderPanel() override;

private:
  Q_DISABLE_COPY(pqAngReaderPanel)
};

#endif
