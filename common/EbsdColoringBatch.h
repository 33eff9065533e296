#pragma once

// EbsdColoringBatch: the inverse pole figure colours of many orientations in
// one call, byte for byte the colours of EbsdColoring::GenerateIPFColor<float,
// float> for every input, at a fraction of its cost.
//
// The formula runs over blocks of points in straight-line code that the
// compiler turns into vector instructions (with an AVX2 variant chosen at run
// time where the processor has it), using the double evaluations of
// EbsdColoringMath. A point that those cannot settle (an angle beyond +-64
// radians or not finite, a value too close to a float midpoint: about one
// point in ten thousand) is coloured by GenerateIPFColor itself.

#include "common/EbsdLaueGroup.h" // group numbers, crystal frames

#include <cstddef> // size_t

// What EbsdColoringBatch::GenerateIPFColors colours, and how: the angles of
// count points, the sample direction, the Laue group of each point, which
// points are indexed, and the gamma table. The defaults colour every point
// with the cubic key, unmasked, without gamma: exactly the first form.
struct EbsdIPFColoring
{
  // Bunge Euler angles of point n: phi1[n], phi[n], phi2[n] (degrees when
  // degrees is set, radians otherwise).
  const float* phi1 = nullptr;
  const float* phi = nullptr;
  const float* phi2 = nullptr;
  size_t count = 0;
  bool degrees = false;
  float direction[3] = { 0.0f, 0.0f, 1.0f };

  // The Laue group of every point (EbsdLaueGroup numbers) when neither phase
  // array is set. Otherwise point n's group is laueOfPhase[phase of n], the
  // phase value taken from phases (int) or phaseValues (float, a whole number
  // as the scan sources hand the column on); a value outside
  // 0..phaseCount-1, or not a whole number, is an unknown group (the cubic key).
  int laueGroup = EbsdLaueGroup::CubicHigh;
  const int* phases = nullptr;
  const float* phaseValues = nullptr;
  const int* laueOfPhase = nullptr;
  size_t phaseCount = 0;
  // The crystal frame of the file's vendor (the x axis of trigonal and
  // hexagonal phases).
  EbsdLaueGroup::Frame frame = EbsdLaueGroup::Frame::XAlongA;

  // Not null: point n is indexed when indexed[n] != 0; points that are not
  // get unindexedColor (which the gamma table leaves as it is).
  const unsigned char* indexed = nullptr;
  unsigned char unindexedColor[3] = { 0, 0, 0 };

  // Not null: every key colour byte b becomes gamma[b] (256 entries).
  const unsigned char* gamma = nullptr;

  // The same request for points [first, first + n): every per-point array
  // moved on by first, count n. Its colours go to rgb + 3 * first.
  EbsdIPFColoring span(size_t first, size_t n) const
  {
    EbsdIPFColoring part = *this;
    part.phi1 += first;
    part.phi += first;
    part.phi2 += first;
    part.count = n;
    if (part.phases)
    {
      part.phases += first;
    }
    if (part.phaseValues)
    {
      part.phaseValues += first;
    }
    if (part.indexed)
    {
      part.indexed += first;
    }
    return part;
  }
};

class EbsdColoringBatch
{
public:
  // Colours request.count points into rgb[3n .. 3n+2], each with the key of
  // its Laue group (EbsdLaueColoring::GenerateIPFColor<float, float>, the same
  // bytes), unindexed points masked. The one colouring call of the filter,
  // the tool and the Python module.
  static void GenerateIPFColors(const EbsdIPFColoring& request, unsigned char* rgb);

  // The cubic key for every point. Colours count orientations: phi1[n],
  // phi[n], phi2[n] are the Bunge Euler angles of point n (degrees when
  // degrees is set, radians otherwise), direction the sample direction; rgb[3n .. 3n+2] receives the colour. With
  // gamma not null every colour byte b is replaced by gamma[b] (256 entries).
  static void GenerateIPFColors(const float* phi1, const float* phi, const float* phi2,
    size_t count, const float direction[3], bool degrees, const unsigned char* gamma,
    unsigned char* rgb);
};
