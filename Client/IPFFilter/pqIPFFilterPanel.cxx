#include "pqIPFFilterPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>

//-----------------------------------------------------------------------------
pqIPFFilterPanel::pqIPFFilterPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqIPFFilterPanel.ui", proxy, group, parent)
  , DirectionGroup(new QButtonGroup(this))
{
  this->DirectionGroup->setExclusive(true);
  this->setupGui();
  this->linkServerManagerProperties();
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqIPFFilterPanel::~pqIPFFilterPanel() = default;

//-----------------------------------------------------------------------------
void pqIPFFilterPanel::setupGui()
{
  this->UseGammaCorrection = this->findFormWidget<QCheckBox>("UseGammaCorrection");
  this->GammaCorrectionFactor = this->findFormWidget<QDoubleSpinBox>("GammaCorrectionFactor");
  this->NormalDirection = this->findFormWidget<QCheckBox>("NormalDirection");
  this->RollingDirection = this->findFormWidget<QCheckBox>("RollingDirection");
  this->TransverseDirection = this->findFormWidget<QCheckBox>("TransverseDirection");
  for (QCheckBox* box : { this->NormalDirection, this->RollingDirection, this->TransverseDirection })
  {
    if (box)
    {
      this->DirectionGroup->addButton(box);
    }
  }
}

//-----------------------------------------------------------------------------
void pqIPFFilterPanel::updateInformationAndDomains()
{
  this->Superclass::updateInformationAndDomains();
  // UseGammaCorrection is kept in step by its link alone.
  this->updateDoubleValue(this->GammaCorrectionFactor, "GammaCorrectionFactor", 0);
  this->updateBoolValue(this->NormalDirection, "NormalDirection", 0);
  this->updateBoolValue(this->RollingDirection, "RollingDirection", 0);
  this->updateBoolValue(this->TransverseDirection, "TransverseDirection", 0);
}
