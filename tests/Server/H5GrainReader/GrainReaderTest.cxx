// vtkH5GrainReader and vtkH5TiGrainReader (the same behaviour on their two
// grain types) on grain files written by the tests.

#include "Server/H5GrainReader/vtkH5GrainReader.h"
#include "Server/H5TiGrainReader/vtkH5TiGrainReader.h"
#include "tests/Server/H5Vtk/H5VtkTestUtils.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include "H5Support/H5Utilities.h"

#include "vtkCellData.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataSet.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace H5VtkTest;

// Runs one set of tests on both grain readers, with GrainKind supplying what differs between them:
// the kind of geometry in the file and the class of the output blocks. The fixture writes a small
// grain file to Path, makes a reader on it whose messages go to Log, and turns the output blocks
// and integer lists into vectors that compare in one step. Tests that load grains must call
// WriteGrainFile before the reader updates. The primary template has no body, so a further reader
// type does not compile until it has a specialization.
template <typename ReaderT>
struct GrainKind;
template <>
struct GrainKind<vtkH5GrainReader>
{
  static constexpr bool PolyData = false;
  // Compared with GetClassName, so a block of a derived class would fail too.
  static constexpr const char* BlockClass = "vtkUnstructuredGrid";
};
template <>
struct GrainKind<vtkH5TiGrainReader>
{
  static constexpr bool PolyData = true;
  static constexpr const char* BlockClass = "vtkPolyData";
};

template <typename ReaderT>
class GrainReaderTest : public testing::Test
{
protected:
  // Static, so it is already usable in the initializer of Path below.
  static constexpr bool PolyData = GrainKind<ReaderT>::PolyData;

  // Grain 1 touches 4, 7 and 9; grain 4 touches 1; grains 2, 3, 5, 6, 8, 9,
  // 10, 11 and 12 exist; grain 7 only when `withGrain7`. The object index
  // lists "/1" ... "/12".
  void WriteGrainFile(bool withGrain7 = true, bool withIndex = true)
  {
    hid_t file = Orvex::H5Utilities::createFile(Path);
    // A failed ASSERT leaves only this helper; the calling test goes on without a complete file.
    ASSERT_GE(file, 0);
    std::vector<std::string> index;
    for (int id = 1; id <= 12; ++id)
    {
      // The entry is added before the skip, so the index still lists "/7" when grain 7 is left
      // out. Grain 1 names 7 as a neighbour in that case as well.
      index.push_back("/" + std::to_string(id));
      if (id == 7 && !withGrain7)
      {
        continue;
      }
      const std::vector<int> neighbors = id == 1 ? std::vector<int>{ 4, 7, 9 } : std::vector<int>{ 1 };
      WriteGrain(file, id, PolyData, neighbors);
    }
    if (withIndex)
    {
      WriteObjectIndex(file, index);
    }
    // Closed here so that the test's reader opens a finished file.
    Orvex::H5Utilities::closeFile(file);
  }

  vtkSmartPointer<ReaderT> MakeReader()
  {
    auto reader = vtkSmartPointer<ReaderT>::New();
    reader->SetFileName(Path.c_str());
    // Each call replaces Log, so it belongs to the reader made last.
    Log = ObserveMessages(reader);
    return reader;
  }

