/*
 * Connects a form to a volume reader's proxy: two spin boxes bound the slices, a text box holds
 * one quality filter per line, and labels show header values. The constructor finds the widgets,
 * widens the spin boxes, links the properties and then refreshes once. Edits of the text box
 * travel through the qualityFilters getter and setter, while header values only flow from proxy to
 * labels in updateInformationAndDomains, which also narrows the spin boxes.
 */
#include "pqH5EbsdVolumeReaderPanel.h"

#include "vtkSMDoubleVectorProperty.h"
#include "vtkSMIntVectorProperty.h"
#include "vtkSMProxy.h"
#include "vtkSMStringVectorProperty.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <climits>

//-----------------------------------------------------------------------------
pqH5EbsdVolumeReaderPanel::pqH5EbsdVolumeReaderPanel(
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqH5EbsdVolumeReaderPanel.ui", proxy, group, parent)
{
  // The lookups precede linking and the first refresh because both use these pointers. A spin box
  // or text box that is not found is skipped later by null checks.
  this->ZStart = this->findFormWidget<QSpinBox>("ZStart");
  this->ZEnd = this->findFormWidget<QSpinBox>("ZEnd");
  this->QualityFilters = this->findFormWidget<QPlainTextEdit>("QualityFilters");
  this->m_Dimensions = this->findFormWidget<QLabel>("m_Dimensions");
  this->m_Resolution = this->findFormWidget<QLabel>("m_Resolution");
  this->m_SliceRange = this->findFormWidget<QLabel>("m_SliceRange");
  this->m_StackingOrder = this->findFormWidget<QLabel>("m_StackingOrder");
  this->m_Manufacturer = this->findFormWidget<QLabel>("m_Manufacturer");
  this->m_RotateSlice = this->findFormWidget<QLabel>("m_RotateSlice");
  this->m_ReorderArray = this->findFormWidget<QLabel>("m_ReorderArray");
  this->m_AlignEulers = this->findFormWidget<QLabel>("m_AlignEulers");
  this->m_Phases = this->findFormWidget<QLabel>("m_Phases");
  // Slice indices may be any int until the file tells its range.
  for (QSpinBox* box : { this->ZStart, this->ZEnd })
  {
    if (box)
    {
      // This must come before linking: a QSpinBox starts with the range 0 to 99 and would clamp a
      // linked value of 150 to 99.
      box->setRange(INT_MIN, INT_MAX);
    }
  }
  if (this->QualityFilters)
  {
    // Passes each edit on as the panel's own signal, which the property link listens to.
    QObject::connect(this->QualityFilters, &QPlainTextEdit::textChanged, this,
      &pqH5EbsdVolumeReaderPanel::qualityFiltersChanged);
  }
  this->linkServerManagerProperties();
  // Show what the proxy already knows (its information pass may have run
  // before the panel was made).
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqH5EbsdVolumeReaderPanel::~pqH5EbsdVolumeReaderPanel() = default;

//-----------------------------------------------------------------------------
void pqH5EbsdVolumeReaderPanel::linkServerManagerProperties()
{
  this->Superclass::linkServerManagerProperties();
  if (vtkSMProperty* filters = this->proxy()->GetProperty("QualityFilters"))
  {
    // A text box holds one string, but the property is a list, so the link goes through the
    // panel's qualityFilters property instead of the widget.
    this->addPropertyLink(this, "qualityFilters", SIGNAL(qualityFiltersChanged()), filters);
  }
}

//-----------------------------------------------------------------------------
QStringList pqH5EbsdVolumeReaderPanel::qualityFilters() const
{
  QStringList filters;
  if (!this->QualityFilters)
  {
    return filters;
  }
  for (const QString& line : this->QualityFilters->toPlainText().split('\n'))
  {
    // Blank lines and outer spaces are dropped, so the lines "a", "" and " b " give the two
    // filters "a" and "b".
    const QString text = line.trimmed();
    if (!text.isEmpty())
    {
      filters << text;
    }
  }
  return filters;
}

void pqH5EbsdVolumeReaderPanel::setQualityFilters(const QStringList& filters)
{
  // Compares parsed lists, not raw text. While the user has typed "a" and a line break, the list
  // is still just "a", so setting it again leaves the text alone; setPlainText would drop the new
  // line and reset the cursor and undo history.
  if (this->QualityFilters && filters != this->qualityFilters())
  {
    this->QualityFilters->setPlainText(filters.join('\n'));
  }
}

//-----------------------------------------------------------------------------
void pqH5EbsdVolumeReaderPanel::updateValues(QLabel* label, const char* name, const QString& separator)
{
  if (!label)
  {
    return;
  }
  vtkSMProperty* property = this->proxy()->GetProperty(name);
  QStringList values;
  // The property's type picks the formatting. SafeDownCast gives null for a null pointer too, so
  // an absent property falls through to the last branch.
  if (auto* ivp = vtkSMIntVectorProperty::SafeDownCast(property))
  {
    for (unsigned int i = 0; i < ivp->GetNumberOfElements(); ++i)
    {
      values << QString::number(ivp->GetElement(i));
    }
  }
  else if (auto* dvp = vtkSMDoubleVectorProperty::SafeDownCast(property))
  {
    for (unsigned int i = 0; i < dvp->GetNumberOfElements(); ++i)
    {
      // Six significant digits: 0.25 stays "0.25" and 1234567 becomes "1.23457e+06".
      values << QString::number(dvp->GetElement(i), 'g', 6);
    }
  }
  else if (auto* svp = vtkSMStringVectorProperty::SafeDownCast(property))
  {
    for (unsigned int i = 0; i < svp->GetNumberOfElements(); ++i)
    {
      values << QString::fromUtf8(svp->GetElement(i));
    }
  }
  else
  {
    this->debugText(__FILE__, __LINE__, QString("SMProperty [vector] was NULL for %1").arg(name));
    label->setText(propertyNotFoundText());
    return;
  }
  // Elements 10, 20 and 5 with " x " give "10 x 20 x 5"; a property without elements clears the
  // label.
  label->setText(values.join(separator));
}

//-----------------------------------------------------------------------------
void pqH5EbsdVolumeReaderPanel::updateInformationAndDomains()
{
  this->Superclass::updateInformationAndDomains();
  this->updateValues(this->m_Dimensions, "Dimensions", " x ");
  this->updateValues(this->m_Resolution, "Resolution", " x ");
  this->updateValues(this->m_SliceRange, "SliceRange", " to ");
  this->updateCharValue(this->m_StackingOrder, "StackingOrder", 0);
  this->updateCharValue(this->m_Manufacturer, "Manufacturer", 0);
  this->updateIntValue(this->m_RotateSlice, "RotateSlice", 0);
  this->updateIntValue(this->m_ReorderArray, "ReorderArray", 0);
  this->updateIntValue(this->m_AlignEulers, "AlignEulers", 0);
  this->updateValues(this->m_Phases, "Phases", "\n");

  // Once a file was read, the spin boxes offer its slices only.
  auto* range = vtkSMIntVectorProperty::SafeDownCast(this->proxy()->GetProperty("SliceRange"));
  // The range is used only if it has two ordered elements and is not the pair -1, -1. So 1 to 117
  // is applied, 5 to 5 pins both boxes to one slice, and otherwise the previous limits stay.
  if (range && range->GetNumberOfElements() == 2 && range->GetElement(0) <= range->GetElement(1) &&
    !(range->GetElement(0) == -1 && range->GetElement(1) == -1))
  {
    for (QSpinBox* box : { this->ZStart, this->ZEnd })
    {
      if (box)
      {
        // Narrowing the range does not change the property: only the user does.
        const QSignalBlocker blocker(box);
        // setRange clamps a value outside the new limits and would then emit valueChanged, hence
        // the blocker.
        box->setRange(range->GetElement(0), range->GetElement(1));
      }
    }
  }
}
