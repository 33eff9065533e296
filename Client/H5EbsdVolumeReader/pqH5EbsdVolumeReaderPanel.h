#ifndef pqH5EbsdVolumeReaderPanel_h
#define pqH5EbsdVolumeReaderPanel_h

// pqH5EbsdVolumeReaderPanel: the properties panel of the "H5EbsdVolumeReader"
// proxy. The user picks the slice range (spin boxes ZStart and ZEnd, limited
// to the file's slices once a file was read) and types quality filters, one
// "column operator value" per line (QualityFilters); the panel shows what the
// information pass found: dimensions, resolutions, the file's slice range,
// stacking order, manufacturer, the three orientation flags and the phases of
// the first slice.

#include "pqLoadedFormObjectPanel.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QSpinBox;

class pqH5EbsdVolumeReaderPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  // The lines of the filter text that hold a filter, linked to QualityFilters.
  Q_PROPERTY(QStringList qualityFilters READ qualityFilters WRITE setQualityFilters)
  typedef pqLoadedFormObjectPanel Superclass;

public:
  pqH5EbsdVolumeReaderPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqH5EbsdVolumeReaderPanel() override;

  QStringList qualityFilters() const;
  void setQualityFilters(const QStringList& filters);

Q_SIGNALS:
  void qualityFiltersChanged();

protected Q_SLOTS:
  void updateInformationAndDomains() override;

protected:
  void linkServerManagerProperties() override;

private:
  // Shows every element of the information property `name`, joined by
  // `separator`.
  void updateValues(QLabel* label, const char* name, const QString& separator);

  QSpinBox* ZStart = nullptr;
  QSpinBox* ZEnd = nullptr;
  QPlainTextEdit* QualityFilters = nullptr;
  QLabel* m_Dimensions = nullptr;
  QLabel* m_Resolution = nullptr;
  QLabel* m_SliceRange = nullptr;
  QLabel* m_StackingOrder = nullptr;
  QLabel* m_Manufacturer = nullptr;
  QLabel* m_RotateSlice = nullptr;
  QLabel* m_ReorderArray = nullptr;
  QLabel* m_AlignEulers = nullptr;
  QLabel* m_Phases = nullptr;

  Q_DISABLE_COPY(pqH5EbsdVolumeReaderPanel)
};

#endif
