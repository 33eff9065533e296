// Writes the seed corpora of the HDF5 data-set and grain-reader fuzz
// targets: poly data written by vtkH5PolyDataWriter (every cell kind, point,
// cell and field arrays of several types, under one and two paths with an
// object index) and grain files of both kinds written through Orvex::H5Lite,
// each encoded as a layout (fuzz/H5LayoutFuzzing.h).
//
// usage: H5VtkFuzzSeeds OUTDIR  (writes OUTDIR/H5DataSetReaderFuzz and OUTDIR/H5GrainReaderFuzz)

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/H5LayoutFuzzing.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkUnsignedCharArray.h"

#include "vtkH5PolyDataWriter.h"

namespace fs = std::filesystem;

namespace
{
// Builds one small mesh in memory and hands it to the writer under the HDF path. With append false
// the caller has removed the file first; with append true the mesh goes into a file that already
// holds another one.
void writePolyData(const std::string& file, const std::string& path, bool append)
{
  vtkNew<vtkPolyData> mesh;
  vtkNew<vtkPoints> points;
  for(int i = 0; i < 6; ++i)
  {
    points->InsertNextPoint(i, i % 2, i % 3);
  }
  mesh->SetPoints(points);
  vtkNew<vtkCellArray> verts;
  vtkNew<vtkCellArray> lines;
  vtkNew<vtkCellArray> polys;
  vtkNew<vtkCellArray> strips;
  // The four cells share the six points, so each id must stay within 0 to 5.
  const vtkIdType v[] = { 0 };
  const vtkIdType l[] = { 0, 1, 2 };
  const vtkIdType p[] = { 1, 2, 3, 4 };
  const vtkIdType s[] = { 2, 3, 4, 5 };
  verts->InsertNextCell(1, v);
  lines->InsertNextCell(3, l);
  polys->InsertNextCell(4, p);
  strips->InsertNextCell(4, s);
  mesh->SetVerts(verts);
  mesh->SetLines(lines);
  mesh->SetPolys(polys);
  mesh->SetStrips(strips);
  vtkNew<vtkFloatArray> temperature;
  temperature->SetName("Temperature");
  vtkNew<vtkDoubleArray> normals;
  normals->SetName("Normals");
  // The component count has to be set before the first insertion, since a VTK array starts with
  // one component per tuple.
  normals->SetNumberOfComponents(3);
  for(int i = 0; i < 6; ++i)
  {
    temperature->InsertNextValue(0.5f * i);
    normals->InsertNextTuple3(0, 0, 1);
  }
  // SetScalars and SetNormals also make the arrays the active attributes, while AddArray, used for
  // the colours below, adds an array without a role.
  mesh->GetPointData()->SetScalars(temperature);
  mesh->GetPointData()->SetNormals(normals);
  vtkNew<vtkIntArray> ids;
  ids->SetName("GrainId");
  vtkNew<vtkUnsignedCharArray> colors;
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  // One tuple per cell, in the order in which poly data numbers its cells: vertex, line, polygon,
  // strip. The strip therefore gets GrainId 4 and colour (30, 20, 30).
  for(int i = 0; i < 4; ++i)
  {
    ids->InsertNextValue(i + 1);
    colors->InsertNextTuple3(10 * i, 20, 30);
  }
  mesh->GetCellData()->SetScalars(ids);
  mesh->GetCellData()->AddArray(colors);
  // Field data is tied to neither points nor cells, so two values are valid here beside six points
  // and four cells.
  vtkNew<vtkIntArray> neighbours;
  neighbours->SetName("Neighbor_Grain_ID_List");
  neighbours->InsertNextValue(2);
  neighbours->InsertNextValue(3);
  mesh->GetFieldData()->AddArray(neighbours);

  vtkNew<vtkH5PolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(file.c_str());
  writer->SetHDFPath(path.c_str());
  writer->SetAppendData(append ? 1 : 0);
  writer->Write();
}

// A grain at "/" + id as the tests' fixtures store it: a tetrahedron, the
// grain id as cell data, the neighbour list and Euler angles as field data.
void writeGrain(hid_t file, int id, bool polyData, const std::vector<int>& neighbours)
{
  using Orvex::H5Lite;
  const std::string path = "/" + std::to_string(id);
  // The group has to exist before an attribute can be attached to it.
  Orvex::H5Utilities::createGroupsFromPath(path, file);
  H5Lite::writeStringAttribute(file, path, "VTK_DATA_OBJECT", polyData ? "VTK_POLYDATA" : "VTK_UNSTRUCTURED_GRID");
  const float o = static_cast<float>(id);
  // The id shifts the tetrahedron along x, so that grains differ: id 2 gives (2,0,0), (3,0,0),
  // (2,1,0) and (2,0,1).
  const std::vector<float> points = { o, 0, 0, o + 1, 0, 0, o, 1, 0, o, 0, 1 };
  hsize_t dims[1] = { points.size() };
  H5Lite::writePointerDataset(file, path + "/POINTS", 1, dims, points.data());
  H5Lite::writeScalarAttribute<int>(file, path + "/POINTS", "NumComponents", 3);
  const std::string cellsName = path + (polyData ? "/POLYGONS" : "/CELLS");
  // Each cell is its point count followed by its point ids. Poly data stores the four faces as
  // triangles, 16 values in all; the unstructured grid stores one cell of four points, 5 values.
  const std::vector<long long> cells =
      polyData ? std::vector<long long>{ 3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3 } : std::vector<long long>{ 4, 0, 1, 2, 3 };
  dims[0] = cells.size();
  H5Lite::writePointerDataset(file, cellsName, 1, dims, cells.data());
  H5Lite::writeScalarAttribute<int>(file, cellsName, "NumComponents", 1);
  const int numCells = polyData ? 4 : 1;
  // Stored apart because the length of the array is not the number of cells: 16 values make 4
  // triangles.
  H5Lite::writeScalarAttribute<int>(file, cellsName, "Number Of Cells", numCells);
  if(!polyData)
  {
    // 10 is VTK_TETRA, one entry for the single cell; poly data needs no type array.
    const int types[] = { 10 };
    dims[0] = 1;
    H5Lite::writePointerDataset(file, path + "/CELL_TYPES", 1, dims, types);
  }
  Orvex::H5Utilities::createGroupsFromPath(path + "/FIELD_DATA", file);
  H5Lite::writeStringAttribute(file, path + "/FIELD_DATA", "NAME", "FieldData");
  dims[0] = neighbours.size();
  H5Lite::writePointerDataset(file, path + "/FIELD_DATA/Neighbor_Grain_ID_List", 1, dims, neighbours.data());
  H5Lite::writeScalarAttribute<int>(file, path + "/FIELD_DATA/Neighbor_Grain_ID_List", "NumComponents", 1);
  // Cell data needs one value per cell, so the id is repeated four times for poly data and once
  // for the grid.
  const std::vector<int> grainIds(static_cast<size_t>(numCells), id);
  dims[0] = grainIds.size();
  Orvex::H5Utilities::createGroupsFromPath(path + "/CELL_DATA", file);
  H5Lite::writePointerDataset(file, path + "/CELL_DATA/GrainId", 1, dims, grainIds.data());
  H5Lite::writeScalarAttribute<int>(file, path + "/CELL_DATA/GrainId", "NumComponents", 1);
  H5Lite::writeStringAttribute(file, path + "/CELL_DATA", "ActiveScalars", "GrainId");
  Orvex::H5Utilities::createGroupsFromPath(path + "/POINT_DATA", file);
}

// Writes three grains whose neighbour lists name only grains of the same file, so a reader that
// selects every listed neighbour finds each of them.
void writeGrainFile(const std::string& name, bool polyData)
{
  Orvex::H5ScopedFile scoped = Orvex::H5ScopedFile::create(name);
  const hid_t file = scoped.get();
  writeGrain(file, 1, polyData, { 2, 3 });
  writeGrain(file, 2, polyData, { 1 });
  writeGrain(file, 3, polyData, { 1, 2 });
  Orvex::H5Utilities::createGroupsFromPath("/VTK_OBJECT_INDEX", file);
  for(int i = 0; i < 3; ++i)
  {
    // Index entries count from 0 and grains from 1: entry "0" holds "/1", entry "2" holds "/3".
    Orvex::H5Lite::writeStringDataset(file, "/VTK_OBJECT_INDEX/" + std::to_string(i), "/" + std::to_string(i + 1));
  }
  // Closed here because the caller next passes the file by name to encode.
  scoped.close();
}

// The prefix goes in first, as the targets read options and path before the layout. If encoding
// fails, no seed is written.
bool encode(const std::string& h5, const std::vector<uint8_t>& prefix, const fs::path& out)
{
  OrvexFuzz::ByteWriter writer;
  writer.bytes() = prefix;
  return OrvexFuzz::encodeFile(h5, writer) && OrvexFuzz::writeBytes(out.string(), writer.bytes());
}

// Options byte, length byte, then the path's characters: prefix(0, "/Mesh") gives 0, 5 and five
// characters. The length is one byte, so a path may have at most 255.
std::vector<uint8_t> prefix(unsigned options, const std::string& path)
{
  std::vector<uint8_t> bytes{ static_cast<uint8_t>(options), static_cast<uint8_t>(path.size()) };
  bytes.insert(bytes.end(), path.begin(), path.end());
  return bytes;
}
} // namespace

