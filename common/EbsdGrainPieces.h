#pragma once

// EbsdGrainPieces: the grain reconstruction of a map held in pieces by
// several processes (MPI ranks) at once, with the same ids, KAM, GROD, mean
// orientations, table and boundaries as EbsdGrains::Reconstruct of the whole
// map.
//
// Each piece holds whole units of the map (rows in 2D, layers in 3D; pieces
// may overlap or be empty). Every unit is owned by one piece: the lowest
// piece (by first unit, then number) that holds it. Each piece works on its
// own units and the units within max(1, KAM order) of them (received from
// the pieces that own them); components of joined pairs are merged across
// the borders, numbered by first point over the whole map and removed by
// their whole-map size; the mean orientations and GROD sums are added over
// all pieces (integers, so the result does not depend on the split).
//
// The pieces talk only through `Gather`, which every piece calls the same
// number of times, in the same order, on every path: errors included (a
// problem on one piece is sent to all, and every piece then throws).

#include "common/EbsdGrains.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace EbsdGrains
{
// Every piece's bytes, in piece order, given this piece's.
using Gather = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>&)>;

struct Piece
{
  // The whole map's grid.
  int64_t nx = 0, ny = 0, nz = 1;
  // The units of the whole map this piece holds: [heldFirst, heldFirst +
  // heldUnits); the map given with it holds exactly them (its phases,
  // laueOfValue, frame and unit may be absent when it holds none: they are
  // taken from the lowest piece that holds units).
  int64_t heldFirst = 0;
  int64_t heldUnits = 0;
  // This piece's place in the gather's answers (its rank).
  int index = 0;
  // Not empty: this piece cannot take part (every piece then throws).
  std::string problem;
};

// What a piece gets back.
struct PieceResult
{
  // ids, kam and grod: the held points, as the whole map's; grains: every
  // grain; boundaries: the elements whose lower point this piece owns (whole
  // map point indices); summary: the whole map's.
  Result result;
  // The units this piece owns: [ownFirst, ownLast). A grain's table row
  // belongs to the piece that owns its first point.
  int64_t ownFirst = 0, ownLast = 0;
  int64_t unitSize = 0; // points per unit
  bool owns(uint64_t point) const
  {
    const uint64_t first = static_cast<uint64_t>(ownFirst) * static_cast<uint64_t>(unitSize);
    const uint64_t last = static_cast<uint64_t>(ownLast) * static_cast<uint64_t>(unitSize);
    return point >= first && point < last;
  }
};

// Thrown on every piece when any piece has a problem, or the pieces do not
// fit together (different grids, gaps between pieces).
struct PieceError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// The reconstruction of this piece; every piece calls it at once.
PieceResult ReconstructPiece(const Map& held, const Options& options, const Piece& piece, const Gather& gather);
} // namespace EbsdGrains
