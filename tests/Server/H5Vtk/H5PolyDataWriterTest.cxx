// vtkH5PolyDataWriter: the stored layout, element types, appending and the
// object index, and round trips through vtkH5PolyDataReader.

#include "Server/H5Vtk/vtkH5PolyDataReader.h"
#include "Server/H5Vtk/vtkH5PolyDataWriter.h"
#include "tests/Server/H5Vtk/H5VtkTestUtils.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"

#include "vtkBitArray.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCharArray.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkIntArray.h"
#include "vtkLongArray.h"
#include "vtkLongLongArray.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkShortArray.h"
#include "vtkSmartPointer.h"
#include "vtkStringArray.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnsignedIntArray.h"
#include "vtkUnsignedLongArray.h"
#include "vtkUnsignedLongLongArray.h"
#include "vtkUnsignedShortArray.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using H5VtkTest::ObserveMessages;

// A poly data of 10 points and 6 cells of every kind: 2 vertices, 1 line of 3
// points, a triangle and a quad, 1 strip of 4 points.
vtkSmartPointer<vtkPolyData> MakeMesh()
{
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  // Double points are what makes the stored POINTS 8 bytes wide, as
  // PolygonsOnlyGiveTheMinimalLayout expects.
  points->SetDataTypeToDouble();
  for (int i = 0; i < 10; ++i)
  {
    // Halves and quarters are exact in binary, for example (9, 4.5, -2.25) for the last point, so
    // the round trip can compare coordinates for equality.
    points->InsertNextPoint(i, i * 0.5, -i * 0.25);
  }
  mesh->SetPoints(points);
  vtkNew<vtkCellArray> verts;
  // The two vertices use the first and the last point id, 0 and 9.
  verts->InsertNextCell({ 0 });
  verts->InsertNextCell({ 9 });
  vtkNew<vtkCellArray> lines;
  lines->InsertNextCell({ 1, 2, 3 });
  vtkNew<vtkCellArray> polys;
  // Cells of different sizes, 3 and 4 points, make sure that the counts stored between the ids
  // matter. In the stored form these two polygons read 3 0 1 2 4 3 4 5 6.
  polys->InsertNextCell({ 0, 1, 2 });
  polys->InsertNextCell({ 3, 4, 5, 6 });
  vtkNew<vtkCellArray> strips;
  strips->InsertNextCell({ 6, 7, 8, 9 });
  mesh->SetVerts(verts);
  mesh->SetLines(lines);
  mesh->SetPolys(polys);
  mesh->SetStrips(strips);
  return mesh;
}

// An array of `tuples` × `components` values i * 3 + 1 (as the array's type).
template <typename ArrayT>
vtkSmartPointer<ArrayT> MakeArray(const char* name, vtkIdType tuples, int components)
{
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetName(name);
  // The component count must be set before the tuples, because the space allocated is the product
  // of the two.
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  for (vtkIdType i = 0; i < tuples * components; ++i)
  {
    // The index runs over single values, not tuples. Ten tuples of 2 end at 19 * 3 + 1 = 58 and
    // ten of 3 at 88, so the values fit even the 8-bit types.
    array->SetValue(i, static_cast<typename ArrayT::ValueType>(i * 3 + 1));
  }
  return array;
}

// Flattens cells to count, ids, count, ids, so that two cell arrays can be compared by value
// whatever way VTK holds them internally.
std::vector<long long> LegacyCells(vtkCellArray* cells)
{
  vtkNew<vtkIdTypeArray> legacy;
  cells->ExportLegacyFormat(legacy);
  return std::vector<long long>(
    legacy->GetPointer(0), legacy->GetPointer(0) + legacy->GetNumberOfValues());
}

// Write and Read each use a new writer or reader on the same file, and Open gives a read-only
// handle for looking at the raw layout in between. That handle is shared through OpenFile and
// closed by TearDown; a test that writes again after Open has to close it first.
class H5PolyDataWriterTest : public testing::Test
{
protected:
  // Writes `mesh` at `path` of the test file; the writer's Write() result.
  int Write(vtkPolyData* mesh, const std::string& path, int append = 1)
  {
    vtkNew<vtkH5PolyDataWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileName(File.c_str());
    writer->SetHDFPath(path.c_str());
    // Appending is the default here, so that several calls gather their objects in one file.
    // Passing 0 starts the file anew.
    writer->SetAppendData(append);
    // Log covers the latest Write only; messages of an earlier call are out of reach once this is
    // replaced.
    Log = ObserveMessages(writer);
    return writer->Write();
  }

