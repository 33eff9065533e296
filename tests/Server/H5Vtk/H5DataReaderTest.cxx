// vtkH5PolyDataReader and vtkH5UnstructuredGridReader on files written in the
// stored layout by the tests themselves (unstructured grids, damaged files).

#include "Server/H5Vtk/vtkH5PolyDataReader.h"
#include "Server/H5Vtk/vtkH5UnstructuredGridReader.h"
#include "tests/Server/H5Vtk/H5VtkTestUtils.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCellType.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdTypeArray.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkExecutive.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkStringArray.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace H5VtkTest;

// Each test builds its own HDF5 file through the open handle in File, closes it with Finish, and
// only then makes a reader on the same path. MakeReader attaches a message catcher, and
// UpdateMessages runs the reader and hands back just what that one update reported. The order
// matters: a reader run before Finish would meet a file that is still open for writing.
class H5DataReaderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on to
    // write through a bad handle.
    File = Orvex::H5Utilities::createFile(Path);
    ASSERT_GE(File, 0);
  }
  void TearDown() override { Orvex::H5Utilities::closeFile(File); }

  // Closes the file the test writes, so that the readers see it complete.
  void Finish() { Orvex::H5Utilities::closeFile(File); }

  // Passing a null path leaves the reader without an HDFPath, which UnsetFileNameOrPathIsAnError
  // relies on.
  template <typename ReaderT>
  vtkSmartPointer<ReaderT> MakeReader(const char* path)
  {
    auto reader = vtkSmartPointer<ReaderT>::New();
    reader->SetFileName(Path.c_str());
    reader->SetHDFPath(path);
    // Log follows the newest reader: after a second MakeReader in one test, the messages of the
    // first reader can no longer be checked through it.
    Log = ObserveMessages(reader);
    return reader;
  }

  // Updates the reader made last and returns the errors and warnings it
  // reported meanwhile, one a line; nothing may reach standard output.
  std::string UpdateMessages(vtkAlgorithm* reader)
  {
    // The catcher keeps its messages from one update to the next, so the counts taken here mark
    // where the new ones begin. Without them a reader updated several times, with its path changed
    // in between, would return old errors again and a check could pass on a stale message.
    const size_t errors = Log->Errors.size();
    const size_t warnings = Log->Warnings.size();
    EXPECT_EQ(EbsdTest::captureStdout([&] { reader->Update(); }), "");
    std::string text;
    // Errors come first in the text and warnings after them, so the result does not show the order
    // in which the two kinds were reported.
    for (size_t i = errors; i < Log->Errors.size(); ++i)
    {
      text += Log->Errors[i] + "\n";
    }
    for (size_t i = warnings; i < Log->Warnings.size(); ++i)
    {
      text += Log->Warnings[i] + "\n";
    }
    return text;
  }

public:
  // Four points and the given cell dataset as "POLYGONS" at "/1".
  template <typename T>
  void WritePolygons(const std::vector<T>& entries, int numCells)
  {
    // This helper is public because the functions made by Polygons call it from outside the class
    // through a plain fixture pointer. It also calls Finish, so a test that uses it can make its
    // reader at once but can add nothing more to the file.
    hid_t group = CreateDataObject(File, "/1", "VTK_POLYDATA");
    WriteArray(group, "POINTS", TetraPoints(0), 3);
    WriteCells(group, "POLYGONS", entries, numCells);
    H5Gclose(group);
    Finish();
  }

protected:
  EbsdTest::TempDir Dir;
  // Dir has to stay declared before Path: members are initialised in declaration order, and this
  // initialiser calls into Dir.
  std::string Path = Dir.path("data.h5");
  hid_t File = -1;
  vtkSmartPointer<OrvexVtkTest::MessageCatcher> Log;
};

