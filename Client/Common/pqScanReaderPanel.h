#ifndef pqScanReaderPanel_h
#define pqScanReaderPanel_h

// pqScanReaderPanel: what the .ang and .ctf reader panels share.
//
// The form holds the five scan-origin check boxes, named like their
// properties (UpperRight, UpperLeft, LowerLeft, LowerRight, NoTransform) and
// kept mutually exclusive by one button group, and one value label "m_<name>"
// per information property of the reader's header. The labels are refreshed
// after every information pass, in the order of the derived panel's table,
// then the check boxes from their properties.

#include "pqLoadedFormObjectPanel.h"

#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;

class pqScanReaderPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  typedef pqLoadedFormObjectPanel Superclass;

public:
  ~pqScanReaderPanel() override;

  enum class ValueKind
  {
    Int,
    Double,
    String
  };
  // One header value shown by the panel: the information property and how
  // it is written.
  struct InfoRow
  {
    const char* Property;
    ValueKind Kind;
  };

protected:
  pqScanReaderPanel(const QString& formPath, std::vector<InfoRow> rows, vtkSMProxy* proxy,
    vtkSMPropertyGroup* group, QWidget* parent);

  // Finds the value labels and the check boxes (writing a diagnostic for
  // each one missing) and groups the check boxes. Called by the derived
  // constructor, so that the diagnostics name the derived class.
  void setupGui();

protected Q_SLOTS:
  void updateInformationAndDomains() override;

private:
  struct ShownValue
  {
    InfoRow Row;
    QLabel* Label;
  };
  std::vector<InfoRow> Rows;
  std::vector<ShownValue> Values;
  // UpperRight, UpperLeft, LowerLeft, LowerRight, NoTransform.
  std::vector<std::pair<const char*, QCheckBox*>> Origins;
  QButtonGroup* OriginGroup;

  Q_DISABLE_COPY(pqScanReaderPanel)
};

#endif
