/*
 * Gives a panel its form and the means to keep it in step with a proxy. The constructor loads the
 * form and connects the proxy's information event to updateInformationAndDomains(), which derived
 * classes override to call the update functions. Those share one path: skip a null widget, find
 * the property by name and kind through lookUpProperty(), then show its value or a fallback.
 * Editable widgets take another path, through the links made by linkServerManagerProperties().
 * Problems are reported through debugText() and the panel carries on.
 */
#include "pqLoadedFormObjectPanel.h"

#include "pqCoreUtilities.h" // connect() of a VTK event to a Qt slot
#include "vtkCommand.h"
#include "vtkSMDoubleVectorProperty.h"
#include "vtkSMIntVectorProperty.h"
#include "vtkSMProperty.h"
#include "vtkSMPropertyIterator.h"
#include "vtkSMProxy.h"
#include "vtkSMStringVectorProperty.h"
#include "vtkSetGet.h" // vtkOutputWindowDisplayDebugText
#include "vtkSmartPointer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QUiLoader>
#include <QVBoxLayout>

namespace
{
// The three kinds of vector property a refresh function reads, with the
// words its diagnostics use for each.
template <class P>
struct PropertyKind;
// The primary template has no definition, so calling lookUpProperty() for a kind without a
// specialization does not compile.
template <>
struct PropertyKind<vtkSMIntVectorProperty>
{
  static const char* word() { return "int"; }
  static const char* className() { return "vtkSMIntVectorProperty"; }
};
template <>
struct PropertyKind<vtkSMDoubleVectorProperty>
{
  static const char* word() { return "double"; }
  static const char* className() { return "vtkSMDoubleVectorProperty"; }
};
template <>
struct PropertyKind<vtkSMStringVectorProperty>
{
  static const char* word() { return "string"; }
  static const char* className() { return "vtkSMStringVectorProperty"; }
};

// Spelling of the cast in the kind diagnostic: most refresh functions have
// always written "SafeDownCase"; the neighbour-list refresh spells it out.
enum class CastSpelling
{
  Short,
  Full
};
}

//-----------------------------------------------------------------------------
pqLoadedFormObjectPanel::pqLoadedFormObjectPanel(
  const QString& formPath, vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(proxy, parent)
{
  // The base class is built from the proxy alone; the group plays no part here.
  Q_UNUSED(group);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // QUiLoader refuses an empty file noisily; an empty form is an empty panel.
  QFile file(formPath);
  if (file.open(QIODevice::ReadOnly) && file.size() > 0)
  {
    QUiLoader loader;
    // With this panel as parent, Qt deletes the form along with the panel, and findChild() can
    // reach the form's widgets.
    this->Form = loader.load(&file, this);
    if (this->Form)
    {
      layout->addWidget(this->Form);
    }
    else
    {
      this->debugText(__FILE__, __LINE__,
        QString("the form %1 could not be loaded: %2").arg(formPath, loader.errorString()));
    }
  }
  else if (!file.exists())
  {
    // A file that exists but has zero bytes gets no message.
    this->debugText(__FILE__, __LINE__, QString("the form %1 does not exist").arg(formPath));
  }

  // The server-side object publishes new information (header values,
  // neighbour lists) after each information pass.
  pqCoreUtilities::connect(
    proxy, vtkCommand::UpdateInformationEvent, this, SLOT(updateInformationAndDomains()));
}

//-----------------------------------------------------------------------------
pqLoadedFormObjectPanel::~pqLoadedFormObjectPanel() = default;

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateInformationAndDomains() {}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::linkServerManagerProperties()
{
  vtkSMProxy* smProxy = this->proxy();
  vtkSmartPointer<vtkSMPropertyIterator> it;
  // NewPropertyIterator() returns a reference the caller must release. TakeReference() adopts it
  // without adding a second one, so the iterator is freed on return.
  it.TakeReference(smProxy->NewPropertyIterator());
  for (it->Begin(); !it->IsAtEnd(); it->Next())
  {
    vtkSMProperty* smProperty = it->GetProperty();
    if (!smProperty || smProperty->GetInformationOnly())
    {
      continue;
    }
    // A widget can be found here and still get no link: a list widget such as SelectedNeighborList
    // matches none of the casts below, so pqGrainReaderPanel::apply() writes that property itself.
    QWidget* widget = this->findChild<QWidget*>(QString::fromLatin1(it->GetKey()));
    if (!widget)
    {
      continue;
    }
    // Check boxes arrive here as QAbstractButton. A plain push button enters this branch too and
    // is left alone, since it has no checked state to link.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
    {
      if (button->isCheckable())
      {
        // The final 0 is the element index: as in the links below, the widget stands for the first
        // element of the property.
        this->addPropertyLink(button, "checked", SIGNAL(toggled(bool)), smProperty, 0);
      }
    }
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
    {
      // textChanged also fires on setText(), so a value written by a refresh goes through the link
      // just like a typed one.
      this->addPropertyLink(edit, "text", SIGNAL(textChanged(const QString&)), smProperty, 0);
    }
    else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget))
    {
      this->addPropertyLink(
        doubleSpin, "value", SIGNAL(valueChanged(double)), smProperty, 0);
    }
    else if (auto* intSpin = qobject_cast<QSpinBox*>(widget))
    {
      this->addPropertyLink(intSpin, "value", SIGNAL(valueChanged(int)), smProperty, 0);
    }
  }
}

