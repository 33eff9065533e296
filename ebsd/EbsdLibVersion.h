#pragma once
// Version of the Orvex EBSD library, as built.
namespace Ebsd
{
const char* LibVersion();
}
