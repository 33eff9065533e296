#ifndef pqIPFFilterPanel_h
#define pqIPFFilterPanel_h

// pqIPFFilterPanel: the properties panel of the "IPFFilter" proxy
// ("Inverse Pole Figure"). It offers the sample reference direction as three
// mutually exclusive check boxes (Normal, Rolling, Transverse), the crystal
// symmetry (From Phase, Cubic), the masking of unindexed points and their
// colour, the gamma correction switch and factor, and shows the colour key
// of each Laue group of the input's phases (m_Legend): one sector per group,
// drawn by the library's key picture (EbsdLaueKeyImage, the colours the
// filter gives), labelled with the group and the names of its phases. With
// "Cubic", or input without phases, the cubic key alone. The legend follows
// each information pass and the symmetry chosen in the panel.
//
// The widgets bear the names of their properties and are linked to them.
// The factor's spin box takes 0.01 to 10, the factors from which the filter
// builds its gamma curve (EbsdColoring::BuildGammaTable refuses 0 and below,
// and above EbsdColoring::MaxGammaCorrectionFactor()).

#include "pqLoadedFormObjectPanel.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class pqColorChooserButton;

class pqIPFFilterPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  typedef pqLoadedFormObjectPanel Superclass;

public:
  pqIPFFilterPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqIPFFilterPanel() override;

  // One key of the legend: a Laue group (EbsdLaueGroup numbers, 0 unknown)
  // and the names of the phases that have it.
  struct LegendEntry
  {
    int LaueGroup = 0;
    QStringList Phases;
  };
  // The keys of the phases (one Laue group and name per phase), one per
  // group in the order of first use; the cubic key alone when cubic is set
  // or there are no phases.
  static std::vector<LegendEntry> legendEntries(
    const std::vector<int>& laueGroups, const QStringList& names, bool cubic);
  // The legend picture of the entries.
  static QPixmap drawLegend(const std::vector<LegendEntry>& entries);

protected Q_SLOTS:
  void updateInformationAndDomains() override;

private Q_SLOTS:
  void updateLegend();

private:
  void setupGui();

  QCheckBox* UseGammaCorrection = nullptr;
  QDoubleSpinBox* GammaCorrectionFactor = nullptr;
  QCheckBox* NormalDirection = nullptr;
  QCheckBox* RollingDirection = nullptr;
  QCheckBox* TransverseDirection = nullptr;
  QComboBox* CrystalSymmetry = nullptr;
  QCheckBox* MaskUnindexedPoints = nullptr;
  pqColorChooserButton* UnindexedColor = nullptr;
  QLabel* Legend = nullptr;
  QButtonGroup* DirectionGroup;

  Q_DISABLE_COPY(pqIPFFilterPanel)
};

#endif
