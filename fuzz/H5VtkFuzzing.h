#pragma once
// The work of the fuzz targets of the HDF5 data-set and grain readers,
// shared with the regression test that replays their inputs. Each input is
// an options byte, a path (u8 length + bytes) and a layout
// (fuzz/H5LayoutFuzzing.h) written to a file:
//   data-set readers  options bit 0: the unstructured-grid reader instead of
//                     the poly-data reader; the path is the reader's HDFPath
//   grain readers     options bit 0: the unstructured-grid grain reader
//                     instead of the poly-data one; bit 1 loads all grains;
//                     the path's first byte (signed) is the grain number;
//                     every neighbour the information pass lists (at most
//                     64) is selected
// The output is then walked: every cell's point ids must lie among the
// points, every unstructured-grid cell must have a type, and every array
// array's first and last tuple is read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/H5LayoutFuzzing.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCompositeDataIterator.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnstructuredGrid.h"

#include "vtkH5GrainReader.h"
#include "vtkH5PolyDataReader.h"
#include "vtkH5TiGrainReader.h"
#include "vtkH5UnstructuredGridReader.h"

namespace OrvexFuzz
{

// Stops the process with a message: a reader returned a data object that
// VTK's own code cannot use safely.
[[noreturn]] inline void invalidOutput(const char* what)
{
  std::fprintf(stderr, "invalid reader output: %s\n", what);
  std::abort();
}

// Reads the first and last tuple of every array (VTK allocated the arrays;
// what matters is that the reader handed over complete ones).
inline double walkArrays(vtkFieldData* data)
{
  double sum = 0.0;
  if(data == nullptr)
  {
    return sum;
  }
  for(int a = 0; a < data->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* array = data->GetArray(a);
    if(array == nullptr || array->GetNumberOfTuples() == 0)
    {
      continue;
    }
    for(int c = 0; c < array->GetNumberOfComponents(); ++c)
    {
      sum += array->GetComponent(0, c) + array->GetComponent(array->GetNumberOfTuples() - 1, c);
    }
  }
  return sum;
}

inline void checkCells(vtkCellArray* cells, vtkIdType numPoints)
{
  if(cells == nullptr)
  {
    return;
  }
  vtkNew<vtkIdList> ids;
  for(vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c)
  {
    cells->GetCellAtId(c, ids);
    for(vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i)
    {
      if(ids->GetId(i) < 0 || ids->GetId(i) >= numPoints)
      {
        invalidOutput("a cell's point id lies outside the points");
      }
    }
  }
}

inline double walkDataSet(vtkDataObject* object)
{
  double sum = 0.0;
  vtkDataSet* dataSet = vtkDataSet::SafeDownCast(object);
  if(dataSet == nullptr)
  {
    return sum;
  }
  const vtkIdType numPoints = dataSet->GetNumberOfPoints();
  if(auto* poly = vtkPolyData::SafeDownCast(dataSet))
  {
    checkCells(poly->GetVerts(), numPoints);
    checkCells(poly->GetLines(), numPoints);
    checkCells(poly->GetPolys(), numPoints);
    checkCells(poly->GetStrips(), numPoints);
  }
  if(auto* grid = vtkUnstructuredGrid::SafeDownCast(dataSet))
  {
    checkCells(grid->GetCells(), numPoints);
    const vtkIdType cells = grid->GetCells() != nullptr ? grid->GetCells()->GetNumberOfCells() : 0;
    vtkUnsignedCharArray* types = grid->GetCellTypesArray();
    if(cells > 0 && (types == nullptr || types->GetNumberOfValues() < cells))
    {
      invalidOutput("an unstructured grid has cells without a type");
    }
  }
  double bounds[6];
  dataSet->GetBounds(bounds);
  sum += bounds[0] + bounds[5];
  sum += walkArrays(dataSet->GetPointData()) + walkArrays(dataSet->GetCellData()) +
         walkArrays(dataSet->GetFieldData());
  return sum;
}

// Data-set readers: one input.
inline void fuzzH5DataSetReader(const std::string& file, const uint8_t* data, size_t size)
{
  ByteReader in(data, size);
  const unsigned options = in.u8();
  const std::string hdfPath = in.shortString();
  if(!writeLayout(file, in))
  {
    return;
  }
  volatile double sink = 0.0;
  if((options & 1U) != 0)
  {
    vtkNew<vtkH5UnstructuredGridReader> reader;
    reader->SetFileName(file.c_str());
    reader->SetHDFPath(hdfPath.c_str());
    reader->Update();
    sink = sink + walkDataSet(reader->GetOutput());
  }
  else
  {
    vtkNew<vtkH5PolyDataReader> reader;
    reader->SetFileName(file.c_str());
    reader->SetHDFPath(hdfPath.c_str());
    reader->Update();
    sink = sink + walkDataSet(reader->GetOutput());
  }
  (void)sink;
  std::remove(file.c_str());
}

template <typename Reader>
double readGrains(const std::string& file, int grainId, bool all)
{
  double sum = 0.0;
  vtkNew<Reader> reader;
  reader->SetFileName(file.c_str());
  reader->SetGrainId(grainId);
  reader->SetLoadAllGrains(all);
  reader->UpdateInformation();
  const vtkIdType neighbours = std::min<vtkIdType>(reader->GetNumberOfNeighbors(), 64);
  reader->SetNumberOfSelectedNeighbors(neighbours);
  for(vtkIdType i = 0; i < neighbours; ++i)
  {
    reader->SetSelectedNeighborList(i, reader->GetNeighborList()->GetValue(i));
  }
  reader->Update();
  vtkMultiBlockDataSet* blocks = reader->GetOutput();
  if(blocks == nullptr)
  {
    return sum;
  }
  for(unsigned b = 0; b < blocks->GetNumberOfBlocks(); ++b)
  {
    sum += walkDataSet(blocks->GetBlock(b));
  }
  return sum;
}

// Grain readers: one input.
inline void fuzzH5GrainReader(const std::string& file, const uint8_t* data, size_t size)
{
  ByteReader in(data, size);
  const unsigned options = in.u8();
  const std::string grain = in.shortString();
  if(!writeLayout(file, in))
  {
    return;
  }
  const int grainId = grain.empty() ? 1 : static_cast<int>(static_cast<int8_t>(grain[0]));
  const bool all = (options & 2U) != 0;
  volatile double sink = 0.0;
  if((options & 1U) != 0)
  {
    sink = sink + readGrains<vtkH5GrainReader>(file, grainId, all);
  }
  else
  {
    sink = sink + readGrains<vtkH5TiGrainReader>(file, grainId, all);
  }
  (void)sink;
  std::remove(file.c_str());
}

} // namespace OrvexFuzz
