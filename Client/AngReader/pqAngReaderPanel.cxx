#include "pqAngReaderPanel.h"

namespace
{
// The header values the panel shows, in the order it refreshes them.
std::vector<pqScanReaderPanel::InfoRow> shownValues()
{
  using Kind = pqScanReaderPanel::ValueKind;
  return {
    { "TEMpixPerum", Kind::Double },
    { "XStar", Kind::Double },
    { "YStar", Kind::Double },
    { "ZStar", Kind::Double },
    { "WorkingDistance", Kind::Double },
    { "Grid", Kind::String },
    { "XStep", Kind::Double },
    { "YStep", Kind::Double },
    { "NumOddCols", Kind::Int },
    { "NumEvenCols", Kind::Int },
    { "NumRows", Kind::Int },
    { "OIMOperator", Kind::String },
    { "SampleID", Kind::String },
    { "ScanID", Kind::String },
  };
}
}

//-----------------------------------------------------------------------------
pqAngReaderPanel::pqAngReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqAngReaderPanel.ui", shownValues(), proxy, group, parent)
{
  this->setupGui();
  this->linkServerManagerProperties();
  // Show what the proxy already knows (its information pass may have run
  // before the panel was made).
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqAngReaderPanel::~pqAngReaderPanel() = default;
