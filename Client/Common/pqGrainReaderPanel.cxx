/*
 * Drives a form in which the user picks a grain and some of its neighbours, and moves that choice
 * to the proxy. A derived constructor calls setupGui(), which finds the widgets and connects their
 * signals. After that, updateInformationAndDomains() brings the grain number and neighbours in,
 * while apply() sends the linked values and then the selection out. ShownGrain helps a refresh
 * decide whether to rebuild the list, Stale marks a list that belongs to an earlier number, and
 * Accepting shuts out refreshes during the push.
 */
#include "pqGrainReaderPanel.h"

#include "vtkSMIntVectorProperty.h"
#include "vtkSMProxy.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace
{
// NeighborList is the property a refresh reads. SelectedNeighborList names both the form's list
// widget and the property apply() writes.
const char* const NeighborListName = "NeighborList";
const char* const SelectedNeighborListName = "SelectedNeighborList";

// True when the list shows exactly the elements of `neighbors`, in order.
bool showsNeighbors(const QListWidget* list, vtkSMIntVectorProperty* neighbors)
{
  const unsigned int count = neighbors->GetNumberOfElements();
  // Comparing the sizes first keeps item(i) below from returning null. Two empty lists count as
  // equal.
  if (static_cast<unsigned int>(list->count()) != count)
  {
    return false;
  }
  for (unsigned int i = 0; i < count; ++i)
  {
    // updateIntList() writes its items with the same QString::number(), so equal text means equal
    // value. Elements 4, 9 against items 4, 7 differ at row 1.
    if (list->item(static_cast<int>(i))->text() != QString::number(neighbors->GetElement(i)))
    {
      return false;
    }
  }
  return true;
}
}