  void Select(ReaderT* reader, const std::vector<int>& values)
  {
    // The count has to come first, because the reader ignores a value set at an index past it.
    reader->SetNumberOfSelectedNeighbors(static_cast<vtkIdType>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
    {
      reader->SetSelectedNeighborList(static_cast<vtkIdType>(i), values[i]);
    }
  }

  // The grain number of each block (from its cell data) and its name ("" without one).
  std::vector<std::pair<int, std::string>> Blocks(vtkMultiBlockDataSet* output)
  {
    std::vector<std::pair<int, std::string>> blocks;
    for (unsigned int i = 0; i < output->GetNumberOfBlocks(); ++i)
    {
      auto* block = vtkDataSet::SafeDownCast(output->GetBlock(i));
      EXPECT_NE(block, nullptr);
      // EXPECT does not stop the function, so a null block is reported above and then skipped
      // instead of being dereferenced.
      if (block == nullptr)
      {
        continue;
      }
      EXPECT_STREQ(block->GetClassName(), GrainKind<ReaderT>::BlockClass);
      auto* ids = vtkIntArray::SafeDownCast(block->GetCellData()->GetArray("GrainId"));
      // HasMetaData is asked first because GetMetaData creates the missing information object,
      // which would change the output under test.
      const char* name = output->HasMetaData(i) && output->GetMetaData(i)->Has(vtkCompositeDataSet::NAME())
        ? output->GetMetaData(i)->Get(vtkCompositeDataSet::NAME())
        : "";
      blocks.emplace_back(ids != nullptr ? ids->GetValue(0) : 0, name);
    }
    return blocks;
  }

  std::vector<int> Values(vtkIntArray* list)
  {
    return std::vector<int>(list->GetPointer(0), list->GetPointer(0) + list->GetNumberOfValues());
  }

  EbsdTest::TempDir Dir;
  // Members are initialized in the order of their declaration, so Dir has to stay above Path.
  std::string Path = Dir.path(PolyData ? "grains.h5ti" : "grains.h5grain");
  vtkSmartPointer<OrvexVtkTest::MessageCatcher> Log;
};

using Readers = testing::Types<vtkH5GrainReader, vtkH5TiGrainReader>;
// Every TYPED_TEST below runs once per reader type. The fixture is a dependent base there, so its
// members need this->; this->Blocks is the helper, while plain Blocks is the vector type.
TYPED_TEST_SUITE(GrainReaderTest, Readers);

using Blocks = std::vector<std::pair<int, std::string>>;

TYPED_TEST(GrainReaderTest, NewReaderListsTheNeighboursAndLoadsGrainOne)
{
  this->WriteGrainFile();
  auto reader = this->MakeReader();
  EXPECT_EQ(reader->GetGrainId(), 1);
  reader->UpdateInformation();
  EXPECT_EQ(this->Values(reader->GetNeighborList()), (std::vector<int>{ 4, 7, 9 }));
  EXPECT_EQ(reader->GetNumberOfNeighbors(), 3);
  int copy[3] = { 0, 0, 0 };
  // This overload copies into the caller's array and returns the count, so the array needs room
  // for the whole list.
  EXPECT_EQ(reader->GetNeighborList(copy), 3);
  EXPECT_EQ(copy[2], 9);
  EXPECT_STREQ(reader->GetHDFPath(), "/1");

  reader->Update();
  vtkMultiBlockDataSet* output = reader->GetOutput();
  // Neighbours are listed but not loaded unless selected, so grain 1 is alone, in a block without
  // a name.
  EXPECT_EQ(this->Blocks(output), (Blocks{ { 1, "" } }));
  auto* grain = vtkDataSet::SafeDownCast(output->GetBlock(0));
  EXPECT_EQ(grain->GetNumberOfPoints(), 4);
  EXPECT_NE(grain->GetFieldData()->GetArray("Euler_Angles"), nullptr);
  EXPECT_STREQ(grain->GetCellData()->GetScalars()->GetName(), "GrainId");
  EXPECT_EQ(reader->GetHDFError(), 0);
}

TYPED_TEST(GrainReaderTest, SelectedNeighboursComeInTheOrderOfTheList)
{
  this->WriteGrainFile();
  auto reader = this->MakeReader();
  this->Select(reader, { 9, 4, 12 }); // 12 is no neighbour of grain 1
  reader->Update();
  // The reader's neighbour list { 4, 7, 9 } sets the order, not the selection { 9, 4, 12 }. Grain
  // 12 is dropped although the file holds it.
  EXPECT_EQ(this->Blocks(reader->GetOutput()), (Blocks{ { 1, "" }, { 4, "4" }, { 9, "9" } }));
  // Looks at the selection alone: 12 counts although it is no neighbour, and 7 does not although
  // it is one.
  EXPECT_EQ(reader->checkNeighborValueIsSelected(12), 1);
  EXPECT_EQ(reader->checkNeighborValueIsSelected(7), 0);
}

TYPED_TEST(GrainReaderTest, MissingNeighbourIsSkipped)
{
  this->WriteGrainFile(/*withGrain7=*/false);
  auto reader = this->MakeReader();
  this->Select(reader, { 7, 9 });
  EbsdTest::captureStdout([&] { reader->Update(); });
  // No empty block marks the missing grain: 9 moves up to directly after the main grain.
  EXPECT_EQ(this->Blocks(reader->GetOutput()), (Blocks{ { 1, "" }, { 9, "9" } }));
}

TYPED_TEST(GrainReaderTest, AllGrainsFollowTheIndexNameOrder)
{
  this->WriteGrainFile();
  auto reader = this->MakeReader();
  this->Select(reader, { 4 });
  reader->SetLoadAllGrains(true);
  reader->Update();
  // The main grain comes first without a name and again as "/1", giving 13 blocks for 12 grains.
  // The selection of 4 adds no block of its own.
  Blocks expected{ { 1, "" } };
  // Entry names sort as text and sit one below the grain number: "0" is "/1", "1" is "/2", "10" is
  // "/11", "11" is "/12", and only then "2" is "/3".
  for (int id : { 1, 2, 11, 12, 3, 4, 5, 6, 7, 8, 9, 10 }) // index entries "0", "1", "10", "11", "2", ...
  {
    expected.emplace_back(id, "/" + std::to_string(id));
  }
  EXPECT_EQ(this->Blocks(reader->GetOutput()), expected);
}

TYPED_TEST(GrainReaderTest, AllGrainsWithoutAnIndexGiveTheMainGrain)
{
  this->WriteGrainFile(true, /*withIndex=*/false);
  auto reader = this->MakeReader();
  reader->SetLoadAllGrains(true);
  EbsdTest::captureStdout([&] { reader->Update(); });
  EXPECT_EQ(this->Blocks(reader->GetOutput()), (Blocks{ { 1, "" } }));
}

TYPED_TEST(GrainReaderTest, MissingGrainGivesOneEmptyBlockAndKeepsTheList)
{
  this->WriteGrainFile();
  auto reader = this->MakeReader();
  // Fills the list from grain 1 first, so that there is something to keep when grain 40 is not
  // found.
  reader->UpdateInformation();
  reader->SetGrainId(40);
  this->Select(reader, { 4 });
  EbsdTest::captureStdout([&] {
    reader->UpdateInformation();
    reader->Update();
  });
  EXPECT_STREQ(reader->GetHDFPath(), "/40");
  EXPECT_EQ(this->Values(reader->GetNeighborList()), (std::vector<int>{ 4, 7, 9 }));
  vtkMultiBlockDataSet* output = reader->GetOutput();
  // Grain 4 is selected and still in the kept list, yet it is not loaded when the main grain is
  // missing.
  ASSERT_EQ(output->GetNumberOfBlocks(), 1u);
  auto* block = vtkDataSet::SafeDownCast(output->GetBlock(0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetNumberOfPoints(), 0);

  reader->SetGrainId(4);
  reader->UpdateInformation();
  EXPECT_EQ(this->Values(reader->GetNeighborList()), (std::vector<int>{ 1 }));
}

TYPED_TEST(GrainReaderTest, SelectionCountAndIndexRules)
{
  auto reader = this->MakeReader();
  // The -5 shows that the copy leaves the caller's array untouched when there are no neighbours.
  int none[1] = { -5 };
  EXPECT_EQ(reader->GetNeighborList(none), 0);
  EXPECT_EQ(none[0], -5);

  this->Select(reader, { 5, 6 });
  reader->SetNumberOfSelectedNeighbors(4);
  // Growing from 2 to 4 keeps the values already set and fills the new places with 0.
  EXPECT_EQ(this->Values(reader->GetSelectedNeighborList()), (std::vector<int>{ 5, 6, 0, 0 }));

  vtkMTimeType before = reader->GetMTime();
  // Setting the count it already has must not mark the reader modified, which would make the
  // pipeline run again.
  reader->SetNumberOfSelectedNeighbors(4);
  EXPECT_EQ(reader->GetMTime(), before);
  reader->SetSelectedNeighborList(4, 99); // past the count: ignored
  reader->SetSelectedNeighborList(-1, 99);
  EXPECT_EQ(reader->GetMTime(), before);
  EXPECT_EQ(this->Values(reader->GetSelectedNeighborList()), (std::vector<int>{ 5, 6, 0, 0 }));
  reader->SetSelectedNeighborList(1, 6); // same value: still modified
  EXPECT_GT(reader->GetMTime(), before);

  int copy[4] = {};
  EXPECT_EQ(reader->GetSelectedNeighborList(copy), 4);
  EXPECT_EQ(copy[1], 6);
  // A negative count is taken as 0.
  reader->SetNumberOfSelectedNeighbors(-1);
  EXPECT_EQ(reader->GetNumberOfSelectedNeighbors(), 0);
}

TYPED_TEST(GrainReaderTest, OtherPiecesGetEmptyBlocksOfTheSameStructure)
{
  // Grain 7 is left out so that the piece without data must skip it too: 3 blocks, not 4, matching
  // the structure of piece 0.
  this->WriteGrainFile(false);
  auto reader = this->MakeReader();
  this->Select(reader, { 4, 7, 9 });
  reader->UpdatePiece(1, 2, 0);
  vtkMultiBlockDataSet* output = reader->GetOutput();
  ASSERT_EQ(output->GetNumberOfBlocks(), 3u);
  EXPECT_STREQ(output->GetMetaData(1u)->Get(vtkCompositeDataSet::NAME()), "4");
  EXPECT_STREQ(output->GetMetaData(2u)->Get(vtkCompositeDataSet::NAME()), "9");
  for (unsigned int i = 0; i < 3; ++i)
  {
    auto* block = vtkDataSet::SafeDownCast(output->GetBlock(i));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->GetClassName(), GrainKind<TypeParam>::BlockClass);
    EXPECT_EQ(block->GetNumberOfPoints(), 0);
  }
  reader->UpdatePiece(0, 2, 0);
  EXPECT_EQ(this->Blocks(reader->GetOutput()), (Blocks{ { 1, "" }, { 4, "4" }, { 9, "9" } }));
}

TYPED_TEST(GrainReaderTest, UnsetFileNameAndUnreadableFile)
{
  auto reader = this->MakeReader();
  reader->SetFileName(nullptr);
  reader->Update();
  EXPECT_TRUE(this->Log->HasError("No FileName set"));
  EXPECT_EQ(reader->GetNumberOfNeighbors(), 0);

  const std::string missing = this->Dir.path("missing.h5ti");
  reader->SetFileName(missing.c_str());
  // Starts at -1 so that the 0 checked below can only come from the update. The executive is
  // called directly because the reader's own Update returns no status.
  int status = -1;
  const std::string printed = EbsdTest::captureStdout([&] { status = reader->GetExecutive()->Update(); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(this->Log->HasError("Cannot open " + missing + " as an HDF5 file: no grains read."));
  EXPECT_LT(reader->GetHDFError(), 0);
  EXPECT_EQ(reader->GetOutput()->GetNumberOfBlocks(), 0u);
}

TYPED_TEST(GrainReaderTest, FileIsOpenedReadOnly)
{
  this->WriteGrainFile();
  // Held open during the load: HDF5 refuses to open a file for writing while the same process has
  // it open read-only, so a reader asking for write access would load nothing.
  hid_t held = Orvex::H5Utilities::openFile(this->Path, true);
  ASSERT_GE(held, 0);
  auto reader = this->MakeReader();
  reader->Update();
  EXPECT_EQ(reader->GetNumberOfNeighbors(), 3);
  EXPECT_EQ(this->Blocks(reader->GetOutput()), (Blocks{ { 1, "" } }));
  Orvex::H5Utilities::closeFile(held);
}
} // namespace