TEST_F(H5DataReaderTest, UnstructuredGridWithAllItsParts)
{
  hid_t group = CreateDataObject(File, "/grid", "VTK_UNSTRUCTURED_GRID");
  // Fifteen values at 3 components make five points, so valid ids in the cells are 0 to 4.
  WriteArray<double>(group, "POINTS", { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1 }, 3);
  // Each cell is stored as its point count followed by its ids: 4, 0 1 2 3 and then 3, 1 2 4. That
  // makes nine entries for 2 cells.
  WriteCells<int>(group, "CELLS", { 4, 0, 1, 2, 3, 3, 1, 2, 4 }, 2);
  // There is one type per cell, in cell order, and each must agree with the count in front of that
  // cell's ids: 4 for the tetra, 3 for the triangle.
  WriteArray<int>(group, "CELL_TYPES", { VTK_TETRA, VTK_TRIANGLE }, 0);
  hid_t cellData = H5Gcreate2(group, "CELL_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteArray<int>(cellData, "Region", { 7, 8 }, 1);
  H5Gclose(cellData);
  hid_t pointData = H5Gcreate2(group, "POINT_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteArray<float>(pointData, "Weight", { 1, 2, 3, 4, 5 }, 1);
  // Fifteen floats at 3 components give five tuples, one for each point. Point arrays whose tuple
  // count differs from the point count are not accepted.
  WriteArray<float>(pointData, "Direction", std::vector<float>(15, 0.5f), 3);
  H5Gclose(pointData);
  // The active names are attributes on the POINT_DATA group itself, addressed from its parent by
  // name, which is why they can still be written after pointData is closed.
  Orvex::H5Lite::writeStringAttribute(group, "POINT_DATA", "ActiveScalars", "Weight");
  Orvex::H5Lite::writeStringAttribute(group, "POINT_DATA", "ActiveVectors", "Direction");
  hid_t fieldData = H5Gcreate2(group, "FIELD_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  // Field data is not tied to the number of points or cells, so a single tuple of 3 components is
  // valid here.
  WriteArray<double>(fieldData, "Euler_Angles", { 0.5, 1.0, 1.5 }, 3);
  Orvex::H5Lite::writeStringDataset(fieldData, "Label", "grain seven");
  H5Gclose(fieldData);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5UnstructuredGridReader>("/grid");
  reader->Update();
  vtkUnstructuredGrid* grid = reader->GetOutput();
  EXPECT_EQ(reader->GetHDFError(), 0);
  ASSERT_EQ(grid->GetNumberOfPoints(), 5);
  ASSERT_EQ(grid->GetNumberOfCells(), 2);
  EXPECT_EQ(grid->GetCellType(0), VTK_TETRA);
  EXPECT_EQ(grid->GetCellType(1), VTK_TRIANGLE);
  vtkNew<vtkIdList> ids;
  grid->GetCellPoints(1, ids);
  ASSERT_EQ(ids->GetNumberOfIds(), 3);
  // The last id of the triangle is 4. Getting it right shows that the second cell was found after
  // the first cell's five entries.
  EXPECT_EQ(ids->GetId(2), 4);
  EXPECT_EQ(vtkIntArray::SafeDownCast(grid->GetCellData()->GetArray("Region"))->GetValue(1), 8);
  EXPECT_STREQ(grid->GetPointData()->GetScalars()->GetName(), "Weight");
  EXPECT_STREQ(grid->GetPointData()->GetVectors()->GetName(), "Direction");
  EXPECT_EQ(grid->GetFieldData()->GetArray("Euler_Angles")->GetComponent(0, 2), 1.5);
  auto* label = vtkStringArray::SafeDownCast(grid->GetFieldData()->GetAbstractArray("Label"));
  // The pointer is used on the next lines, so a null result has to end the test here instead of
  // merely being recorded.
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->GetNumberOfValues(), 1);
  EXPECT_EQ(label->GetValue(0), "grain seven");
  EXPECT_TRUE(Log->Errors.empty());
  EXPECT_TRUE(Log->Warnings.empty());
}

// CELL_TYPES that do not fit the cells: the grid keeps its points only.
struct CellTypeCase
{
  // The label becomes part of the generated test name, so it must be unique within the suite and
  // use only characters googletest accepts there.
  const char* Label;
  std::vector<int> Types; // for the cells: tetra 0-3, triangle 1 2 4
  // When this is false no CELL_TYPES dataset is written at all and Types is ignored, which differs
  // from writing an empty one.
  bool Present;
  // A part of the expected message. An empty string is found in any text, so such a case checks
  // the counts alone.
  const char* Message;
};

// Joins the file-writing fixture with a CellTypeCase parameter, so that every case gets a
// temporary file of its own.
class GridCellTypes
  : public H5DataReaderTest
  , public testing::WithParamInterface<CellTypeCase>
{
};

TEST_P(GridCellTypes, AreRefusedWithPointsKept)
{
  const CellTypeCase& c = GetParam();
  hid_t group = CreateDataObject(File, "/grid", "VTK_UNSTRUCTURED_GRID");
  WriteArray<double>(group, "POINTS", { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1 }, 3);
  // The same cells as in UnstructuredGridWithAllItsParts, but as 64-bit integers, so the grid
  // reader is exercised with both accepted widths.
  WriteCells<long long>(group, "CELLS", { 4, 0, 1, 2, 3, 3, 1, 2, 4 }, 2);
  if (c.Present)
  {
    WriteArray<int>(group, "CELL_TYPES", c.Types, 0);
  }
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5UnstructuredGridReader>("/grid");
  const std::string printed = UpdateMessages(reader);
  // Points are kept even though the cells are dropped: a bad CELL_TYPES costs the topology, not
  // the whole grid.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 5);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfCells(), 0);
  EXPECT_NE(printed.find(c.Message), std::string::npos) << printed;
}

// The cells stay the same, a tetra with 4 points and a triangle with 3, and only the types change.
// In "WrongPointCount" the first type is a triangle, which needs 3 points while cell 0 has 4, so
// the message names cell 0. Codes 19 and 99 are both refused but with different wording, and -3
// shares the wording of 99. A polyhedron is refused because this layout holds only point ids and
// no faces.
INSTANTIATE_TEST_SUITE_P(H5DataReader, GridCellTypes,
  testing::Values(CellTypeCase{ "Missing", {}, false, "" },
    CellTypeCase{ "Shorter", { VTK_TETRA }, true, "holds 1 entries for 2 cells" },
    CellTypeCase{ "WrongPointCount", { VTK_TRIANGLE, VTK_TRIANGLE }, true,
      "cell 0 of type 5 has 4 points instead of 3" },
    CellTypeCase{ "UnknownCode", { VTK_TETRA, 19 }, true, "unknown cell type 19" },
    CellTypeCase{ "PastTheLastCode", { VTK_TETRA, 99 }, true, "unusable cell type 99" },
    CellTypeCase{ "OutOfRange", { VTK_TETRA, -3 }, true, "unusable cell type -3" },
    CellTypeCase{ "PolyhedronWithoutFaces", { VTK_POLYHEDRON, VTK_TRIANGLE }, true,
      "unusable cell type 42" }),
  [](const testing::TestParamInfo<CellTypeCase>& p) { return std::string(p.param.Label); });

// Cell datasets, good and damaged: only whole cells of the point count, of
// 32-bit or 64-bit signed integers, agreeing with "Number Of Cells", are read.
struct CellDatasetCase
{
  const char* Label;
  // Receives the running test, because the file to write into exists only once SetUp has run, long
  // after the table of cases was built.
  std::function<void(H5DataReaderTest*)> Write;
  vtkIdType Cells; // read; 0 = refused
  const char* Message;
};

// Writes `entries` as "POLYGONS", with "Number Of Cells" unless it is negative.
template <typename T>
std::function<void(H5DataReaderTest*)> Polygons(std::vector<T> entries, int numCells)
{
  // The capture is by value because the returned function is called when the test runs, by which
  // time the parameters of Polygons are gone.
  return [=](H5DataReaderTest* test) { test->WritePolygons(entries, numCells); };
}

class PolygonDatasets
  : public H5DataReaderTest
  , public testing::WithParamInterface<CellDatasetCase>
{
};

TEST_P(PolygonDatasets, AreCheckedBeforeUse)
{
  const CellDatasetCase& c = GetParam();
  // This writes the polygons and closes the file as well, so the reader below finds it complete.
  c.Write(this);
  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  const std::string printed = UpdateMessages(reader);
  // Good or damaged, the polygons never affect the points: all four are expected in each case.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 4);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPolys(), c.Cells);
  EXPECT_NE(printed.find(c.Message), std::string::npos) << printed;
  if (c.Cells == 0)
  {
    EXPECT_TRUE(AnyHolds(Log->Warnings, "No topology read!"));
  }
}

// All cases share four points, so valid ids are 0 to 3. The entries 3 0 1 2 3 1 2 3 walk as two
// cells of three ids. "TruncatedCell" ends after two of the three ids its second count promises,
// and "IdPastThePoints" uses id 4, one too many. With -1 no "Number Of Cells" is stored and the
// walk itself yields the number: 3 0 1 2 and 4 0 1 2 3 are two cells. When the attribute exists it
// must match, so 5 against one counted cell is refused.
INSTANTIATE_TEST_SUITE_P(H5DataReader, PolygonDatasets,
  testing::Values(
    CellDatasetCase{ "Int32", Polygons<int>({ 3, 0, 1, 2, 3, 1, 2, 3 }, 2), 2, "" },
    CellDatasetCase{ "Int64", Polygons<long long>({ 3, 0, 1, 2, 3, 1, 2, 3 }, 2), 2, "" },
    CellDatasetCase{ "CountedWithoutNumberOfCells", Polygons<long long>({ 3, 0, 1, 2, 4, 0, 1, 2, 3 }, -1), 2, "" },
    CellDatasetCase{ "TruncatedCell", Polygons<long long>({ 3, 0, 1, 2, 3, 1, 2 }, 2), 0,
      "does not describe whole cells of the 4 points" },
    CellDatasetCase{ "IdPastThePoints", Polygons<int>({ 3, 0, 1, 4 }, 1), 0, "does not describe whole cells" },
    CellDatasetCase{ "NegativeId", Polygons<int>({ 3, 0, -1, 2 }, 1), 0, "does not describe whole cells" },
    CellDatasetCase{ "NegativeCount", Polygons<int>({ -2, 0, 1 }, 1), 0, "does not describe whole cells" },
    CellDatasetCase{ "NumberOfCellsDisagrees", Polygons<int>({ 3, 0, 1, 2 }, 5), 0,
      "holds 1 cells but its 'Number Of Cells' is 5" },
    CellDatasetCase{ "Int16", Polygons<short>({ 3, 0, 1, 2 }, 1), 0, "not stored as 32-bit or 64-bit signed" },
    CellDatasetCase{ "UnsignedInt32", Polygons<unsigned int>({ 3, 0, 1, 2 }, 1), 0,
      "not stored as 32-bit or 64-bit signed" },
    CellDatasetCase{ "Float", Polygons<float>({ 3, 0, 1, 2 }, 1), 0, "not stored as 32-bit or 64-bit signed" }),
  [](const testing::TestParamInfo<CellDatasetCase>& p) { return std::string(p.param.Label); });

TEST_F(H5DataReaderTest, MissingNumComponentsMakesAWrongTupleCount)
{
  hid_t group = CreateDataObject(File, "/1", "VTK_POLYDATA");
  // Thirty zeros make ten points. Their position is irrelevant; only the count matters for the
  // arrays below.
  std::vector<float> points(30);
  WriteArray(group, "POINTS", points, 3);
  hid_t pointData = H5Gcreate2(group, "POINT_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteArray<int>(pointData, "A_first", std::vector<int>(10, 1), 1);
  // Written with 0 components and so without the attribute, these 30 values count as 30 tuples of
  // one instead of 10 tuples of three, which does not match the ten points.
  WriteArray<float>(pointData, "B_vectors", std::vector<float>(30, 2.f), 0);
  WriteArray<int>(pointData, "C_later", std::vector<int>(10, 3), 1);
  H5Gclose(pointData);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  reader->Update();
  vtkPointData* pd = reader->GetOutput()->GetPointData();
  EXPECT_NE(pd->GetArray("A_first"), nullptr);
  EXPECT_EQ(pd->GetArray("B_vectors"), nullptr);
  // "C_later" is valid in itself but missing all the same: arrays are read in name order and the
  // first failure ends the group. "A_first" came before it and is kept, so the name prefixes
  // matter to this test.
  EXPECT_EQ(pd->GetArray("C_later"), nullptr);
  EXPECT_TRUE(Log->HasError("Could not successfully read data set attribute array with name 'B_vectors'"));
}

TEST_F(H5DataReaderTest, ComponentCountsThatCannotBeRightAreRefused)
{
  hid_t group = CreateDataObject(File, "/1", "VTK_POLYDATA");
  WriteArray(group, "POINTS", TetraPoints(0), 3);
  hid_t fieldData = H5Gcreate2(group, "FIELD_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  // The claimed component count is far larger than the three stored values, so not even one tuple
  // could be filled.
  WriteArray<int>(fieldData, "Huge", { 1, 2, 3 }, 1000000000);
  H5Gclose(fieldData);
  hid_t cellData = H5Gcreate2(group, "CELL_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteArray<int>(cellData, "Zero", {}, 0);
  // The attribute is written separately so that a component count of 0 is really present in the
  // file, a different case from a missing attribute.
  Orvex::H5Lite::writeScalarAttribute<int>(cellData, "Zero", "NumComponents", 0);
  H5Gclose(cellData);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  const std::string printed = UpdateMessages(reader);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 4);
  // The refused array is left out and the points are still read, so the failure stays within its
  // own group.
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 0);
  EXPECT_NE(printed.find("has 'NumComponents' 1000000000 but holds only 3 values"), std::string::npos);
  EXPECT_NE(printed.find("has 'NumComponents' 0; at least 1 is needed"), std::string::npos);
  EXPECT_TRUE(Log->HasError("Could not successfully read data set attribute array with name 'Zero'"));
}

TEST_F(H5DataReaderTest, FieldDataSelectionAndSkippedMembers)
{
  const std::string longName(300, 'n');
  hid_t group = CreateDataObject(File, "/1", "VTK_POLYDATA");
  WriteArray(group, "POINTS", TetraPoints(0), 3);
  hid_t fieldData = H5Gcreate2(group, "FIELD_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  // The NAME attribute on the group is what the reader compares with its FieldDataName, so this
  // decides whether the whole group is taken.
  Orvex::H5Lite::writeStringAttribute(group, "FIELD_DATA", "NAME", longName);
  WriteArray<int>(fieldData, "Values", { 1, 2, 3 }, 1);
  WriteArray<int>(fieldData, "NULL_ARRAY", { 0 }, 1);
  H5Gclose(fieldData);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  // No FieldDataName has been set yet, so the group is read whatever its NAME is. Only "Values"
  // arrives, as a member called "NULL_ARRAY" is passed over.
  reader->Update();
  vtkFieldData* fd = reader->GetOutput()->GetFieldData();
  ASSERT_EQ(fd->GetNumberOfArrays(), 1);
  EXPECT_STREQ(fd->GetArrayName(0), "Values");

  // A name longer than 255 characters is compared whole.
  reader->SetFieldDataName(longName.c_str());
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 1);
  reader->SetFieldDataName((longName + "x").c_str());
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 0);
  // The first 255 characters of the stored name are a true prefix of it. A comparison that cut
  // names at that length would wrongly accept this one.
  reader->SetFieldDataName(longName.substr(0, 255).c_str());
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 0);
}

// Fixed-length string datasets of several strings, and a variable-length
// one; written with the HDF5 library itself, as other tools do.
void WriteStrings(hid_t loc, const char* name, bool variableLength)
{
  const char* texts[3] = { "alpha", "be", "gamma12" };
  const hsize_t dims[1] = { 3 };
  hid_t space = H5Screate_simple(1, dims, nullptr);
  // The predefined string type cannot be changed, so a copy is needed before its size is set.
  hid_t type = H5Tcopy(H5T_C_S1);
  if (variableLength)
  {
    H5Tset_size(type, H5T_VARIABLE);
    hid_t set = H5Dcreate2(loc, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // For a variable-length type the memory buffer is an array of char pointers, so texts is
    // passed as it stands. The fixed-length branch needs the characters themselves in one block.
    H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, texts);
    H5Dclose(set);
  }
  else
  {
    // 7 bytes each, "gamma12" without a terminator.
    H5Tset_size(type, 7);
    // Three slots of 7 bytes make 21: "alpha" is padded with two zeros, "be" with five, and
    // "gamma12" fills its slot.
    const char packed[21] = { 'a', 'l', 'p', 'h', 'a', 0, 0, 'b', 'e', 0, 0, 0, 0, 0, 'g', 'a', 'm',
      'm', 'a', '1', '2' };
    hid_t set = H5Dcreate2(loc, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, packed);
    H5Dclose(set);
  }
  H5Tclose(type);
  H5Sclose(space);
}

TEST_F(H5DataReaderTest, StringDatasetsBecomeStringValues)
{
  for (const char* path : { "/fixed", "/variable" })
  {
    hid_t group = CreateDataObject(File, path, "VTK_POLYDATA");
    WriteArray(group, "POINTS", TetraPoints(0), 3);
    hid_t fieldData = H5Gcreate2(group, "FIELD_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    WriteStrings(fieldData, "Names", std::string(path) == "/variable");
    // WriteStrings creates just the dataset, so the component count is added by hand.
    Orvex::H5Lite::writeScalarAttribute<int>(fieldData, "Names", "NumComponents", 1);
    H5Gclose(fieldData);
    H5Gclose(group);
  }
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/fixed");
  reader->Update();
  auto* names = vtkStringArray::SafeDownCast(reader->GetOutput()->GetFieldData()->GetAbstractArray("Names"));
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->GetNumberOfValues(), 3);
  EXPECT_EQ(names->GetValue(0), "alpha");
  EXPECT_EQ(names->GetValue(1), "be");
  // This string has no terminating zero, so its end can only come from the 7-byte element size;
  // reading up to a zero would run past the buffer.
  EXPECT_EQ(names->GetValue(2), "gamma12");

  // Variable-length strings are refused: the data set gets no field data.
  reader->SetHDFPath("/variable");
  const std::string printed = UpdateMessages(reader);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 4);
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 0);
  EXPECT_NE(printed.find("variable-length"), std::string::npos) << printed;
}

