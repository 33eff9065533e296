#ifndef pqObjectPanelFactory_h
#define pqObjectPanelFactory_h

// pqObjectPanelFactory: the common part of the plugin's panel factories.
//
// The host's properties panel asks every pqPropertyWidgetInterface for a
// widget for each property group that names a panel widget. A factory answers
// for the groups whose panel_widget is its panel's class name, and only on a
// proxy of its group whose name is in its name list (one text, names
// separated by ";", empty parts skipped).

#include "pqPropertyWidgetInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

class pqPropertyWidget;
class vtkSMProxy;
class vtkSMPropertyGroup;

class pqObjectPanelFactory : public QObject, public pqPropertyWidgetInterface
{
  Q_OBJECT
  Q_INTERFACES(pqPropertyWidgetInterface)

public:
  // `panelWidget`: the panel_widget value (the panel class name);
  // `group`: the proxy group; `names`: the proxy names, ";"-separated.
  pqObjectPanelFactory(const QString& panelWidget, const QString& group, const QString& names,
    QObject* parent);
  ~pqObjectPanelFactory() override;

  // True for a proxy of the factory's group whose name is in the name list.
  bool canCreatePanel(vtkSMProxy* proxy) const;

  // Makes the panel; the host owns it.
  virtual pqPropertyWidget* createPanel(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) = 0;

  pqPropertyWidget* createWidgetForPropertyGroup(
    vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent) override;

private:
  QString PanelWidget;
  QString Group;
  QStringList Names;

  Q_DISABLE_COPY(pqObjectPanelFactory)
};

#endif
