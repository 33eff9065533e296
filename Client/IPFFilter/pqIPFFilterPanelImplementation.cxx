/*
 * Passes the base factory the strings that match the panel to its filter proxy, and creates a
 * fresh panel on every createPanel call.
 */
#include "pqIPFFilterPanelImplementation.h"

#include "pqIPFFilterPanel.h"

//-----------------------------------------------------------------------------
pqIPFFilterPanelImplementation::pqIPFFilterPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqIPFFilterPanel", "filters", "IPFFilter", parent)
{
}

//-----------------------------------------------------------------------------
pqIPFFilterPanelImplementation::~pqIPFFilterPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqIPFFilterPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // The panel comes back with its links made and its legend drawn, as its constructor does both.
  return new pqIPFFilterPanel(proxy, group, parent);
}
