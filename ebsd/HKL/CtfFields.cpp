/*
 * Builds a new list of the column-name constants on each call.
 */
#include "ebsd/HKL/CtfFields.h"

#include "ebsd/EbsdConstants.h"

std::vector<std::string> CtfFields::getFieldNames()
{
  using namespace Ebsd::Ctf;
  return {Phase, X, Y, BandCount, Error, Euler1, Euler2, Euler3, MeanAngularDeviation, BandContrast, BandSlope};
}