TEST_F(H5DataReaderTest, WrongOrMissingDataObjectType)
{
  // The type attribute alone is enough for this group, since the reader is expected to reject it
  // before it looks for points.
  hid_t grid = CreateDataObject(File, "/grid", "VTK_UNSTRUCTURED_GRID");
  H5Gclose(grid);
  // A bare group, unlike one from CreateDataObject, carries no VTK_DATA_OBJECT attribute.
  hid_t plain = CreateGroup(File, "/plain");
  H5Gclose(plain);
  Finish();

  auto poly = MakeReader<vtkH5PolyDataReader>("/grid");
  std::string printed = UpdateMessages(poly);
  EXPECT_NE(printed.find("HDF Group /grid is NOT type vtkPolyData. It is VTK_UNSTRUCTURED_GRID"),
    std::string::npos)
    << printed;
  EXPECT_EQ(poly->GetOutput()->GetNumberOfPoints(), 0);

  poly->SetHDFPath("/plain");
  printed = UpdateMessages(poly);
  EXPECT_NE(printed.find("Could not find the 'VTK_DATA_OBJECT' attribute for HDF group /plain. "
                         "This is needed to read the file."),
    std::string::npos)
    << printed;

  poly->SetHDFPath("/missing");
  printed = UpdateMessages(poly);
  EXPECT_NE(printed.find("Error: There is no HDF object /missing in the file."), std::string::npos) << printed;

  auto ugrid = MakeReader<vtkH5UnstructuredGridReader>("/missing");
  printed = UpdateMessages(ugrid);
  // The two readers differ here: for a path that does not exist the grid reader stays silent with
  // status 0, while the poly data reader above reports an error.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(ugrid->GetHDFError(), 0);
}

