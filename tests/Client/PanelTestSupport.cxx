/*
 * Gives the panel tests one Qt application, client core and built-in server per process, and
 * helpers that drive and read widgets on top of them. server() and pluginServer() both go through
 * host(), which builds the three objects on the first call, so one of them has to run before a
 * widget is made. The click helpers send mouse events to computed positions instead of setting
 * widget state, so the widget's own event handling runs. The read helpers turn list items and
 * property elements into text that is easy to compare. DebugTextRecorder takes the place of the
 * process-wide VTK output window while it lives.
 */
#include "PanelTestSupport.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPluginManager.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "pqServerResource.h"
#include "vtkObjectFactory.h"
#include "vtkOutputWindow.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSmartPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QStyleOptionButton>
#include <QtTest/QTest>

#include <sstream>

namespace OrvexPanelTest
{
namespace
{
struct Host
{
  QApplication* Application = nullptr;
  pqApplicationCore* Core = nullptr;
  pqServer* Server = nullptr;
};

Host& host()
{
  static Host instance;
  if (!instance.Application)
  {
    // QApplication keeps a reference to argc and uses argv after its constructor, so both need
    // static storage.
    static int argc = 1;
    static char name[] = "OrvexPanelTest";
    static char* argv[] = { name, nullptr };
    instance.Application = new QApplication(argc, argv);
    instance.Core = new pqApplicationCore(argc, argv);
    instance.Server =
      instance.Core->getObjectBuilder()->createServer(pqServerResource("builtin:"));
  }
  return instance;
}
}

pqServer* server()
{
  return host().Server;
}

pqServer* pluginServer()
{
  static bool loaded = false;
  if (!loaded)
  {
    pqServer* session = server(); // makes the application core first
    QString error;
    const auto status = pqApplicationCore::instance()->getPluginManager()->loadExtension(
      session, QString::fromLocal8Bit(ORVEX_PLUGIN_PATH), &error, false);
    // An ASSERT macro returns without a value and cannot be used here, so a failed load is
    // recorded and the call still returns the server.
    EXPECT_EQ(status, pqPluginManager::LOADED) << error.toStdString();
    loaded = true;
  }
  return server();
}

std::unique_ptr<pqProxyWidget> propertiesOf(vtkSMProxy* proxy)
{
  auto widget = std::make_unique<pqProxyWidget>(proxy);
  widget->resize(420, 760);
  widget->show();
  return widget;
}

void loadProxyDefinitions(const char* xml)
{
  ASSERT_TRUE(server()->proxyManager()->LoadConfigurationXML(xml));
}

void click(QCheckBox* box)
{
  ASSERT_NE(box, nullptr);
  QStyleOptionButton option;
  option.initFrom(box);
  // The style decides where the indicator sits, so its rectangle is asked for with the box's
  // current state.
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void clickItem(QListWidget* list, const QString& text)
{
  ASSERT_NE(list, nullptr);
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  // Exactly one match is needed: front() is invalid on an empty list, and two items would make the
  // click ambiguous.
  ASSERT_EQ(found.size(), 1) << "no list item " << text.toStdString();
  // Scrolling comes first because the item's rectangle is in viewport coordinates and may lie
  // outside the visible part.
  list->scrollToItem(found.front());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
    list->visualItemRect(found.front()).center());
}

QStringList itemTexts(const QListWidget* list)
{
  QStringList texts;
  // A null list ends the loop at once and gives an empty result.
  for (int row = 0; list && row < list->count(); ++row)
  {
    texts << list->item(row)->text();
  }
  return texts;
}

QStringList selectedTexts(const QListWidget* list)
{
  QStringList texts;
  for (int row = 0; list && row < list->count(); ++row)
  {
    if (list->item(row)->isSelected())
    {
      texts << list->item(row)->text();
    }
  }
  return texts;
}

std::string intElements(vtkSMProxy* proxy, const char* name)
{
  vtkSMPropertyHelper helper(proxy, name);
  std::ostringstream text;
  for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
  {
    // The separator goes before each element but the first, so 3 and 7 give "3 7" and no elements
    // give "".
    text << (i ? " " : "") << helper.GetAsInt(i);
  }
  return text.str();
}

void screenshot(QWidget* widget, const QString& name)
{
  ASSERT_NE(widget, nullptr);
  const QString folder = QString::fromLocal8Bit(ORVEX_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  EXPECT_TRUE(widget->grab().save(folder + "/" + name + ".png"));
}

class DebugTextRecorder::Window : public vtkOutputWindow
{
public:
  static Window* New();
  vtkTypeMacro(Window, vtkOutputWindow)
  void DisplayDebugText(const char* text) override { this->Texts << QString::fromLocal8Bit(text); }
  QStringList Texts;
};
vtkStandardNewMacro(DebugTextRecorder::Window);

DebugTextRecorder::DebugTextRecorder()
  : Recorder(Window::New())
{
  // The output window singleton takes its own reference; the one from New() stays with Recorder
  // until the destructor.
  vtkOutputWindow::SetInstance(this->Recorder);
}

DebugTextRecorder::~DebugTextRecorder()
{
  // Drops the singleton's reference, after which Delete() gives up the recorder's own. A window
  // set before the recorder is not put back.
  vtkOutputWindow::SetInstance(nullptr);
  this->Recorder->Delete();
}

const QStringList& DebugTextRecorder::texts() const
{
  return this->Recorder->Texts;
}

bool DebugTextRecorder::contains(const QString& part) const
{
  for (const QString& text : this->Recorder->Texts)
  {
    if (text.contains(part))
    {
      return true;
    }
  }
  return false;
}
}
