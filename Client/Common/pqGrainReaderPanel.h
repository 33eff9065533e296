#ifndef pqGrainReaderPanel_h
#define pqGrainReaderPanel_h

// pqGrainReaderPanel: what the two grain-reader panels share.
//
// The user picks the grain (GrainId, linked by name), sees its neighbours
// (the information property NeighborList, one list item per neighbour),
// selects the neighbours to load with it, or asks for every grain
// (LoadAllGrains, linked by name). The selection is written by the panel on
// Apply: SelectedNeighborList gets one element per selected item, in list
// order.
//
// States: the list shows the neighbours of the "shown grain" and keeps the
// user's selection across refreshes while the grain number stays the same;
// editing the grain number clears the selection and greys out the list until
// a refresh brings the new grain's neighbours; "Load All Grains" greys out
// the grain field, the list and both buttons. While Apply pushes the
// selection, refreshes are ignored.

#include "pqLoadedFormObjectPanel.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class pqGrainReaderPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  typedef pqLoadedFormObjectPanel Superclass;

public:
  ~pqGrainReaderPanel() override;

  // Pushes the linked values, then the selection, to the proxy.
  void apply() override;
  // Restores the linked values and clears the selection.
  void reset() override;

protected:
  pqGrainReaderPanel(
    const QString& formPath, vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent);

  // Finds the widgets (writing a diagnostic for each one missing) and
  // connects them. Called by the derived constructor, so that the
  // diagnostics name the derived class.
  void setupGui();

protected Q_SLOTS:
  void updateInformationAndDomains() override;
  void NeighborList_ItemSelectionChanged();
  void NeighborList_ClearSelections();
  void NeighborList_SelectAll();
  void GrainId_Changed();
  void on_LoadAllGrains_stateChanged(int state);

private:
  QLineEdit* GrainId = nullptr;
  QListWidget* SelectedNeighborList = nullptr;
  QPushButton* m_SelectAllNeighbors = nullptr;
  QPushButton* m_ClearSelectedNeighbors = nullptr;
  QCheckBox* LoadAllGrains = nullptr;
  // Enables the grain field, the list and the buttons for the current
  // state (all grains, stale list).
  void updateEnabledState();

  bool Accepting = false;
  int ShownGrain = -1;
  // The grain number was edited; the list shows the previous grain.
  bool Stale = false;

  Q_DISABLE_COPY(pqGrainReaderPanel)
};

#endif