  vtkSmartPointer<vtkPolyData> Read(const std::string& path)
  {
    auto reader = vtkSmartPointer<vtkH5PolyDataReader>::New();
    reader->SetFileName(File.c_str());
    reader->SetHDFPath(path.c_str());
    ReaderLog = ObserveMessages(reader);
    reader->Update();
    // The reader goes away when this returns, so its output is handed over in a separate object
    // that shares the arrays.
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(reader->GetOutput());
    return result;
  }

  // Opens the test file read-only for checks of the stored layout.
  hid_t Open()
  {
    OpenFile = Orvex::H5Utilities::openFile(File, true);
    // This check does not stop the test, so after a failed open the caller goes on with the bad
    // handle and more failures follow.
    EXPECT_GE(OpenFile, 0);
    return OpenFile;
  }

  void TearDown() override { Orvex::H5Utilities::closeFile(OpenFile); }

  std::vector<std::string> Members(hid_t file, const std::string& path)
  {
    std::vector<std::string> names;
    hid_t group = H5Gopen2(file, path.c_str(), H5P_DEFAULT);
    // Groups and datasets are both listed, but only direct members. The callers compare the result
    // with name-sorted lists.
    Orvex::H5Utilities::getGroupObjects(group, Orvex::H5Utilities::AnyObject, names);
    H5Gclose(group);
    return names;
  }

  int NumComponents(hid_t loc, const std::string& name)
  {
    // Starts at -1, which is no possible component count, so a missing attribute is not mistaken
    // for a stored one.
    int value = -1;
    Orvex::H5Lite::readScalarAttribute<int>(loc, name, "NumComponents", value);
    return value;
  }

  EbsdTest::TempDir Dir;
  std::string File = Dir.path("mesh.h5");
  hid_t OpenFile = -1;
  vtkSmartPointer<OrvexVtkTest::MessageCatcher> Log;
  vtkSmartPointer<OrvexVtkTest::MessageCatcher> ReaderLog;
};

TEST_F(H5PolyDataWriterTest, PolygonsOnlyGiveTheMinimalLayout)
{
  auto mesh = MakeMesh();
  // Setting a cell array to null removes that kind of cell, leaving only the two polygons.
  mesh->SetVerts(nullptr);
  mesh->SetLines(nullptr);
  mesh->SetStrips(nullptr);
  ASSERT_EQ(Write(mesh, "/1"), 1);

  hid_t file = Open();
  // Cell kinds without cells get no dataset at all. "POINTS" sorts before "POINT_DATA" because 'S'
  // comes before '_' in byte order.
  EXPECT_EQ(Members(file, "/1"),
    (std::vector<std::string>{ "CELL_DATA", "POINTS", "POINT_DATA", "POLYGONS" }));
  // The two attribute groups exist even when the mesh has no arrays, so their absence would be a
  // change of the layout.
  EXPECT_TRUE(Members(file, "/1/CELL_DATA").empty());
  EXPECT_TRUE(Members(file, "/1/POINT_DATA").empty());
  std::string type;
  EXPECT_GE(Orvex::H5Lite::readStringAttribute(file, "/1", "VTK_DATA_OBJECT", type), 0);
  EXPECT_EQ(type, "VTK_POLYDATA");

  hid_t group = H5Gopen2(file, "/1", H5P_DEFAULT);
  // One count and three ids plus one count and four ids make nine entries.
  std::vector<long long> polygons(9);
  EXPECT_GE(Orvex::H5Lite::readPointerDataset(group, "POLYGONS", polygons.data(), polygons.size()), 0);
  EXPECT_EQ(polygons, (std::vector<long long>{ 3, 0, 1, 2, 4, 3, 4, 5, 6 }));
  int numCells = 0;
  EXPECT_GE(Orvex::H5Lite::readScalarAttribute(group, "POLYGONS", "Number Of Cells", numCells), 0);
  EXPECT_EQ(numCells, 2);
  EXPECT_EQ(NumComponents(group, "POINTS"), 3);
  std::vector<hsize_t> dims;
  H5T_class_t cls{};
  size_t size = 0;
  ASSERT_GE(Orvex::H5Lite::getDatasetInfo(group, "POINTS", dims, cls, size), 0);
  // Arrays are stored flat in one dimension: 10 points of 3 components are 30 values, and only the
  // NumComponents attribute tells how to group them.
  EXPECT_EQ(dims, std::vector<hsize_t>{ 30 });
  EXPECT_EQ(cls, H5T_FLOAT);
  EXPECT_EQ(size, 8u);
  H5Gclose(group);
}

