/*
 * Shows scan header values in labels and keeps the five origin check boxes in step with the proxy.
 * setupGui() turns the rows given to the constructor into label pointers, and each refresh walks
 * those and the boxes.
 */
#include "pqScanReaderPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>

#include <utility>

//-----------------------------------------------------------------------------
pqScanReaderPanel::pqScanReaderPanel(const QString& formPath, std::vector<InfoRow> rows,
  vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(formPath, proxy, group, parent)
  , Rows(std::move(rows))
  , OriginGroup(new QButtonGroup(this))
{
  // Makes the check boxes behave like radio buttons.
  this->OriginGroup->setExclusive(true);
}

//-----------------------------------------------------------------------------
pqScanReaderPanel::~pqScanReaderPanel() = default;

//-----------------------------------------------------------------------------
void pqScanReaderPanel::setupGui()
{
  this->Values.clear();
  for (const InfoRow& row : this->Rows)
  {
    // Property "XStep" is shown by the label "m_XStep".
    const QByteArray name = QByteArray("m_") + row.Property;
    this->Values.push_back({ row, this->findFormWidget<QLabel>(name.constData()) });
  }

  this->Origins.clear();
  // These names serve as both widget and property names.
  for (const char* name : { "UpperRight", "UpperLeft", "LowerLeft", "LowerRight", "NoTransform" })
  {
    QCheckBox* box = this->findFormWidget<QCheckBox>(name);
    this->Origins.emplace_back(name, box);
    if (box)
    {
      this->OriginGroup->addButton(box);
    }
  }
}

//-----------------------------------------------------------------------------
void pqScanReaderPanel::updateInformationAndDomains()
{
  this->Superclass::updateInformationAndDomains();
  for (const ShownValue& value : this->Values)
  {
    const QString name = QString::fromLatin1(value.Row.Property);
    switch (value.Row.Kind)
    {
      case ValueKind::Int:
        this->updateIntValue(value.Label, name, 0);
        break;
      case ValueKind::Double:
        this->updateDoubleValue(value.Label, name, 0);
        break;
      case ValueKind::String:
        this->updateCharValue(value.Label, name, 0);
        break;
    }
  }
  for (const auto& origin : this->Origins)
  {
    // Qt ignores unchecking the checked button of an exclusive group. Going from UpperRight to
    // LowerLeft, UpperRight gives way when LowerLeft is checked.
    this->updateBoolValue(origin.second, QString::fromLatin1(origin.first), 0);
  }
}
