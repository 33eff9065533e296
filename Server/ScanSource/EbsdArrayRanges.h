#pragma once
// The value ranges of the arrays a source or filter makes, filled into VTK's
// range cache on each array's information as they are made.
//
// ParaView asks every array of an output for its ranges after each update
// (GetRange and GetFiniteRange of each component and of the magnitude). VTK
// computes a range on first request and keeps it on the array's information
// until the array's next Modified(); in ParaView's default (Sequential) SMP
// setting that is one single-threaded pass per array and range kind, several
// times the cost of reading a scan. Here all of them are computed in one
// threaded pass per array and stored under the keys VTK looks up
// (vtkAbstractArray::PER_COMPONENT / PER_FINITE_COMPONENT holding
// vtkDataArray::COMPONENT_RANGE, vtkDataArray::L2_NORM_RANGE and
// L2_NORM_FINITE_RANGE), with exactly the values VTK would compute: NaN
// skipped by the ranges, NaN and infinities by the finite ranges, the
// magnitude's squared sum in double, the limits of the value type where no
// value counts, nothing stored for an array without tuples.
//
// Call it after the last Modified() of the array (Modified() removes the
// cached ranges): once the array's values are final and the array is in the
// output.

#include "OrvexScanSourceModule.h" // export macro

#include <initializer_list>

class vtkDataArray;
class vtkDataObject;

namespace EbsdArrayRanges
{
// Fills the range cache of the array. Arrays of float, double, int and
// unsigned char values in VTK's own array-of-structures layout; any other
// array is left to VTK.
ORVEXSCANSOURCE_EXPORT void Cache(vtkDataArray* array);

// The same for several arrays in one threaded loop (a filter's new arrays:
// one start of the threads instead of one per array).
ORVEXSCANSOURCE_EXPORT void Cache(std::initializer_list<vtkDataArray*> arrays);

// The same for every point-data array of the data set, or of each data set
// in a composite data set (the blocks of a scan source's output).
ORVEXSCANSOURCE_EXPORT void CachePointData(vtkDataObject* data);
} // namespace EbsdArrayRanges