TEST_F(H5PolyDataWriterTest, EmptyPolyDataWritesOnlyTheTypeAndTheAttributeGroups)
{
  vtkNew<vtkPolyData> empty;
  // Neither "/a" nor "/a/b" exists beforehand, so the writer has to create the groups leading to
  // the path.
  ASSERT_EQ(Write(empty, "/a/b/c"), 1);
  hid_t file = Open();
  EXPECT_EQ(Members(file, "/a/b/c"), (std::vector<std::string>{ "CELL_DATA", "POINT_DATA" }));
  // The handle must be closed before the next Write, since HDF5 refuses to open a file for writing
  // that this process still holds open read-only.
  Orvex::H5Utilities::closeFile(OpenFile);

  // An empty array on an empty mesh is stored empty and read back.
  empty->GetPointData()->AddArray(MakeArray<vtkFloatArray>("none", 0, 3));
  ASSERT_EQ(Write(empty, "/d"), 1);
  auto back = Read("/d");
  vtkDataArray* none = back->GetPointData()->GetArray("none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetNumberOfTuples(), 0);
  // No values are stored, so the 3 can only have come from the attribute.
  EXPECT_EQ(none->GetNumberOfComponents(), 3);
}

TEST_F(H5PolyDataWriterTest, ActiveScalarsAndComponentsAreStored)
{
  auto mesh = MakeMesh();
  mesh->GetPointData()->AddArray(MakeArray<vtkFloatArray>("Vec", 10, 3));
  auto temp = MakeArray<vtkDoubleArray>("Temp", 10, 1);
  // SetScalars adds the array and makes it active, while "Vec" above is merely added. Only "Temp"
  // may therefore end up in ActiveScalars.
  mesh->GetPointData()->SetScalars(temp);
  ASSERT_EQ(Write(mesh, "/1"), 1);

  hid_t file = Open();
  hid_t pointData = H5Gopen2(file, "/1/POINT_DATA", H5P_DEFAULT);
  std::vector<hsize_t> dims;
  H5T_class_t cls{};
  size_t size = 0;
  ASSERT_GE(Orvex::H5Lite::getDatasetInfo(pointData, "Vec", dims, cls, size), 0);
  EXPECT_EQ(dims, std::vector<hsize_t>{ 30 });
  EXPECT_EQ(NumComponents(pointData, "Vec"), 3);
  H5Gclose(pointData);
  std::string active;
  EXPECT_GE(Orvex::H5Lite::readStringAttribute(file, "/1/POINT_DATA", "ActiveScalars", active), 0);
  EXPECT_EQ(active, "Temp");
}

// One array of each VTK type in the field data (whose arrays keep their own
// tuple counts): the stored element type, and what the reader gives back.
struct TypeCase
{
  const char* Label;
  // A function and not a finished array, so the array is made when the test runs and not while the
  // table of cases is being set up.
  vtkSmartPointer<vtkAbstractArray> (*Make)();
  H5T_class_t StoredClass; // H5T_NO_CLASS: not stored
  // Bytes per stored element, which tells apart types of the same class, such as short and int.
  size_t StoredSize;
  // The number of stored elements, not tuples: 20 for ten tuples of 2, but 2 for ten bits, which
  // are packed into bytes.
  hsize_t StoredLength;
  int ReadType; // the VTK type read back
};

template <typename ArrayT>
vtkSmartPointer<vtkAbstractArray> Make10x2()
{
  return MakeArray<ArrayT>("a", 10, 2);
}

vtkSmartPointer<vtkAbstractArray> MakeBits()
{
  auto bits = vtkSmartPointer<vtkBitArray>::New();
  bits->SetName("a");
  bits->SetNumberOfTuples(10);
  for (int i = 0; i < 10; ++i)
  {
    // Bits 0, 3, 6 and 9 are set.
    bits->SetValue(i, i % 3 == 0);
  }
  return bits;
}

vtkSmartPointer<vtkAbstractArray> MakeLargeIds()
{
  auto ids = MakeArray<vtkIdTypeArray>("a", 10, 2);
  // Five thousand million lies outside the 32-bit range, and its negative does too, so these ids
  // need 8 bytes each. The ids from MakeArray alone, at most 58, are stored in 4.
  ids->SetValue(5, 5000000000LL);
  ids->SetValue(6, -5000000000LL);
  return ids;
}

class ElementTypes
  : public H5PolyDataWriterTest
  , public testing::WithParamInterface<TypeCase>
{
};

TEST_P(ElementTypes, StoreAndReadBack)
{
  const TypeCase& c = GetParam();
  auto mesh = MakeMesh();
  vtkSmartPointer<vtkAbstractArray> array = c.Make();
  mesh->GetFieldData()->AddArray(array);
  // The array goes into the field data, so its ten tuples need not match the ten points or six
  // cells of the mesh.
  EXPECT_EQ(EbsdTest::captureStdout([&] { Write(mesh, "/1"); }), "");

  hid_t file = Open();
  hid_t fieldData = H5Gopen2(file, "/1/FIELD_DATA", H5P_DEFAULT);
  std::vector<hsize_t> dims;
  H5T_class_t cls{};
  size_t size = 0;
  const herr_t info = Orvex::H5Lite::getDatasetInfo(fieldData, "a", dims, cls, size);
  H5Gclose(fieldData);
  if (c.StoredClass == H5T_NO_CLASS)
  {
    EXPECT_LT(info, 0);
    EXPECT_TRUE(Log->HasError("Error writing array with name: a"));
    return;
  }
  ASSERT_GE(info, 0);
  EXPECT_EQ(cls, c.StoredClass);
  EXPECT_EQ(size, c.StoredSize);
  EXPECT_EQ(dims, std::vector<hsize_t>{ c.StoredLength });

  auto back = Read("/1");
  vtkDataArray* read = back->GetFieldData()->GetArray("a");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetDataType(), c.ReadType);
  // Packed bits come back as plain bytes, without a record of being bits, so comparing them value
  // by value with the original would make no sense.
  if (c.ReadType == VTK_CHAR && array->GetDataType() == VTK_BIT)
  {
    EXPECT_EQ(read->GetNumberOfValues(), 2); // 10 bits in 2 packed bytes
    return;
  }
  ASSERT_EQ(read->GetNumberOfComponents(), array->GetNumberOfComponents());
  auto* original = vtkDataArray::SafeDownCast(array);
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    // The test values are whole numbers, so a 64-bit integer comparison is exact for the
    // floating-point types as well as for the large ids.
    EXPECT_EQ(read->GetVariantValue(i).ToTypeInt64(), original->GetVariantValue(i).ToTypeInt64())
      << i;
  }
}

