/*
 * Returns the version text that the build supplies through the ORVEX_VERSION_STRING macro.
 */
#include "ebsd/EbsdLibVersion.h"

namespace Ebsd
{
const char* LibVersion()
{
  return ORVEX_VERSION_STRING;
}
}
