#include "pqH5TiGrainReaderPanel.h"

//-----------------------------------------------------------------------------
pqH5TiGrainReaderPanel::pqH5TiGrainReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqH5TiGrainReaderPanel.ui", proxy, group, parent)
{
  this->setupGui();
  this->linkServerManagerProperties();
  // Show what the proxy already knows (its information pass may have run
  // before the panel was made).
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqH5TiGrainReaderPanel::~pqH5TiGrainReaderPanel() = default;
