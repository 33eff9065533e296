#ifndef pqIPFFilterPanel_h
#define pqIPFFilterPanel_h

// pqIPFFilterPanel: the properties panel of the "IPFFilter" proxy
// ("Inverse Pole Figure"). It offers the sample reference direction as three
// mutually exclusive check boxes (Normal, Rolling, Transverse), the gamma
// correction switch and factor, and shows the colour key of the cubic
// standard triangle (":/ClientPlugin/legend.png", made from the filter's own
// colour formula at build time).
//
// The five widgets bear the names of their properties and are linked to
// them. The factor's spin box takes 0.01 to 10, the factors from which the
// filter builds its gamma curve (EbsdColoring::BuildGammaTable refuses 0
// and below, and above EbsdColoring::MaxGammaCorrectionFactor()).

#include "pqLoadedFormObjectPanel.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;

class pqIPFFilterPanel : public pqLoadedFormObjectPanel
{
  Q_OBJECT
  typedef pqLoadedFormObjectPanel Superclass;

public:
  pqIPFFilterPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent = nullptr);
  ~pqIPFFilterPanel() override;

protected Q_SLOTS:
  void updateInformationAndDomains() override;

private:
  void setupGui();

  QCheckBox* UseGammaCorrection = nullptr;
  QDoubleSpinBox* GammaCorrectionFactor = nullptr;
  QCheckBox* NormalDirection = nullptr;
  QCheckBox* RollingDirection = nullptr;
  QCheckBox* TransverseDirection = nullptr;
  QButtonGroup* DirectionGroup;

  Q_DISABLE_COPY(pqIPFFilterPanel)
};

#endif
