#pragma once
// orvex.ipf_colors, orvex.ipf_key and orvex.write_png.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include <pybind11/pybind11.h>

#include "common/EbsdLaueGroup.h"

namespace OrvexPython
{
void addColorFunctions(pybind11::module_& m);

// A Laue group as its number or its symbol.
using LaueArg = std::variant<int, std::string>;

// A Laue group given by its number or by its symbol ("m-3m", "6/mmm", as
// EbsdLaueGroup::Symbol writes them); an unknown symbol is a ValueError
// that names the function who.
int laueOf(const LaueArg& laue, const char* who);

// The crystal frame named "ang" (x along a) or "ctf" (x along a*); ValueError otherwise.
EbsdLaueGroup::Frame frameOf(const std::string& frame);

// The IPF map of a scan's or a volume's columns ("Phi1", "Phi", "Phi2",
// "PhaseData") with its phase table, indexed flags and frame ("ang" or
// "ctf"), as the filter colours it: each phase's key unless cubic, the
// unindexed points masked when maskUnindexed.
pybind11::object mapColors(const pybind11::dict& columns, const pybind11::list& phaseLaue,
                           const pybind11::object& indexed, const std::string& frame, std::array<float, 3> direction,
                           bool cubic, bool maskUnindexed, std::array<uint8_t, 3> unindexedColor, int threads);
} // namespace OrvexPython