// Not every type comes back as it went in. Ids are narrowed to int when all values fit and read
// back as int or long long, never as an id array. Long is stored at its platform size and returns
// as long long where that is 8 bytes and as int where it is 4. The other types, apart from the
// packed bits, keep their own type.
INSTANTIATE_TEST_SUITE_P(H5PolyDataWriter, ElementTypes,
  testing::Values(
    TypeCase{ "Bit", MakeBits, H5T_INTEGER, 1, 2, VTK_CHAR },
    TypeCase{ "Char", Make10x2<vtkCharArray>, H5T_INTEGER, 1, 20, VTK_CHAR },
    TypeCase{ "UnsignedChar", Make10x2<vtkUnsignedCharArray>, H5T_INTEGER, 1, 20, VTK_UNSIGNED_CHAR },
    TypeCase{ "Short", Make10x2<vtkShortArray>, H5T_INTEGER, 2, 20, VTK_SHORT },
    TypeCase{ "UnsignedShort", Make10x2<vtkUnsignedShortArray>, H5T_INTEGER, 2, 20, VTK_UNSIGNED_SHORT },
    TypeCase{ "Int", Make10x2<vtkIntArray>, H5T_INTEGER, 4, 20, VTK_INT },
    TypeCase{ "UnsignedInt", Make10x2<vtkUnsignedIntArray>, H5T_INTEGER, 4, 20, VTK_UNSIGNED_INT },
    TypeCase{ "Long", Make10x2<vtkLongArray>, H5T_INTEGER, sizeof(long), 20,
      sizeof(long) == 8 ? VTK_LONG_LONG : VTK_INT },
    TypeCase{ "UnsignedLong", Make10x2<vtkUnsignedLongArray>, H5T_INTEGER, sizeof(long), 20,
      sizeof(long) == 8 ? VTK_UNSIGNED_LONG_LONG : VTK_UNSIGNED_INT },
    TypeCase{ "Float", Make10x2<vtkFloatArray>, H5T_FLOAT, 4, 20, VTK_FLOAT },
    TypeCase{ "Double", Make10x2<vtkDoubleArray>, H5T_FLOAT, 8, 20, VTK_DOUBLE },
    TypeCase{ "IdTypeFitting", Make10x2<vtkIdTypeArray>, H5T_INTEGER, 4, 20, VTK_INT },
    TypeCase{ "IdTypeLarge", MakeLargeIds, H5T_INTEGER, 8, 20, VTK_LONG_LONG },
    TypeCase{ "LongLong", Make10x2<vtkLongLongArray>, H5T_INTEGER, 8, 20, VTK_LONG_LONG },
    TypeCase{ "UnsignedLongLong", Make10x2<vtkUnsignedLongLongArray>, H5T_INTEGER, 8, 20,
      VTK_UNSIGNED_LONG_LONG }),
  [](const testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.Label); });

