#pragma once
// Display names of the Laue group numbers of .ctf phases.

#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"

namespace Ebsd
{
namespace Ctf
{
class LaueGroupStrings
{
public:
  LaueGroupStrings();
  virtual ~LaueGroupStrings() = default;

  // The name of a Laue group 0 to 12; "Unknown(N)" for any other value N
  // (999 is the group of a phase whose Laue group did not convert).
  std::string getString(LaueGroupTable value) const;

private:
  std::vector<std::string> m_Strings;
};
} // namespace Ctf
} // namespace Ebsd