TEST_F(H5DataReaderTest, GroupWithoutCellsOrValidPoints)
{
  hid_t group = CreateDataObject(File, "/points", "VTK_POLYDATA");
  WriteArray(group, "POINTS", TetraPoints(0), 3);
  H5Gclose(group);
  group = CreateDataObject(File, "/flat", "VTK_POLYDATA");
  // Four values at 2 components are consistent in themselves, so the refusal comes from the rule
  // that points have 3 components.
  WriteArray<float>(group, "POINTS", { 0, 0, 1, 1 }, 2);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/points");
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 4);
  // Points without any cells are a valid result: the reader warns but still delivers the four
  // points.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfCells(), 0);
  EXPECT_TRUE(AnyHolds(Log->Warnings, "No topology read!"));

  reader->SetHDFPath("/flat");
  const std::string printed = UpdateMessages(reader);
  EXPECT_EQ(reader->GetOutput()->GetPoints(), nullptr);
  EXPECT_NE(printed.find("has 2 components; points need 3"), std::string::npos);
  EXPECT_TRUE(AnyHolds(Log->Warnings, "No points read!"));
}

// Points whose dataset declares more values than the file can hold (64 Mi
// doubles in a file of a few KiB, nothing stored) are refused before
// anything is allocated for them.
TEST_F(H5DataReaderTest, PointsDeclaredBeyondTheFileAreNotAllocated)
{
  hid_t group = CreateDataObject(File, "/huge", "VTK_POLYDATA");
  // 3 shifted left by 24 is 50331648 values. At 8 bytes each that is 402653184 bytes, the number
  // expected in the message below.
  const hsize_t dims[1] = { hsize_t(3) << 24 };
  const hsize_t chunk[1] = { 1024 };
  const hid_t space = H5Screate_simple(1, dims, nullptr);
  const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(create, 1, chunk);
  // The dataset is closed without a write. Its chunks are allocated only as they are written, so
  // the file stays small while the declared size is huge.
  H5Dclose(H5Dcreate2(group, "POINTS", H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, create, H5P_DEFAULT));
  H5Pclose(create);
  H5Sclose(space);
  // With a valid component count in place, the declared size is the only thing left to refuse.
  ASSERT_GE(Orvex::H5Lite::writeScalarAttribute<int>(group, "POINTS", "NumComponents", 3), 0);
  H5Gclose(group);
  Finish();

  auto reader = MakeReader<vtkH5PolyDataReader>("/huge");
  const std::string printed = UpdateMessages(reader);
  EXPECT_NE(printed.find("Dataset 'POINTS' declares 402653184 bytes of values, more than its file"),
    std::string::npos)
    << printed;
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 0);
}

