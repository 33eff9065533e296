/*
 * Builds the panel by passing its form's resource path and the proxy to the base class, then links
 * the properties once; no widget is looked up here.
 */
#include "pqCrystalInterfaceColoringFilterPanel.h"

//-----------------------------------------------------------------------------
pqCrystalInterfaceColoringFilterPanel::pqCrystalInterfaceColoringFilterPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqCrystalInterfaceColoringFilterPanel.ui", proxy, group, parent)
{
  this->linkServerManagerProperties();
}

//-----------------------------------------------------------------------------
pqCrystalInterfaceColoringFilterPanel::~pqCrystalInterfaceColoringFilterPanel() = default;
