/*
 * Builds file names for numbered slices from parts that can be changed after New. Nothing is
 * cached or looked up on disk: each call puts the name together from the current members.
 */
#include "ebsd/Utilities/AngDirectoryPatterns.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

AngDirectoryPatterns::Pointer AngDirectoryPatterns::New(const std::string& parentDirectory, const std::string& prefix, int width)
{
  Pointer pattern(new AngDirectoryPatterns);
  pattern->m_ParentDirectory = parentDirectory;
  pattern->m_Prefix = prefix;
  pattern->m_Extension = "ang";
  // Despite its name, this member holds the minimum number of digits, not a slice limit.
  pattern->m_MaxSlice = width;
  return pattern;
}

AngDirectoryPatterns::~AngDirectoryPatterns() = default;

const char* AngDirectoryPatterns::getNameOfClass() const
{
  return "AngDirectoryPatterns";
}

int AngDirectoryPatterns::IsTypeOf(const char* type)
{
  return type != nullptr && std::strcmp("AngDirectoryPatterns", type) == 0 ? 1 : 0;
}

int AngDirectoryPatterns::IsA(const char* type)
{
  return IsTypeOf(type);
}

std::string AngDirectoryPatterns::generateAngFileName(int slice) const
{
  std::ostringstream name;
  // setw applies only to the next output, so it must come after the prefix. With prefix "S_" and
  // width 4, slice 7 gives "S_0007.ang" and slice 12345 gives "S_12345.ang", uncut.
  name << m_Prefix << std::setw(m_MaxSlice) << std::setfill('0') << slice << m_Suffix << "." << m_Extension;
  return name.str();
}

std::string AngDirectoryPatterns::generateFullPathAngFileName(int slice) const
{
  return m_ParentDirectory + "/" + generateAngFileName(slice);
}

void AngDirectoryPatterns::print(std::ostream& out) const
{
  out << "Prefix: " << m_Prefix << std::endl;
  out << "Suffix: " << m_Suffix << std::endl;
  out << "Extension: " << m_Extension << std::endl;
  out << "Width: " << m_MaxSlice << std::endl;
}