// A file that cannot be opened fails the pass with an error naming it (no
// HDF5 error stack printed), the negative HDF5 status kept.
TEST_F(H5DataReaderTest, UnreadableFileFailsWithANegativeErrorAndRestoresErrorPrinting)
{
  // A successful read comes first, so the later zero polygons and negative status must come from
  // the failed pass and not from a reader that never worked.
  WritePolygons<int>({ 3, 0, 1, 2 }, 1);
  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  reader->Update();
  ASSERT_EQ(reader->GetOutput()->GetNumberOfPolys(), 1);
  EXPECT_EQ(reader->GetHDFError(), 0);

  H5E_auto2_t before = nullptr;
  void* beforeData = nullptr;
  // The automatic error printing is HDF5 state shared with other callers. It is saved here to show
  // that the reader puts back both the handler and its data.
  H5Eget_auto2(H5E_DEFAULT, &before, &beforeData);
  const std::string missing = Dir.path("missing.h5");
  reader->SetFileName(missing.c_str());
  int status = -1;
  // Update of the algorithm returns nothing, so the executive is called directly to see whether
  // the pass failed. Status starts at -1, so the 0 checked next has to come from this call.
  EXPECT_EQ(EbsdTest::captureStdout([&] { status = reader->GetExecutive()->Update(); }), "");
  EXPECT_EQ(status, 0);
  EXPECT_LT(reader->GetHDFError(), 0);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPolys(), 0); // the pipeline's fresh output
  ASSERT_FALSE(Log->Errors.empty());
  EXPECT_NE(Log->Errors[0].find("Cannot open " + missing + " as an HDF5 file: nothing read."), std::string::npos)
    << Log->Errors[0];
  H5E_auto2_t after = nullptr;
  void* afterData = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &after, &afterData);
  EXPECT_EQ(after, before);
  EXPECT_EQ(afterData, beforeData);
  // Equal handlers would prove little if both were null; this shows that printing was switched on
  // to begin with.
  EXPECT_NE(after, nullptr);
}