//-----------------------------------------------------------------------------
pqGrainReaderPanel::pqGrainReaderPanel(
  const QString& formPath, vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(formPath, proxy, group, parent)
{
}

//-----------------------------------------------------------------------------
pqGrainReaderPanel::~pqGrainReaderPanel() = default;

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::setupGui()
{
  // A widget the form lacks leaves a null pointer here, so the connections below and the later
  // methods test before use.
  this->GrainId = this->findFormWidget<QLineEdit>("GrainId");
  this->SelectedNeighborList = this->findFormWidget<QListWidget>(SelectedNeighborListName);
  this->m_SelectAllNeighbors = this->findFormWidget<QPushButton>("m_SelectAllNeighbors");
  this->m_ClearSelectedNeighbors = this->findFormWidget<QPushButton>("m_ClearSelectedNeighbors");
  this->LoadAllGrains = this->findFormWidget<QCheckBox>("LoadAllGrains");

  if (this->SelectedNeighborList)
  {
    QObject::connect(this->SelectedNeighborList, &QListWidget::itemSelectionChanged, this,
      &pqGrainReaderPanel::NeighborList_ItemSelectionChanged);
  }
  if (this->m_SelectAllNeighbors)
  {
    QObject::connect(this->m_SelectAllNeighbors, &QPushButton::clicked, this,
      &pqGrainReaderPanel::NeighborList_SelectAll);
  }
  if (this->m_ClearSelectedNeighbors)
  {
    QObject::connect(this->m_ClearSelectedNeighbors, &QPushButton::clicked, this,
      &pqGrainReaderPanel::NeighborList_ClearSelections);
  }
  if (this->GrainId)
  {
    // Only the user's edits: the refresh writes the field too.
    QObject::connect(
      this->GrainId, &QLineEdit::textEdited, this, &pqGrainReaderPanel::GrainId_Changed);
  }
  if (this->LoadAllGrains)
  {
    QObject::connect(this->LoadAllGrains, &QCheckBox::stateChanged, this,
      &pqGrainReaderPanel::on_LoadAllGrains_stateChanged);
  }
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::NeighborList_ItemSelectionChanged()
{
  // The host enables Apply.
  Q_EMIT this->changeAvailable();
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::NeighborList_SelectAll()
{
  if (this->SelectedNeighborList)
  {
    this->SelectedNeighborList->selectAll();
  }
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::NeighborList_ClearSelections()
{
  if (!this->SelectedNeighborList)
  {
    return;
  }
  // Deselecting a selected item emits itemSelectionChanged, so clearing makes Apply available
  // unless the caller blocks the list's signals, as reset() does.
  for (int row = 0; row < this->SelectedNeighborList->count(); ++row)
  {
    this->SelectedNeighborList->item(row)->setSelected(false);
  }
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::GrainId_Changed()
{
  this->NeighborList_ClearSelections();
  // Must be set before updateEnabledState(), which reads it to grey out the list.
  this->Stale = true;
  this->updateEnabledState();
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::on_LoadAllGrains_stateChanged(int state)
{
  // updateEnabledState() reads the box itself, so the rule stays in one place.
  Q_UNUSED(state);
  this->updateEnabledState();
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::updateEnabledState()
{
  const bool allGrains = this->LoadAllGrains && this->LoadAllGrains->isChecked();
  // The element type is spelled out because the three pointers have different classes and need
  // QWidget* as their common type.
  for (QWidget* widget : std::initializer_list<QWidget*>{
         this->GrainId, this->m_SelectAllNeighbors, this->m_ClearSelectedNeighbors })
  {
    if (widget)
    {
      widget->setEnabled(!allGrains);
    }
  }
  if (this->SelectedNeighborList)
  {
    this->SelectedNeighborList->setEnabled(!allGrains && !this->Stale);
  }
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::updateInformationAndDomains()
{
  if (this->Accepting)
  {
    return;
  }
  this->Superclass::updateInformationAndDomains();
  // The field is written first and read back below, so `grain` is the proxy's number and not a
  // leftover of typing.
  this->updateIntValue(this->GrainId, "GrainId", 0);
  // Text that is not a number, such as an empty field or "Property Not Found", gives 0.
  const int grain = this->GrainId ? this->GrainId->text().toInt() : 0;

  // Same grain and the same neighbours: the list and the user's selection in
  // it stay as they are. (The neighbours of the same grain number change
  // when the reader is given another file.)
  if (grain == this->ShownGrain && this->SelectedNeighborList)
  {
    auto* neighbors =
      vtkSMIntVectorProperty::SafeDownCast(this->proxy()->GetProperty(NeighborListName));
    // Without the property there is nothing to rebuild from, so that case returns too.
    if (!neighbors || showsNeighbors(this->SelectedNeighborList, neighbors))
    {
      return;
    }
  }

  {
    // Rebuilding the list is not a change of the user's.
    QSignalBlocker blocker(this->SelectedNeighborList);
    // Refilling the list drops the selection together with the old items. updateIntList() also
    // enables the list, so updateEnabledState() has to run afterwards, or the list would be usable
    // while all grains are asked for.
    this->updateIntList(this->SelectedNeighborList, NeighborListName);
  }
  // ShownGrain starts at -1, so a first refresh with grain 0 does not match it and builds the
  // list.
  this->ShownGrain = grain;
  this->Stale = false;
  this->updateEnabledState();
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::apply()
{
  // The linked values first: GrainId, LoadAllGrains.
  this->Superclass::apply();

  vtkSMProxy* smProxy = this->proxy();
  auto* selection =
    vtkSMIntVectorProperty::SafeDownCast(smProxy->GetProperty(SelectedNeighborListName));
  // The linked values have already been applied at this point; the return skips just the
  // selection.
  if (!selection || !this->SelectedNeighborList)
  {
    return;
  }
  // Selected items in list order (the order of the neighbours in the file).
  std::vector<int> values;
  // With items 4, 7, 9 and the first and last selected, `values` becomes 4, 9.
  for (int row = 0; row < this->SelectedNeighborList->count(); ++row)
  {
    const QListWidgetItem* item = this->SelectedNeighborList->item(row);
    if (item->isSelected())
    {
      values.push_back(item->text().toInt());
    }
  }
  // Setting the size drops what a longer selection left behind: 4, 9 followed by 4 alone leaves
  // one element, and no selection leaves none.
  selection->SetNumberOfElements(static_cast<unsigned int>(values.size()));
  for (unsigned int i = 0; i < values.size(); ++i)
  {
    selection->SetElement(i, values[i]);
  }

  // The update may run an information pass; its refresh must not rebuild
  // the list while the selection is being sent.
  this->Accepting = true;
  smProxy->UpdateVTKObjects();
  // Has to be cleared again, or updateInformationAndDomains() would return early from then on.
  this->Accepting = false;
}

//-----------------------------------------------------------------------------
void pqGrainReaderPanel::reset()
{
  this->Superclass::reset();
  if (this->proxy()->GetProperty(SelectedNeighborListName) && this->SelectedNeighborList)
  {
    // Discarding is not a change of the user's.
    QSignalBlocker blocker(this->SelectedNeighborList);
    this->NeighborList_ClearSelections();
  }
}
