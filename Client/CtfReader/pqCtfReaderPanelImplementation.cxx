/*
 * Binds a single panel class to three source proxies, CtfReader, CprReader and H5OinaReader,
 * through the ";"-separated list; a further reader needs its name added there.
 */
#include "pqCtfReaderPanelImplementation.h"

#include "pqCtfReaderPanel.h"

//-----------------------------------------------------------------------------
pqCtfReaderPanelImplementation::pqCtfReaderPanelImplementation(QObject* parent)
  : pqObjectPanelFactory("pqCtfReaderPanel", "sources", "CtfReader;CprReader;H5OinaReader", parent)
{
}

//-----------------------------------------------------------------------------
pqCtfReaderPanelImplementation::~pqCtfReaderPanelImplementation() = default;

//-----------------------------------------------------------------------------
pqPropertyWidget* pqCtfReaderPanelImplementation::createPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
{
  // No null check or setup follows, since the constructor links and fills the panel itself; the
  // host owns the result.
  return new pqCtfReaderPanel(proxy, group, parent);
}
