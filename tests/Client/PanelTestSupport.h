#ifndef OrvexPanelTestSupport_h
#define OrvexPanelTestSupport_h

// What the panel tests share: one Qt application with ParaView's client core
// and a built-in server per process, widget look-up by object name, clicks
// the way a user makes them, a recorder of the debug texts that reach the
// host's output, and screenshots of panels.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QCheckBox;
class QListWidget;
class pqProxyWidget;
class pqServer;
class vtkSMProxy;

namespace OrvexPanelTest
{
// Creates QApplication, pqApplicationCore and a "builtin:" server once per
// process (on first use) and returns the server.
pqServer* server();

// server() with the built plugin loaded into it (once per process).
pqServer* pluginServer();

// The properties panel of a proxy (the properties dock's widget), shown
// offscreen at a usual size.
std::unique_ptr<pqProxyWidget> propertiesOf(vtkSMProxy* proxy);

// Registers proxy definitions (a ServerManagerConfiguration document).
void loadProxyDefinitions(const char* xml);

// A descendant of `root` of type T with this object name; fails the test
// when there is none.
template <class T>
T* child(const QWidget* root, const QString& name)
{
  T* widget = root ? root->findChild<T*>(name) : nullptr;
  EXPECT_NE(widget, nullptr) << "no widget named " << name.toStdString();
  return widget;
}

// Clicks the centre of a check box's indicator, as a user does.
void click(QCheckBox* box);
// Clicks the list item showing `text`.
void clickItem(QListWidget* list, const QString& text);
// The texts of the list's items, and of its selected items, in list order.
QStringList itemTexts(const QListWidget* list);
QStringList selectedTexts(const QListWidget* list);

// Element values of an integer property, as text ("3 7").
std::string intElements(vtkSMProxy* proxy, const char* name);

// Saves a picture of `widget` as <screenshot folder>/<name>.png.
void screenshot(QWidget* widget, const QString& name);

// Records every debug text written to the host's output while it lives.
class DebugTextRecorder
{
public:
  DebugTextRecorder();
  ~DebugTextRecorder();
  const QStringList& texts() const;
  bool contains(const QString& part) const;

private:
  class Window;
  Window* Recorder;
};
}

#endif
