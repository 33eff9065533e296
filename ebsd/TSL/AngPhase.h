#pragma once
// One phase block of a .ang header: the "Phase" line and the phase keys that
// follow it (MaterialName, Formula, Info, Symmetry, LatticeConstants,
// NumberFamilies, hklFamilies, Categories).
//
// The parse operations take the line buffer and the position just after the
// key; each skips one ':' if it comes next.

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/TSL/HKLFamily.h"

class AngPhase
{
public:
  using Pointer = std::shared_ptr<AngPhase>;

  virtual const char* getNameOfClass() const { return "AngPhase"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("AngPhase", name) == 0 ? 1 : 0; }

  static Pointer New() { return Pointer(new AngPhase); }
  virtual ~AngPhase() = default;

  int getPhaseIndex() const { return m_PhaseIndex; }
  void setPhaseIndex(int value) { m_PhaseIndex = value; }
  std::string getMaterialName() const { return m_MaterialName; }
  void setMaterialName(const std::string& value) { m_MaterialName = value; }
  std::string getFormula() const { return m_Formula; }
  void setFormula(const std::string& value) { m_Formula = value; }
  std::string getInfo() const { return m_Info; }
  void setInfo(const std::string& value) { m_Info = value; }
  Ebsd::Ang::PhaseSymmetry getSymmetry() const { return m_Symmetry; }
  void setSymmetry(Ebsd::Ang::PhaseSymmetry value) { m_Symmetry = value; }
  void setSymmetry(uint32_t value) { m_Symmetry = static_cast<Ebsd::Ang::PhaseSymmetry>(value); }
  std::vector<float> getLatticeConstants() const { return m_LatticeConstants; }
  void setLatticeConstants(const std::vector<float>& value) { m_LatticeConstants = value; }
  int getNumberFamilies() const { return m_NumberFamilies; }
  void setNumberFamilies(int value) { m_NumberFamilies = value; }
  std::vector<HKLFamily::Pointer> getHKLFamilies() const { return m_HKLFamilies; }
  void setHKLFamilies(const std::vector<HKLFamily::Pointer>& value) { m_HKLFamilies = value; }
  std::vector<int> getCategories() const { return m_Categories; }
  void setCategories(const std::vector<int>& value) { m_Categories = value; }

  // The phase index as an int.
  void parsePhase(char* line, size_t start, size_t length);
  // Text values: spaces and tabs skipped, a trailing "\r", "\n" or "\r\n"
  // removed.
  void parseMaterialName(char* line, size_t start, size_t length);
  void parseFormula(char* line, size_t start, size_t length);
  void parseInfo(char* line, size_t start, size_t length);
  // The symmetry number as an unsigned int.
  void parseSymmetry(char* line, size_t start, size_t length);
  // Every float of the line, replacing the previous list.
  void parseLatticeConstants(char* line, size_t start, size_t length);
  void parseNumberFamilies(char* line, size_t start, size_t length);
  // Appends one family: h, k, l, s1 (int), intensity (float), s2 (int); s1
  // and s2 are limited to at most 1; fields the line lacks stay 0.
  void parseHKLFamilies(char* line, size_t start, size_t length);
  // Every int of the line, replacing the previous list.
  void parseCategories(char* line, size_t start, size_t length);

  // Symmetry 43 is Cubic, 62 Hexagonal, anything else unknown.
  unsigned int determineCrystalStructure() const;

  void printSelf(std::ostream& out) const;

protected:
  AngPhase() = default;

private:
  int m_PhaseIndex = -1;
  std::string m_MaterialName;
  std::string m_Formula;
  std::string m_Info;
  Ebsd::Ang::PhaseSymmetry m_Symmetry = static_cast<Ebsd::Ang::PhaseSymmetry>(0);
  std::vector<float> m_LatticeConstants;
  int m_NumberFamilies = 0;
  std::vector<HKLFamily::Pointer> m_HKLFamilies;
  std::vector<int> m_Categories;
};
