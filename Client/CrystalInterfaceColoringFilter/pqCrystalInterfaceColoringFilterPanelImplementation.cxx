/*
 * Ties a panel name, a proxy group and a proxy name together in the base factory's constructor,
 * and builds the matching panel when createPanel is called. The three strings must stay equal to
 * the names used where the proxy is declared.
 */
#include "pqCrystalInterfaceColoringFilterPanelImplementation.h"

#include "pqCrystalInterfaceColoringFilterPanel.h"

//-----------------------------------------------------------------------------
pqCrystalInterfaceColoringFilterPanelImplementation::pqCrystalInterfaceColoringFilterPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqCrystalInterfaceColoringFilterPanel", "filters", "CrystalInterfaceColoringFilter", parent)
{
}

//-----------------------------------------------------------------------------
pqCrystalInterfaceColoringFilterPanelImplementation::~pqCrystalInterfaceColoringFilterPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqCrystalInterfaceColoringFilterPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // Each call makes a new panel and keeps no pointer to it.
  return new pqCrystalInterfaceColoringFilterPanel(proxy, group, parent);
}
