#ifndef pqLoadedFormObjectPanel_h
#define pqLoadedFormObjectPanel_h

// pqLoadedFormObjectPanel: the base of Orvex's properties panels.
//
// The panel is the group widget of a whole proxy (made through a
// <PropertyGroup panel_widget="..."> in the proxy's XML). At construction it
// loads a Qt Designer form from a resource path, shows it, and refreshes
// itself whenever the proxy fires vtkCommand::UpdateInformationEvent (after
// every information pass of the server-side object).
//
// linkServerManagerProperties() links every widget of the form whose object
// name equals the name of an editable property of the proxy to that property
// (check boxes, line edits, spin boxes), so Apply and Reset move those values
// without code in the panel. Widgets named "m_..." only show a value; the
// derived panel fills them in updateInformationAndDomains() through the
// refresh functions below.
//
// Panels never raise errors: a missing widget or property gives a debug text
// in the host's output ("Debug: In <file>, line <n>\n<panel class> : <message>\n")
// and, for a missing property, the text "Property Not Found" in the widget.

#include "pqPropertyWidget.h"

#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class vtkSMPropertyGroup;
class vtkSMProxy;

class pqLoadedFormObjectPanel : public pqPropertyWidget
{
  Q_OBJECT
  typedef pqPropertyWidget Superclass;

public:
  // Loads the form at `formPath` (a Qt resource path such as
  // ":/ClientPlugin/pqAngReaderPanel.ui"). An empty form file gives an empty
  // panel.
  pqLoadedFormObjectPanel(const QString& formPath, vtkSMProxy* proxy, vtkSMPropertyGroup* group,
    QWidget* parent = nullptr);
  ~pqLoadedFormObjectPanel() override;

  // The root widget of the loaded form, or null when the form is empty or
  // could not be loaded.
  QWidget* form() const { return this->Form; }

  // Text shown by a widget whose property does not exist or has another kind.
  static const char* propertyNotFoundText() { return "Property Not Found"; }

protected Q_SLOTS:
  // Refreshes the panel from the proxy's properties. The base has nothing
  // of its own to refresh: the links keep the editable widgets in step.
  virtual void updateInformationAndDomains();

protected:
  // Links each form widget named like an editable property of the proxy.
  virtual void linkServerManagerProperties();

  // Finds a descendant widget of type T by object name; when there is none,
  // writes "<name> is not the name of a QWidget in the <panel class>".
  template <class T>
  T* findFormWidget(const char* name)
  {
    T* widget = this->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
    {
      this->reportMissingWidget(name);
    }
    return widget;
  }

  // Writes one diagnostic as a debug text to the host's output.
  void debugText(const char* file, int line, const QString& message) const;

  // Refresh functions. Each looks the property up by name on the proxy and
  // shows element `index`; a null widget (one the form lacks) is skipped.
  void updateBoolValue(QCheckBox* box, const QString& name, int index);
  void updateIntValue(QLabel* label, const QString& name, int index);
  void updateDoubleValue(QLabel* label, const QString& name, int index);
  void updateCharValue(QLabel* label, const QString& name, int index);
  // Grain number: the element in decimal in a line edit.
  void updateIntValue(QLineEdit* edit, const QString& name, int index);
  // Double spin box: the element, or 1.0 when the property is missing.
  void updateDoubleValue(QDoubleSpinBox* spinBox, const QString& name, int index);
  // Neighbour list: one item per element, in element order; enables the
  // list. Leaves the list as it was and returns false when the property is
  // missing or of another kind.
  bool updateIntList(QListWidget* list, const QString& name);

private:
  // The property `name` as kind P, or null after writing the diagnostic.
  template <class P>
  P* lookUpProperty(const QString& name, bool fullCastSpelling = false) const;

  void reportMissingWidget(const char* name) const;
  QString panelClassName() const;

  QWidget* Form = nullptr;

  Q_DISABLE_COPY(pqLoadedFormObjectPanel)
};

#endif