// A write that fails reaches the caller: Write() fails with the summary
// error, whether an array cannot be stored because its dataset exists (the
// same path written twice into one file) or because the file cannot grow
// (a file-size limit, in a child process that then ends as programs do).
TEST_F(H5PolyDataWriterTest, FailedWritesReachTheCaller)
{
  auto mesh = MakeMesh();
  mesh->GetPointData()->AddArray(MakeArray<vtkIntArray>("p", 10, 1));
  ASSERT_EQ(Write(mesh, "/1"), 1);
  // The second write to the same path appends to the file and meets the datasets of the first, so
  // it has to return 0 and report through VTK errors without printing.
  const std::string printed = EbsdTest::captureStdout([&] { EXPECT_EQ(Write(mesh, "/1"), 0); });
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(Log->HasError("Error occured writing PolyData to HDF5 file."));
  EXPECT_TRUE(Log->HasError("Error writing array with name: POINTS"));

  // Buffered output would be copied into the child by fork and could then be printed twice.
  std::cout.flush();
  // The size limit and the ignored signal apply to a whole process, so they are set in a child and
  // the remaining tests keep running without them.
  const pid_t child = fork();
  if (child == 0)
  {
    // By default, going past the limit kills the process with SIGXFSZ. With the signal ignored,
    // the write call fails instead and the writer has an error to report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{ 64 * 1024, 64 * 1024 };
    setrlimit(RLIMIT_FSIZE, &limit);
    auto big = MakeMesh();
    // Ten tuples of 4000 doubles are 320000 bytes, well over the limit of 65536, so this array
    // cannot fit.
    big->GetPointData()->AddArray(MakeArray<vtkDoubleArray>("big", 10, 4000));
    const int written = Write(big, "/big", 0);
    // Exit code 0 needs both a failed Write and the matching error; anything else gives 3. Using
    // std::exit also runs the exit handlers, so a crash during the library's own cleanup would
    // show up in the parent.
    std::exit(written == 0 && Log->HasError("could not be written in full") ? 0 : 3);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  // A child killed by a signal has no exit code, so that case is checked on its own, and the next
  // line then uses -1 to fail as well.
  EXPECT_TRUE(WIFEXITED(raw)) << "the child ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
}

TEST_F(H5PolyDataWriterTest, BitArrayOfTwentyTuplesTakesThreeBytes)
{
  auto mesh = MakeMesh();
  auto bits = vtkSmartPointer<vtkBitArray>::New();
  bits->SetName("bits");
  bits->SetNumberOfTuples(20);
  mesh->GetFieldData()->AddArray(bits);
  ASSERT_EQ(Write(mesh, "/1"), 1);
  hid_t file = Open();
  hid_t fieldData = H5Gopen2(file, "/1/FIELD_DATA", H5P_DEFAULT);
  std::vector<hsize_t> dims;
  H5T_class_t cls{};
  size_t size = 0;
  ASSERT_GE(Orvex::H5Lite::getDatasetInfo(fieldData, "bits", dims, cls, size), 0);
  // Twenty bits need two full bytes and half of a third, so the length is rounded up to 3.
  EXPECT_EQ(dims, std::vector<hsize_t>{ 3 });
  // The component count describes the bit array, not the bytes it was packed into.
  EXPECT_EQ(NumComponents(fieldData, "bits"), 1);
  H5Gclose(fieldData);
}

TEST_F(H5PolyDataWriterTest, RefusedTypeStopsItsGroupButNotTheOthers)
{
  auto mesh = MakeMesh();
  auto strings = vtkSmartPointer<vtkStringArray>::New();
  strings->SetName("b_strings");
  strings->SetNumberOfValues(10);
  // The order of adding matters: the refused string array stands between two good ones, so the
  // test can tell what is written before a failure from what is dropped after it.
  mesh->GetPointData()->AddArray(MakeArray<vtkIntArray>("a_before", 10, 1));
  mesh->GetPointData()->AddArray(strings);
  mesh->GetPointData()->AddArray(MakeArray<vtkIntArray>("c_after", 10, 1));
  // The active array is the one that comes after the failure and is never stored, so no
  // ActiveScalars attribute may point to it.
  mesh->GetPointData()->SetActiveScalars("c_after");
  mesh->GetCellData()->AddArray(MakeArray<vtkIntArray>("cells", 6, 1));
  EXPECT_EQ(EbsdTest::captureStdout([&] { Write(mesh, "/1"); }), "");
  EXPECT_TRUE(Log->HasError("Type currently not supported"));
  EXPECT_TRUE(Log->HasError("Error writing data set attribute b_strings"));

  hid_t file = Open();
  EXPECT_EQ(Members(file, "/1/POINT_DATA"), std::vector<std::string>{ "a_before" });
  // Cell data is a separate group, so the failure in the point data does not keep its array from
  // being written.
  EXPECT_EQ(Members(file, "/1/CELL_DATA"), std::vector<std::string>{ "cells" });
  EXPECT_FALSE(Orvex::H5Utilities::probeForAttribute(file, "/1/POINT_DATA", "ActiveScalars"));
}

TEST_F(H5PolyDataWriterTest, ShortArrayIsStoredWithItsOwnTuples)
{
  // 4 tuples on a mesh of 10 points: stored as they are, never read past.
  auto mesh = MakeMesh();
  mesh->GetPointData()->AddArray(MakeArray<vtkDoubleArray>("short", 4, 2));
  ASSERT_EQ(Write(mesh, "/1"), 1);
  hid_t file = Open();
  hid_t pointData = H5Gopen2(file, "/1/POINT_DATA", H5P_DEFAULT);
  std::vector<double> values;
  ASSERT_GE(Orvex::H5Lite::readVectorDataset(pointData, "short", values), 0);
  // Four tuples of 2 give eight values, from 1 up to 7 * 3 + 1 = 22, and nothing beyond them.
  EXPECT_EQ(values, (std::vector<double>{ 1, 4, 7, 10, 13, 16, 19, 22 }));
  H5Gclose(pointData);

  // The reader refuses it: its tuple count is not the point count.
  auto back = Read("/1");
  EXPECT_EQ(back->GetPointData()->GetArray("short"), nullptr);
  EXPECT_TRUE(ReaderLog->HasError("Could not successfully read data set attribute array with name 'short'"));
}

TEST_F(H5PolyDataWriterTest, FieldDataNamesAndSkippedArrays)
{
  auto mesh = MakeMesh();
  // This name contains characters that are encoded on writing: a space becomes "%%20" and the
  // percent sign "%%25".
  mesh->GetFieldData()->AddArray(MakeArray<vtkFloatArray>("Euler Angles 100%", 1, 3));
  // An empty name is stored as plain "unknown" in the field data, without the index that unnamed
  // point and cell arrays receive.
  mesh->GetFieldData()->AddArray(MakeArray<vtkIntArray>("", 2, 1));
  ASSERT_EQ(Write(mesh, "/1"), 1);
  hid_t file = Open();
  EXPECT_EQ(Members(file, "/1/FIELD_DATA"),
    (std::vector<std::string>{ "Euler%%20Angles%%20100%%25", "unknown" }));
  std::string name;
  EXPECT_GE(Orvex::H5Lite::readStringAttribute(file, "/1/FIELD_DATA", "NAME", name), 0);
  EXPECT_EQ(name, "FieldData");

  // The reader keeps the stored names.
  auto back = Read("/1");
  // Reading does not undo the encoding, so a lookup under the original name would not find this
  // array.
  EXPECT_NE(back->GetFieldData()->GetArray("Euler%%20Angles%%20100%%25"), nullptr);
  EXPECT_NE(back->GetFieldData()->GetArray("unknown"), nullptr);
}

TEST_F(H5PolyDataWriterTest, FieldDataWithoutTuplesWritesNoGroup)
{
  auto mesh = MakeMesh();
  // The field data does hold an array, but one without tuples, and that alone does not create the
  // group.
  mesh->GetFieldData()->AddArray(MakeArray<vtkIntArray>("none", 0, 1));
  ASSERT_EQ(Write(mesh, "/1"), 1);
  hid_t file = Open();
  const std::vector<std::string> members = Members(file, "/1");
  EXPECT_EQ(std::count(members.begin(), members.end(), "FIELD_DATA"), 0);
}

TEST_F(H5PolyDataWriterTest, RoundTripKeepsGeometryArraysAndActives)
{
  auto mesh = MakeMesh();
  vtkPointData* pd = mesh->GetPointData();
  pd->AddArray(MakeArray<vtkUnsignedCharArray>("Colors", 10, 3));
  pd->AddArray(MakeArray<vtkShortArray>("Labels", 10, 1));
  pd->SetScalars(MakeArray<vtkFloatArray>("Temperature", 10, 1));
  pd->SetVectors(MakeArray<vtkDoubleArray>("Velocity", 10, 3));
  vtkCellData* cd = mesh->GetCellData();
  cd->SetScalars(MakeArray<vtkIntArray>("GrainId", 6, 1));
  cd->AddArray(MakeArray<vtkUnsignedIntArray>("Flags", 6, 2));
  // This is the third cell array, at index 2, after "GrainId" and "Flags", hence the name
  // "unknown_2" looked for below.
  auto unnamed = MakeArray<vtkDoubleArray>("", 6, 1);
  cd->AddArray(unnamed);
  mesh->GetFieldData()->AddArray(MakeArray<vtkFloatArray>("Euler_Angles", 1, 3));
  ASSERT_EQ(Write(mesh, "/grains/7"), 1);

  auto back = Read("/grains/7");
  ASSERT_NE(back->GetPoints(), nullptr);
  ASSERT_EQ(back->GetNumberOfPoints(), 10);
  for (vtkIdType i = 0; i < 10; ++i)
  {
    double a[3], b[3];
    mesh->GetPoint(i, a);
    back->GetPoint(i, b);
    // Equality is exact on purpose: the points are stored as doubles, so nothing may be rounded.
    EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3));
  }
  EXPECT_EQ(LegacyCells(back->GetVerts()), LegacyCells(mesh->GetVerts()));
  EXPECT_EQ(LegacyCells(back->GetLines()), LegacyCells(mesh->GetLines()));
  EXPECT_EQ(LegacyCells(back->GetPolys()), LegacyCells(mesh->GetPolys()));
  EXPECT_EQ(LegacyCells(back->GetStrips()), LegacyCells(mesh->GetStrips()));

  // Arrays come back in the byte order of their names, with values, types,
  // components and the active attributes.
  vtkPointData* rpd = back->GetPointData();
  // Counted from the two added arrays and the two set as active. Sorted by name they are Colors,
  // Labels, Temperature, Velocity, so the positions differ from the order of adding.
  ASSERT_EQ(rpd->GetNumberOfArrays(), 4);
  EXPECT_STREQ(rpd->GetArrayName(0), "Colors");
  EXPECT_STREQ(rpd->GetArrayName(3), "Velocity");
  EXPECT_STREQ(rpd->GetScalars()->GetName(), "Temperature");
  EXPECT_STREQ(rpd->GetVectors()->GetName(), "Velocity");
  vtkCellData* rcd = back->GetCellData();
  EXPECT_STREQ(rcd->GetScalars()->GetName(), "GrainId");
  // The unnamed array is stored, and read back, under a name of its own.
  ASSERT_NE(rcd->GetArray("unknown_2"), nullptr);
  for (vtkDataSetAttributes* original : { static_cast<vtkDataSetAttributes*>(pd),
         static_cast<vtkDataSetAttributes*>(cd) })
  {
    // Picks the read-back counterpart of the attributes in hand, so point and cell arrays go
    // through the same checks.
    vtkDataSetAttributes* read = original == pd ? static_cast<vtkDataSetAttributes*>(rpd) : rcd;
    for (int i = 0; i < original->GetNumberOfArrays(); ++i)
    {
      vtkDataArray* a = original->GetArray(i);
      // Arrays are matched by name because their positions change on the way through the file; the
      // empty name is mapped to the one the writer gave it.
      vtkDataArray* b = read->GetArray(a->GetName()[0] ? a->GetName() : "unknown_2");
      ASSERT_NE(b, nullptr) << a->GetName();
      EXPECT_EQ(b->GetDataType(), a->GetDataType()) << a->GetName();
      ASSERT_EQ(b->GetNumberOfComponents(), a->GetNumberOfComponents());
      ASSERT_EQ(b->GetNumberOfTuples(), a->GetNumberOfTuples());
      for (vtkIdType v = 0; v < a->GetNumberOfValues(); ++v)
      {
        // Doubles hold these small whole numbers exactly, so one comparison serves all the types.
        EXPECT_EQ(b->GetVariantValue(v).ToDouble(), a->GetVariantValue(v).ToDouble());
      }
    }
  }
  vtkDataArray* euler = back->GetFieldData()->GetArray("Euler_Angles");
  ASSERT_NE(euler, nullptr);
  EXPECT_EQ(euler->GetDataType(), VTK_FLOAT);
  EXPECT_EQ(euler->GetNumberOfComponents(), 3);
}

