#pragma once
// One "hklFamilies" line of a .ang phase block: h, k, l, s1, diffraction
// intensity, s2. All fields start at 0, so that a line with fewer numbers
// leaves the missing ones 0.

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>

#include "ebsd/TSL/HKLFamily_t.h"

class HKLFamily
{
public:
  using Pointer = std::shared_ptr<HKLFamily>;

  virtual const char* getNameOfClass() const { return "HKLFamily"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("HKLFamily", name) == 0 ? 1 : 0; }

  static Pointer New() { return Pointer(new HKLFamily); }
  virtual ~HKLFamily() = default;

  int32_t h = 0;
  int32_t k = 0;
  int32_t l = 0;
  int32_t s1 = 0;
  float diffractionIntensity = 0.0f;
  int32_t s2 = 0;

  void copyToStruct(HKLFamily_t* record) const;
  void copyFromStruct(HKLFamily_t* record);

  // "hklFamilies" and h, k, l, s1, intensity, s2, each after one space.
  void printSelf(std::ostream& out) const;

protected:
  HKLFamily() = default;
};