TEST_F(H5DataReaderTest, UnsetFileNameOrPathIsAnError)
{
  WritePolygons<int>({ 3, 0, 1, 2 }, 1);
  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  reader->Update();
  // Clearing the name after a good read makes the reader run again, and the error then comes from
  // the missing name alone.
  reader->SetFileName(nullptr);
  reader->Update();
  EXPECT_TRUE(Log->HasError("No FileName set"));

  // MakeReader also replaces Log, so the check below looks at the grid reader's messages and not
  // at those of the reader above.
  auto grid = MakeReader<vtkH5UnstructuredGridReader>(nullptr);
  grid->Update();
  EXPECT_TRUE(Log->HasError("No HDFPath set"));
}

TEST_F(H5DataReaderTest, FileIsOpenedReadOnly)
{
  WritePolygons<int>({ 3, 0, 1, 2 }, 1);
  // HDF5 refuses to open a file for writing that this process holds open
  // read-only, so the pass succeeds only with a read-only open.
  hid_t held = Orvex::H5Utilities::openFile(Path, true);
  ASSERT_GE(held, 0);
  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  reader->Update();
  EXPECT_EQ(reader->GetHDFError(), 0);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPolys(), 1);
  Orvex::H5Utilities::closeFile(held);
}

TEST_F(H5DataReaderTest, OnlyPieceZeroGetsTheData)
{
  WritePolygons<int>({ 3, 0, 1, 2 }, 1);
  auto reader = MakeReader<vtkH5PolyDataReader>("/1");
  // Asks for piece 1 of 2 without ghost levels. The reader does not split its data, so later
  // pieces stay empty and the points are not duplicated across processes.
  reader->UpdatePiece(1, 2, 0);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 0);
  // The same reader has to run again for piece 0, which receives all four points and not half of
  // them.
  reader->UpdatePiece(0, 2, 0);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 4);
}
} // namespace