int main(int argc, char** argv)
{
  if(argc != 2)
  {
    std::cerr << "usage: H5VtkFuzzSeeds OUTDIR" << std::endl;
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path dataSets = out / "H5DataSetReaderFuzz";
  const fs::path grains = out / "H5GrainReaderFuzz";
  // This also creates OUTDIR itself, which the scratch file needs.
  fs::create_directories(dataSets);
  fs::create_directories(grains);
  const std::string scratch = (out / "scratch.h5").string();
  bool ok = true;

  // Clears what an interrupted run may have left; removing a missing file is no error.
  fs::remove(scratch);
  writePolyData(scratch, "/Mesh", false);
  ok = ok && encode(scratch, prefix(0, "/Mesh"), dataSets / "poly-data");
  // The scratch file is kept from the first seed, so this one holds both meshes while its prefix
  // selects the second.
  writePolyData(scratch, "/Other/Mesh2", true);
  ok = ok && encode(scratch, prefix(0, "/Other/Mesh2"), dataSets / "poly-data-two-paths");
  fs::remove(scratch);

  for(int polyData = 0; polyData < 2; ++polyData)
  {
    writeGrainFile(scratch, polyData == 1);
    const unsigned reader = polyData == 1 ? 0U : 1U; // bit 0: the unstructured-grid readers
    const std::string kind = polyData == 1 ? "poly-data" : "unstructured-grid";
    // A grain's group is laid out like a data set, so the same file also seeds the data-set
    // target, with "/1" as the path.
    ok = ok && encode(scratch, prefix(reader, "/1"), dataSets / ("grain-" + kind));
    // The grain number is a raw byte, not a digit: the text "1" would mean grain 49. For the
    // unstructured grid the prefix is 1, 1, 1: options, length, grain.
    ok = ok && encode(scratch, prefix(reader, "\x01"), grains / ("grain-one-" + kind));
    // Bit 1 asks for all grains, so options become 3 for the unstructured grid and 2 for poly
    // data.
    ok = ok && encode(scratch, prefix(reader | 2U, "\x02"), grains / ("all-grains-" + kind));
    fs::remove(scratch);
  }
  // After the first failure the remaining encodings are skipped, but seeds already written stay in
  // place.
  if(!ok)
  {
    std::cerr << "H5VtkFuzzSeeds: could not write the seeds" << std::endl;
    return 1;
  }
  return 0;
}
