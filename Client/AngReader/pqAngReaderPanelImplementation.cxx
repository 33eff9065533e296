/*
 * Registers one panel class for two source proxies: the name list splits at ";" into AngReader and
 * EdaxH5Reader, so both get the same header labels.
 */
#include "pqAngReaderPanelImplementation.h"

#include "pqAngReaderPanel.h"

//-----------------------------------------------------------------------------
pqAngReaderPanelImplementation::pqAngReaderPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqAngReaderPanel", "sources", "AngReader;EdaxH5Reader", parent)
{
}

//-----------------------------------------------------------------------------
pqAngReaderPanelImplementation::~pqAngReaderPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqAngReaderPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // The panel's constructor finds its widgets, links them and does a first refresh, so no further
  // call is needed here.
  return new pqAngReaderPanel(proxy, group, parent);
}
