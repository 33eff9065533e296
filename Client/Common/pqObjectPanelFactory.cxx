/*
 * Decides whether a property group gets this plugin's panel. createWidgetForPropertyGroup()
 * compares the panel name, lets canCreatePanel() check the proxy's group and name, and then leaves
 * the making to the derived createPanel().
 */
#include "pqObjectPanelFactory.h"

#include "vtkSMPropertyGroup.h"
#include "vtkSMProxy.h"

//-----------------------------------------------------------------------------
pqObjectPanelFactory::pqObjectPanelFactory(
  const QString& panelWidget, const QString& group, const QString& names, QObject* parent)
  : QObject(parent)
  , PanelWidget(panelWidget)
  , Group(group)
  , Names(names.split(';', Qt::SkipEmptyParts))
{
}

//-----------------------------------------------------------------------------
pqObjectPanelFactory::~pqObjectPanelFactory() = default;

//-----------------------------------------------------------------------------
bool pqObjectPanelFactory::canCreatePanel(vtkSMProxy* proxy) const
{
  // The XML texts can be null, so they are tested before being turned into Qt strings.
  if (!proxy || !proxy->GetXMLGroup() || !proxy->GetXMLName())
  {
    return false;
  }
  return this->Group == QLatin1String(proxy->GetXMLGroup()) &&
    this->Names.contains(QString::fromLatin1(proxy->GetXMLName()));
}

//-----------------------------------------------------------------------------
pqPropertyWidget* pqObjectPanelFactory::createWidgetForPropertyGroup(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // Order matters: the null tests come before the comparison that uses the panel name.
  if (group && group->GetPanelWidget() && this->PanelWidget == group->GetPanelWidget() &&
    this->canCreatePanel(proxy))
  {
    return this->createPanel(proxy, group, parent);
  }
  return nullptr;
}
