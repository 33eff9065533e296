/*
 * Copies a family field by field to and from the plain HDF5 record, and prints it as a .ang header
 * line. A null record is ignored, leaving the family or the caller's data as it was.
 */
#include "ebsd/TSL/HKLFamily.h"

#include "ebsd/EbsdConstants.h"

void HKLFamily::copyToStruct(HKLFamily_t* record) const
{
  if(record == nullptr)
  {
    return;
  }
  record->h = h;
  record->k = k;
  record->l = l;
  record->s1 = s1;
  record->diffractionIntensity = diffractionIntensity;
  record->s2 = s2;
}

void HKLFamily::copyFromStruct(HKLFamily_t* record)
{
  if(record == nullptr)
  {
    return;
  }
  h = record->h;
  k = record->k;
  l = record->l;
  s1 = record->s1;
  diffractionIntensity = record->diffractionIntensity;
  s2 = record->s2;
}

void HKLFamily::printSelf(std::ostream& out) const
{
  out << Ebsd::Ang::HKLFamilies << " " << h << " " << k << " " << l << " " << s1 << " " << diffractionIntensity << " "
      << s2 << "\n";
}