TEST_F(H5PolyDataWriterTest, UnnamedActiveScalarsComeBackActive)
{
  auto mesh = MakeMesh();
  // The active array has no name, so ActiveScalars has to hold the generated one, "unknown_0" for
  // index 0. With an empty name there the reader could not find the array again.
  mesh->GetPointData()->SetScalars(MakeArray<vtkFloatArray>("", 10, 1));
  ASSERT_EQ(Write(mesh, "/1"), 1);
  auto back = Read("/1");
  ASSERT_NE(back->GetPointData()->GetScalars(), nullptr);
  EXPECT_STREQ(back->GetPointData()->GetScalars()->GetName(), "unknown_0");
}

TEST_F(H5PolyDataWriterTest, AppendTwoObjectsAndAnIndex)
{
  auto mesh = MakeMesh();
  ASSERT_EQ(Write(mesh, "/1"), 1);
  vtkNew<vtkPolyData> second;
  second->DeepCopy(mesh);
  // Without its vertices the second object can be told from the first, which the counts at the end
  // use to show that each path returns its own mesh.
  second->SetVerts(nullptr);
  ASSERT_EQ(Write(second, "/2"), 1);

  vtkNew<vtkH5PolyDataWriter> writer;
  writer->SetFileName(File.c_str());
  std::vector<std::string> paths{ "/1", "/2" };
  // The index needs only the file name, neither an input nor an HDFPath. It stores each path as a
  // string under its position in the list, so "/1" is found at "0" and "/2" at "1".
  EXPECT_GE(writer->writeVtkObjectIndex(paths), 0);

  hid_t file = Open();
  EXPECT_EQ(Members(file, "/VTK_OBJECT_INDEX"), (std::vector<std::string>{ "0", "1" }));
  hid_t index = H5Gopen2(file, "/VTK_OBJECT_INDEX", H5P_DEFAULT);
  std::string first, other;
  Orvex::H5Lite::readStringDataset(index, "0", first);
  Orvex::H5Lite::readStringDataset(index, "1", other);
  H5Gclose(index);
  EXPECT_EQ(first, "/1");
  EXPECT_EQ(other, "/2");
  Orvex::H5Utilities::closeFile(OpenFile);

  EXPECT_EQ(Read("/1")->GetNumberOfVerts(), 2);
  EXPECT_EQ(Read("/2")->GetNumberOfVerts(), 0);
  EXPECT_EQ(Read("/2")->GetNumberOfPolys(), 2);
}

