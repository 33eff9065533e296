#pragma once
// One phase line of a .ctf header (tab-separated): lattice dimensions
// ("a;b;c"), lattice angles ("alpha;beta;gamma"), phase name, Laue group,
// and either space group, internal 1, internal 2 and comment (8 fields) or a
// comment (5 fields).
//
// Fields a line lacks keep their initial values, except the Laue group: a
// missing or unconvertible Laue group is 999 ("Unknown(999)").

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"

class CtfPhase
{
public:
  using Pointer = std::shared_ptr<CtfPhase>;

  virtual const char* getNameOfClass() const { return "CtfPhase"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("CtfPhase", name) == 0 ? 1 : 0; }

  static Pointer New() { return Pointer(new CtfPhase); }
  virtual ~CtfPhase() = default;

  int getPhaseIndex() const { return m_PhaseIndex; }
  void setPhaseIndex(int value) { m_PhaseIndex = value; }
  std::vector<float> getLatticeDimensions() const { return m_LatticeDimensions; }
  void setLatticeDimensions(const std::vector<float>& value) { m_LatticeDimensions = value; }
  std::vector<float> getLatticeAngles() const { return m_LatticeAngles; }
  void setLatticeAngles(const std::vector<float>& value) { m_LatticeAngles = value; }
  std::string getPhaseName() const { return m_PhaseName; }
  void setPhaseName(const std::string& value) { m_PhaseName = value; }
  Ebsd::Ctf::LaueGroupTable getLaueGroup() const { return m_LaueGroup; }
  void setLaueGroup(Ebsd::Ctf::LaueGroupTable value) { m_LaueGroup = value; }
  void setLaueGroup(uint32_t value) { m_LaueGroup = static_cast<Ebsd::Ctf::LaueGroupTable>(value); }
  int getSpaceGroup() const { return m_SpaceGroup; }
  void setSpaceGroup(int value) { m_SpaceGroup = value; }
  std::string getInternal1() const { return m_Internal1; }
  void setInternal1(const std::string& value) { m_Internal1 = value; }
  std::string getInternal2() const { return m_Internal2; }
  void setInternal2(const std::string& value) { m_Internal2 = value; }
  std::string getComment() const { return m_Comment; }
  void setComment(const std::string& value) { m_Comment = value; }

  // Takes the fields of one phase line.
  void parsePhase(const std::vector<std::string>& tokens);

  // Laue group 8 or 9 is Hexagonal, 10 or 11 Cubic, anything else unknown.
  unsigned int determineCrystalStructure() const;

  // One line each: lattice dimensions and angles (the first three values, as
  // many as there are, separated by ", "), phase name, Laue group, space
  // group, internal 1, internal 2 and comment.
  void printSelf(std::ostream& out) const;

  // Cuts text at delimiter and converts each piece with stringToNum; a piece
  // that does not convert gives 0.
  template <typename T>
  static std::vector<T> tokenize(const char* text, char delimiter)
  {
    std::vector<T> values;
    for(const std::string& piece : EbsdStringUtils::tokenize(text == nullptr ? "" : text, delimiter))
    {
      T v = T(0);
      if(!stringToNum(v, piece))
      {
        v = T(0);
      }
      values.push_back(v);
    }
    return values;
  }

  // Extracts one T from text after turning every ',' into '.'.
  template <typename T>
  static bool stringToNum(T& t, const std::string& text)
  {
    std::string copy(text);
    for(char& c : copy)
    {
      if(c == ',')
      {
        c = '.';
      }
    }
    return EbsdStringUtils::stringToNum(t, copy);
  }

protected:
  CtfPhase() = default;

private:
  int m_PhaseIndex = -1;
  std::vector<float> m_LatticeDimensions;
  std::vector<float> m_LatticeAngles;
  std::string m_PhaseName = "-1";
  Ebsd::Ctf::LaueGroupTable m_LaueGroup = Ebsd::Ctf::UnknownLaueGroup;
  int m_SpaceGroup = 0;
  std::string m_Internal1;
  std::string m_Internal2;
  std::string m_Comment;
};
