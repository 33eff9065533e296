/*
 * Lists the ten column names that AngReader's lookup by name accepts, with the two positions
 * placed after the phase.
 */
#include "ebsd/TSL/AngFields.h"

#include "ebsd/EbsdConstants.h"

std::vector<std::string> AngFields::getFieldNames()
{
  using namespace Ebsd::Ang;
  return {Phi1, Phi, Phi2, ImageQuality, ConfidenceIndex, PhaseData, XPosition, YPosition, SEMSignal, Fit};
}