TEST_F(H5PolyDataWriterTest, AppendOffReplacesTheFile)
{
  auto mesh = MakeMesh();
  ASSERT_EQ(Write(mesh, "/1"), 1);
  ASSERT_EQ(Write(mesh, "/2", 0), 1);
  hid_t file = Open();
  // Only the second object is left, so without appending the whole file is replaced and not just
  // the group at the given path.
  EXPECT_EQ(Members(file, "/"), std::vector<std::string>{ "2" });
}

TEST_F(H5PolyDataWriterTest, UnsetFileNameOrPathWritesNothing)
{
  auto mesh = MakeMesh();
  vtkNew<vtkH5PolyDataWriter> writer;
  writer->SetInputData(mesh);
  // The writer is set up by hand here because the Write helper would fill in both the file name
  // and the path.
  auto log = ObserveMessages(writer);
  EXPECT_EQ(writer->Write(), 0);
  EXPECT_TRUE(log->HasError("No FileName set"));
  writer->SetFileName(File.c_str());
  // The file name is now set and only the path is missing, so the second error is tested on its
  // own.
  EXPECT_EQ(writer->Write(), 0);
  EXPECT_TRUE(log->HasError("No HDFPath set"));
  // Both settings are checked before the file is created, so a refused write leaves no empty file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(File));
}
} // namespace
