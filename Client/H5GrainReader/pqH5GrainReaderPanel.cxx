#include "pqH5GrainReaderPanel.h"

//-----------------------------------------------------------------------------
pqH5GrainReaderPanel::pqH5GrainReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqH5GrainReaderPanel.ui", proxy, group, parent)
{
  this->setupGui();
  this->linkServerManagerProperties();
  // Show what the proxy already knows (its information pass may have run
  // before the panel was made).
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqH5GrainReaderPanel::~pqH5GrainReaderPanel() = default;