//-----------------------------------------------------------------------------
QString pqLoadedFormObjectPanel::panelClassName() const
{
  // metaObject() is virtual, so this gives the most derived class once construction has got that
  // far. During this class's own constructor it still gives pqLoadedFormObjectPanel, which is the
  // name in messages about loading the form.
  return QString::fromLatin1(this->metaObject()->className());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::debugText(const char* file, int line, const QString& message) const
{
  // The last two texts go in with a single arg() call, so a "%1" inside the class name or message
  // is not taken for a placeholder. The path from __FILE__ is cut down to its file name.
  const QString text = QString("Debug: In %1, line %2\n%3 : %4\n")
                         .arg(QFileInfo(QString::fromLocal8Bit(file)).fileName())
                         .arg(line)
                         .arg(this->panelClassName(), message);
  vtkOutputWindowDisplayDebugText(text.toLocal8Bit().constData());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::reportMissingWidget(const char* name) const
{
  this->debugText(__FILE__, __LINE__,
    QString("%1 is not the name of a QWidget in the %2")
      .arg(QString::fromLatin1(name), this->panelClassName()));
}

//-----------------------------------------------------------------------------
template <class P>
P* pqLoadedFormObjectPanel::lookUpProperty(const QString& name, bool fullCastSpelling) const
{
  vtkSMProxy* smProxy = this->proxy();
  // Kept in a local so that the pointer from constData() stays valid during the lookup.
  const QByteArray key = name.toLatin1();
  vtkSMProperty* smProperty = smProxy ? smProxy->GetProperty(key.constData()) : nullptr;
  if (!smProperty)
  {
    this->debugText(__FILE__, __LINE__,
      QString("SMProperty [%1] was NULL for %2").arg(PropertyKind<P>::word(), name));
    return nullptr;
  }
  // SafeDownCast() gives null for a property of another kind, so callers treat a wrong kind and a
  // missing property alike; the two diagnostics tell them apart.
  P* typed = P::SafeDownCast(smProperty);
  if (!typed)
  {
    // updateIntList() is the one caller that passes true for the full spelling, so a search of the
    // output for this message has to allow for both forms.
    this->debugText(__FILE__, __LINE__,
      QString("Could not %1 to %2 for property %3")
        .arg(fullCastSpelling ? "SafeDownCast" : "SafeDownCase", PropertyKind<P>::className(),
          name));
  }
  return typed;
}

namespace
{
// The element accessors of the server manager do not check the index: a
// property with fewer elements (an information property never filled) shows
// no value rather than reading past its storage.
template <class P>
bool hasElement(P* property, int index)
{
  // For a property never filled, index 0 gives 0 < 0, which is false, so GetElement() is not
  // called.
  return index >= 0 && static_cast<unsigned int>(index) < property->GetNumberOfElements();
}
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateBoolValue(QCheckBox* box, const QString& name, int index)
{
  if (!box)
  {
    return;
  }
  auto* ivp = this->lookUpProperty<vtkSMIntVectorProperty>(name);
  if (!ivp)
  {
    // Replaces the caption and leaves the check mark as it was.
    box->setText(propertyNotFoundText());
    return;
  }
  // A property without elements unchecks the box; otherwise a nonzero element checks it.
  box->setChecked(hasElement(ivp, index) && ivp->GetElement(index) != 0);
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateIntValue(QLabel* label, const QString& name, int index)
{
  if (!label)
  {
    return;
  }
  auto* ivp = this->lookUpProperty<vtkSMIntVectorProperty>(name);
  if (!ivp)
  {
    label->setText(propertyNotFoundText());
    return;
  }
  // An existing property without elements gives an empty label, which differs from the text for a
  // missing one.
  label->setText(hasElement(ivp, index) ? QString::number(ivp->GetElement(index)) : QString());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateDoubleValue(QLabel* label, const QString& name, int index)
{
  if (!label)
  {
    return;
  }
  auto* dvp = this->lookUpProperty<vtkSMDoubleVectorProperty>(name);
  if (!dvp)
  {
    label->setText(propertyNotFoundText());
    return;
  }
  // General format, six significant digits: 0.25, 1e+06.
  label->setText(
    hasElement(dvp, index) ? QString::number(dvp->GetElement(index), 'g', 6) : QString());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateCharValue(QLabel* label, const QString& name, int index)
{
  if (!label)
  {
    return;
  }
  auto* svp = this->lookUpProperty<vtkSMStringVectorProperty>(name);
  if (!svp)
  {
    label->setText(propertyNotFoundText());
    return;
  }
  // Header text values keep the tab or line end the file put around them
  // (".ang": "# OPERATOR: \tname"); the label shows the value itself.
  label->setText(
    hasElement(svp, index) ? QString::fromUtf8(svp->GetElement(index)).trimmed() : QString());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateIntValue(QLineEdit* edit, const QString& name, int index)
{
  if (!edit)
  {
    return;
  }
  auto* ivp = this->lookUpProperty<vtkSMIntVectorProperty>(name);
  if (!ivp)
  {
    edit->setText(propertyNotFoundText());
    return;
  }
  // setText() does not emit textEdited, so this write does not reach
  // pqGrainReaderPanel::GrainId_Changed().
  edit->setText(hasElement(ivp, index) ? QString::number(ivp->GetElement(index)) : QString());
}

//-----------------------------------------------------------------------------
void pqLoadedFormObjectPanel::updateDoubleValue(
  QDoubleSpinBox* spinBox, const QString& name, int index)
{
  if (!spinBox)
  {
    return;
  }
  auto* dvp = this->lookUpProperty<vtkSMDoubleVectorProperty>(name);
  if (!dvp)
  {
    // A spin box holds a number and cannot show the "Property Not Found" text, so it falls back to
    // 1.0.
    spinBox->setValue(1.0);
    return;
  }
  // Unlike the labels, the box keeps its previous value when the property has no such element.
  if (hasElement(dvp, index))
  {
    spinBox->setValue(dvp->GetElement(index));
  }
}

//-----------------------------------------------------------------------------
bool pqLoadedFormObjectPanel::updateIntList(QListWidget* list, const QString& name)
{
  if (!list)
  {
    return false;
  }
  auto* ivp = this->lookUpProperty<vtkSMIntVectorProperty>(name, true);
  // Checked before clear(), so a failed lookup leaves the items and their selection untouched.
  if (!ivp)
  {
    return false;
  }
  // Deletes the items and with them the user's selection; a caller that wants to keep the
  // selection must decide so before calling.
  list->clear();
  const unsigned int count = ivp->GetNumberOfElements();
  for (unsigned int i = 0; i < count; ++i)
  {
    list->addItem(QString::number(ivp->GetElement(i)));
  }
  // Done whatever the panel's state, so pqGrainReaderPanel calls updateEnabledState() afterwards
  // to grey the list again where needed.
  list->setEnabled(true);
  return true;
}
