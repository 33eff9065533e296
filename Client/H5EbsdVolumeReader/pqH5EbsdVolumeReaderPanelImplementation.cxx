/*
 * Hands the base factory the three strings that tie the panel to its proxy, and builds a new panel
 * for each createPanel call without keeping any state of its own.
 */
#include "pqH5EbsdVolumeReaderPanelImplementation.h"

#include "pqH5EbsdVolumeReaderPanel.h"

//-----------------------------------------------------------------------------
pqH5EbsdVolumeReaderPanelImplementation::pqH5EbsdVolumeReaderPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqH5EbsdVolumeReaderPanel", "sources", "H5EbsdVolumeReader", parent)
{
}

//-----------------------------------------------------------------------------
pqH5EbsdVolumeReaderPanelImplementation::~pqH5EbsdVolumeReaderPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqH5EbsdVolumeReaderPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // No pointer to the panel is kept here, so its lifetime rests with the caller.
  return new pqH5EbsdVolumeReaderPanel(proxy, group, parent);
}
