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

#include <cstddef> // size_t

class EbsdColoringBatch
{
public:
  // Colours count orientations: phi1[n], phi[n], phi2[n] are the Bunge Euler
  // angles of point n (degrees when degrees is set, radians otherwise),
  // direction the sample direction; rgb[3n .. 3n+2] receives the colour. With
  // gamma not null every colour byte b is replaced by gamma[b] (256 entries).
  static void GenerateIPFColors(const float* phi1, const float* phi, const float* phi2,
    size_t count, const float direction[3], bool degrees, const unsigned char* gamma,
    unsigned char* rgb);
};
