#pragma once
// JSON numbers for float values, shared by the orvex commands.

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace orvex
{
// A float as the shortest decimal that reads back to it (0.1f is 0.1, not
// 0.10000000149011612); non-finite values have no JSON form and become null.
inline nlohmann::ordered_json floatJson(float v)
{
  if(!std::isfinite(v))
  {
    return nullptr;
  }
  char text[32];
  std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, v);
  *r.ptr = '\0';
  return std::strtod(text, nullptr);
}
} // namespace orvex
