#pragma once
// The plain record in which an HKL family is stored in HDF5: six 32-bit
// fields in this order (the compound type of the volume files is built on
// it).

#include <cstdint>

struct HKLFamily_t
{
  int32_t h;
  int32_t k;
  int32_t l;
  int32_t s1;
  float diffractionIntensity;
  int32_t s2;
};
