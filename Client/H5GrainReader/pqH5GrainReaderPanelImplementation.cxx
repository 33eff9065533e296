/*
 * Gives the base factory the widget name, proxy group and proxy name to match on, and constructs a
 * separate grain panel whenever createPanel is called.
 */
#include "pqH5GrainReaderPanelImplementation.h"

#include "pqH5GrainReaderPanel.h"

//-----------------------------------------------------------------------------
pqH5GrainReaderPanelImplementation::pqH5GrainReaderPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqH5GrainReaderPanel", "sources", "H5GrainReader", parent)
{
}

//-----------------------------------------------------------------------------
pqH5GrainReaderPanelImplementation::~pqH5GrainReaderPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqH5GrainReaderPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // The panel's constructor already loads, links and refreshes the form, so nothing remains to set
  // up.
  return new pqH5GrainReaderPanel(proxy, group, parent);
}
