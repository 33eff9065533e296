/*
 * Supplies the base factory with the widget name, proxy group and proxy name, and turns each
 * createPanel call into a newly constructed panel.
 */
#include "pqH5TiGrainReaderPanelImplementation.h"

#include "pqH5TiGrainReaderPanel.h"

//-----------------------------------------------------------------------------
pqH5TiGrainReaderPanelImplementation::pqH5TiGrainReaderPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqH5TiGrainReaderPanel", "sources", "H5TiGrainReader", parent)
{
}

//-----------------------------------------------------------------------------
pqH5TiGrainReaderPanelImplementation::~pqH5TiGrainReaderPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqH5TiGrainReaderPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // The returned panel is complete: its constructor sets up the widgets, links them and shows the
  // known values.
  return new pqH5TiGrainReaderPanel(proxy, group, parent);
}
