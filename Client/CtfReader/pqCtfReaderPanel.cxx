#include "pqCtfReaderPanel.h"

namespace
{
// The header values the panel shows, in the order it refreshes them.
std::vector<pqScanReaderPanel::InfoRow> shownValues()
{
  using Kind = pqScanReaderPanel::ValueKind;
  return {
    { "XStep", Kind::Double },
    { "YStep", Kind::Double },
    { "NumOddCols", Kind::Int },
    { "NumRows", Kind::Int },
  };
}
}

//-----------------------------------------------------------------------------
pqCtfReaderPanel::pqCtfReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqCtfReaderPanel.ui", shownValues(), proxy, group, parent)
{
  this->setupGui();
  this->linkServerManagerProperties();
  // Show what the proxy already knows (its information pass may have run
  // before the panel was made).
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqCtfReaderPanel::~pqCtfReaderPanel() = default;
