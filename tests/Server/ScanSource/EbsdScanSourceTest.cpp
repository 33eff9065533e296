// The helpers the two scan sources share: origin options, pieces, the
// bounded column copy and the in-place phase conversion; and, for both
// sources, the blocks of whole-scan passes (which take the reader's columns
// over) against those of the library reader, across re-executions and
// sub-extent passes (which copy).

#include "Server/ScanSource/EbsdScanSource.h"

#include "Server/AngReader/vtkAngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "tools/orvex/SampleScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(OptionsFromOrigin, FirstSettingThatIsOneDecides)
{
  struct Case
  {
    int ur, ul, ll, lr;
    bool rotate, reorder, align;
  };
  const Case cases[] = {
    { 1, 0, 0, 0, true, false, true },
    { 0, 1, 0, 0, false, true, true },
    { 0, 0, 1, 0, false, false, true },
    { 0, 0, 0, 1, true, true, true },
    { 0, 0, 0, 0, false, false, false },
    { 0, 1, 1, 1, false, true, true },
    { 2, 0, 0, 0, false, false, false },
  };
  for (const Case& c : cases)
  {
    const auto o = EbsdScanSource::OptionsFromOrigin(c.ur, c.ul, c.ll, c.lr);
    EXPECT_EQ(o.RotateSlice, c.rotate) << c.ur << c.ul << c.ll << c.lr;
    EXPECT_EQ(o.ReorderArray, c.reorder) << c.ur << c.ul << c.ll << c.lr;
    EXPECT_EQ(o.AlignEulers, c.align) << c.ur << c.ul << c.ll << c.lr;
  }
}

TEST(PieceExtent, RowsSharedOutWithOneSharedRow)
{
  struct Case
  {
    int rows, piece, pieces;
    std::array<int, 2> expected; // first, last row; {0, -1} for empty
  };
  const Case cases[] = {
    { 7, 0, 1, { 0, 6 } },
    { 7, 0, 3, { 0, 2 } },
    { 7, 1, 3, { 2, 4 } },
    { 7, 2, 3, { 4, 6 } },
    { 2, 0, 3, { 0, -1 } },
    { 2, 2, 3, { 0, 1 } },
    { 1, 0, 3, { 0, 0 } },
    { 1, 1, 3, { 0, -1 } },
    { 7, 3, 3, { 0, -1 } },
    { 7, -1, 3, { 0, -1 } },
  };
  for (const Case& c : cases)
  {
    const int whole[6] = { 0, 4, 0, c.rows - 1, 0, 0 };
    int extent[6];
    EbsdScanSource::PieceExtent(whole, c.piece, c.pieces, extent);
    EXPECT_EQ((std::array<int, 2>{ extent[2], extent[3] }), c.expected)
      << c.rows << " rows, piece " << c.piece << "/" << c.pieces;
    if (c.expected[1] < c.expected[0])
    {
      EXPECT_TRUE(EbsdScanSource::IsEmpty(extent));
    }
  }
}

// The copy takes at most the values the column has: a column shorter than
// the block leaves the rest 0, and a sub-extent takes the matching values.
TEST(CopyColumn, BoundedByTheColumnLength)
{
  const int whole[6] = { 0, 2, 0, 2, 0, 0 };
  const std::vector<int> column = { 1, 2, 3, 4, 5 }; // 5 of 9 values
  auto block = EbsdScanSource::InitImageData(whole, 1.0, 1.0);
  EbsdScanSource::CopyColumn(column.data(), column.size(), whole, block);
  const float* out = static_cast<float*>(block->GetScalarPointer());
  EXPECT_EQ((std::vector<float>(out, out + 9)), (std::vector<float>{ 1, 2, 3, 4, 5, 0, 0, 0, 0 }));

  const int part[6] = { 1, 2, 1, 2, 0, 0 };
  auto sub = EbsdScanSource::InitImageData(part, 1.0, 1.0);
  EbsdScanSource::CopyColumn(column.data(), column.size(), whole, sub);
  const float* s = static_cast<float*>(sub->GetScalarPointer());
  EXPECT_EQ((std::vector<float>(s, s + 4)), (std::vector<float>{ 5, 0, 0, 0 }));

  auto none = EbsdScanSource::InitImageData(whole, 1.0, 1.0);
  EbsdScanSource::CopyColumn(static_cast<const float*>(nullptr), 9, whole, none);
  const float* n = static_cast<float*>(none->GetScalarPointer());
  EXPECT_EQ((std::vector<float>(n, n + 9)), (std::vector<float>(9, 0.0f)));
}
// The phase column becomes floats in its own storage, exactly as a cast.
TEST(FloatsInPlace, ConvertsEveryValueInItsOwnStorage)
{
  const std::vector<int> values = { 0, 1, -1, 2, 16777217, INT_MAX, INT_MIN, 7 };
  int* column = EbsdReader::allocateArray<int>(values.size());
  std::copy(values.begin(), values.end(), column);
  const float* floats = EbsdScanSource::FloatsInPlace(column, values.size());
  EXPECT_EQ(static_cast<const void*>(floats), static_cast<const void*>(column));
  for (size_t i = 0; i < values.size(); ++i)
  {
    EXPECT_EQ(floats[i], static_cast<float>(values[i])) << values[i];
  }
  EbsdReader::freeReleasedArray(column);
}

// What the library reader gives for a scan file, column by column, with the
// options of a scan origin: the values a source's blocks must hold.
template <typename Reader>
std::vector<std::vector<float>> LibraryColumns(
  const std::string& path, const std::vector<std::string>& fields, int upperRight)
{
  Reader reader;
  reader.setFileName(path);
  EbsdScanSource::ApplyOptions(reader, EbsdScanSource::OptionsFromOrigin(upperRight, 0, 0, 0));
  std::vector<std::vector<float>> columns;
  EbsdTest::captureStdout([&] { EXPECT_GE(reader.readFile(), 0); });
  const size_t n = reader.getNumberOfElements();
  for (const std::string& field : fields)
  {
    std::vector<float> column(n);
    void* data = reader.getPointerByName(field);
    EXPECT_NE(data, nullptr) << field;
    for (size_t k = 0; data && k < n; ++k)
    {
      column[k] = reader.getPointerType(field) == Ebsd::Int32 ? static_cast<float>(static_cast<int*>(data)[k])
                                                              : static_cast<float*>(data)[k];
    }
    columns.push_back(column);
  }
  return columns;
}

std::vector<float> BlockValues(vtkMultiBlockDataSet* output, unsigned int b)
{
  vtkImageData* image = vtkImageData::SafeDownCast(output->GetBlock(b));
  vtkDataArray* scalars = image ? image->GetPointData()->GetScalars() : nullptr;
  if (!scalars)
  {
    return {};
  }
  const float* data = static_cast<const float*>(scalars->GetVoidPointer(0));
  return std::vector<float>(data, data + scalars->GetNumberOfTuples());
}

// One source and its file format.
template <typename SourceT, typename ReaderT, Orvex::SampleScan::Format FormatV>
struct ScanSourceKind
{
  using Source = SourceT;
  using Reader = ReaderT;
  static constexpr Orvex::SampleScan::Format Format = FormatV;
};
using AngKind = ScanSourceKind<vtkAngReader, AngReader, Orvex::SampleScan::Format::Ang>;
using CtfKind = ScanSourceKind<vtkCtfReader, CtfReader, Orvex::SampleScan::Format::Ctf>;

template <typename Kind>
class ScanSourceBlocks : public testing::Test
{
protected:
  std::string Write(const EbsdTest::TempDir& dir, int cols, int rows, bool unindexed = false)
  {
    Orvex::SampleScan::Options o;
    o.format = Kind::Format;
    o.cols = cols;
    o.rows = rows;
    o.phases = 2;
    o.seed = 3;
    o.unindexed = unindexed;
    std::string error;
    const std::string path = dir.path(Kind::Format == Orvex::SampleScan::Format::Ang ? "s.ang" : "s.ctf");
    EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
    return path;
  }

  // The reader columns behind the blocks, in block order.
  static std::vector<std::string> Fields()
  {
    if (Kind::Format == Orvex::SampleScan::Format::Ang)
    {
      return { "Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData", "X Position",
        "Y Position" };
    }
    return { "Phi1", "Phi", "Phi2", "MeanAngularDeviation", "PhaseData", "X Position", "Y Position",
      "BandContrast" };
  }
};
using Kinds = testing::Types<AngKind, CtfKind>;
TYPED_TEST_SUITE(ScanSourceBlocks, Kinds);

// A whole-scan pass hands the blocks the reader's columns; a re-executed
// pass (another scan origin) makes new blocks and leaves those of the earlier
// output, still held by a consumer, as they were; a sub-extent pass copies
// its rows out of the columns; and a whole pass after it adopts again. Each
// pass's blocks hold the library reader's values (phase as float).
TYPED_TEST(ScanSourceBlocks, WholePassesAdoptAndEveryOutputKeepsItsValues)
{
  EbsdTest::TempDir dir;
  const int cols = 7;
  const int rows = 5;
  const std::string path = this->Write(dir, cols, rows);
  const std::vector<std::string> fields = this->Fields();
  const auto turned = LibraryColumns<typename TypeParam::Reader>(path, fields, 1);
  const auto asInFile = LibraryColumns<typename TypeParam::Reader>(path, fields, 0);

  auto source = vtkSmartPointer<typename TypeParam::Source>::New();
  source->SetFileName(path.c_str());
  std::vector<vtkSmartPointer<vtkDataArray>> kept;
  EbsdTest::captureStdout([&] { ASSERT_EQ(source->GetExecutive()->Update(), 1); });
  auto* first = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  // The column blocks, then the block of indexed flags.
  ASSERT_EQ(first->GetNumberOfBlocks(), fields.size() + 1);
  for (unsigned int b = 0; b < fields.size(); ++b)
  {
    EXPECT_EQ(BlockValues(first, b), turned[b]) << fields[b];
    kept.push_back(vtkImageData::SafeDownCast(first->GetBlock(b))->GetPointData()->GetScalars());
  }

  for (int round = 0; round < 3; ++round)
  {
    source->SetUpperRight(round % 2 == 0 ? 0 : 1);
    EbsdTest::captureStdout([&] { ASSERT_EQ(source->GetExecutive()->Update(), 1); });
    auto* output = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
    for (unsigned int b = 0; b < fields.size(); ++b)
    {
      EXPECT_EQ(BlockValues(output, b), round % 2 == 0 ? asInFile[b] : turned[b]) << fields[b] << " " << round;
      vtkDataArray* now = vtkImageData::SafeDownCast(output->GetBlock(b))->GetPointData()->GetScalars();
      EXPECT_NE(now->GetVoidPointer(0), kept[b]->GetVoidPointer(0)) << fields[b];
      const float* old = static_cast<const float*>(kept[b]->GetVoidPointer(0));
      EXPECT_EQ(std::vector<float>(old, old + cols * rows), turned[b]) << fields[b] << " kept, " << round;
    }
  }

  // The second of two pieces, rows 2 to 4 of the scan as it is in the file,
  // copied out of the columns; then the whole scan again.
  source->SetUpperRight(0);
  EbsdTest::captureStdout([&] { ASSERT_EQ(source->UpdatePiece(1, 2, 0), 1); });
  auto* sub = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  for (unsigned int b = 0; b < fields.size(); ++b)
  {
    EXPECT_EQ(OrvexVtkTest::ExtentOf(vtkImageData::SafeDownCast(sub->GetBlock(b))),
      (std::array<int, 6>{ 0, cols - 1, 2, 4, 0, 0 }));
    const std::vector<float> expected(asInFile[b].begin() + 2 * cols, asInFile[b].end());
    EXPECT_EQ(BlockValues(sub, b), expected) << fields[b];
  }
  EbsdTest::captureStdout([&] { ASSERT_EQ(source->UpdatePiece(0, 1, 0), 1); });
  auto* again = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  for (unsigned int b = 0; b < fields.size(); ++b)
  {
    EXPECT_EQ(BlockValues(again, b), asInFile[b]) << fields[b];
  }
  source = nullptr; // the kept arrays outlive the source
  for (unsigned int b = 0; b < fields.size(); ++b)
  {
    const float* old = static_cast<const float*>(kept[b]->GetVoidPointer(0));
    EXPECT_EQ(std::vector<float>(old, old + cols * rows), turned[b]) << fields[b];
  }
}

// The indexed flags of the library reader's one-thread read, as a source's
// "Indexed" block must hold them, for the rows and columns of `extent` of
// the scan (cols points a row).
template <typename Reader>
std::vector<unsigned char> LibraryIndexed(const std::string& path, int cols, const std::array<int, 6>& extent)
{
  Reader reader;
  reader.setFileName(path);
  EbsdScanSource::ApplyOptions(reader, EbsdScanSource::OptionsFromOrigin(1, 0, 0, 0));
  EbsdTest::captureStdout([&] { EXPECT_GE(reader.readFile(), 0); });
  const std::vector<unsigned char> all = ScanPhases::IndexedPoints(reader);
  std::vector<unsigned char> flags;
  for (int j = extent[2]; j <= extent[3]; ++j)
  {
    for (int i = extent[0]; i <= extent[1]; ++i)
    {
      flags.push_back(all[static_cast<size_t>(j) * static_cast<size_t>(cols) + static_cast<size_t>(i)]);
    }
  }
  return flags;
}

std::vector<unsigned char> IndexedValues(vtkMultiBlockDataSet* output)
{
  vtkImageData* image = vtkImageData::SafeDownCast(output->GetBlock(output->GetNumberOfBlocks() - 1));
  vtkDataArray* scalars = image ? image->GetPointData()->GetScalars() : nullptr;
  if (!scalars || scalars->GetDataType() != VTK_UNSIGNED_CHAR)
  {
    return {};
  }
  const auto* data = static_cast<const unsigned char*>(scalars->GetVoidPointer(0));
  return std::vector<unsigned char>(data, data + scalars->GetNumberOfTuples());
}

// The data pass parses on the threads of the pass (every core here): a scan
// of several of the parser's batches gives the one-thread library values;
// the "Indexed" block holds the library's flags of the points, for the whole
// scan and for a piece (the rows the reader read alone; both written straight
// into the block) and for an update extent narrower than the rows read (the
// flags copied out).
TYPED_TEST(ScanSourceBlocks, ThreadedPassGivesTheSerialValues)
{
  EbsdTest::TempDir dir;
  const int cols = 400;
  const int rows = 240;
  const std::string path = this->Write(dir, cols, rows, true);
  const std::vector<std::string> fields = this->Fields();
  const auto serial = LibraryColumns<typename TypeParam::Reader>(path, fields, 1);
  auto run = OrvexVtkTest::RunSource<typename TypeParam::Source>(path);
  ASSERT_EQ(run.Data, 1);
  for (unsigned int b = 0; b < fields.size(); ++b)
  {
    EXPECT_EQ(BlockValues(run.Output(), b), serial[b]) << fields[b];
  }
  const std::array<int, 6> whole = { 0, cols - 1, 0, rows - 1, 0, 0 };
  const std::vector<unsigned char> indexed = LibraryIndexed<typename TypeParam::Reader>(path, cols, whole);
  ASSERT_GT(std::count(indexed.begin(), indexed.end(), 0), 0); // both kinds of point
  ASSERT_GT(std::count(indexed.begin(), indexed.end(), 1), 0);
  EXPECT_EQ(IndexedValues(run.Output()), indexed);

  // Piece 1 of 3 holds rows 79 to 159 (sharing a row with each neighbour).
  auto source = vtkSmartPointer<typename TypeParam::Source>::New();
  source->SetFileName(path.c_str());
  EbsdTest::captureStdout([&] { ASSERT_EQ(source->UpdatePiece(1, 3, 0), 1); });
  auto* piece = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  EXPECT_EQ(IndexedValues(piece),
    LibraryIndexed<typename TypeParam::Reader>(path, cols, { 0, cols - 1, 79, 159, 0, 0 }));

  const std::array<int, 6> narrow = { 5, 350, 10, 200, 0, 0 };
  source = vtkSmartPointer<typename TypeParam::Source>::New();
  source->SetFileName(path.c_str());
  EbsdTest::captureStdout([&] { ASSERT_EQ(source->UpdateExtent(narrow.data()), 1); });
  auto* clipped = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  EXPECT_EQ(OrvexVtkTest::ExtentOf(vtkImageData::SafeDownCast(clipped->GetBlock(0))), narrow);
  EXPECT_EQ(IndexedValues(clipped), LibraryIndexed<typename TypeParam::Reader>(path, cols, narrow));
}

// With VTK's timer log on, each pass marks its read (the header in the
// information pass, the file in the data pass) with a start and an end, so
// that a benchmark can tell the read apart from the rest of the open; with
// the log off nothing is recorded.
TYPED_TEST(ScanSourceBlocks, ReadsAreEventsOfTheTimerLog)
{
  EbsdTest::TempDir dir;
  const std::string path = this->Write(dir, 20, 10);
  auto marks = [](const char* event) {
    std::vector<int> kinds;
    for (int i = 0; i < vtkTimerLog::GetNumberOfEvents(); ++i)
    {
      if (std::strcmp(vtkTimerLog::GetEventString(i), event) == 0)
      {
        kinds.push_back(static_cast<int>(vtkTimerLog::GetEventType(i)));
      }
    }
    return kinds;
  };
  const std::vector<int> startAndEnd = { vtkTimerLogEntry::START, vtkTimerLogEntry::END };
  for (const bool logging : { true, false })
  {
    vtkTimerLog::ResetLog();
    vtkTimerLog::SetLogging(logging ? 1 : 0);
    auto run = OrvexVtkTest::RunSource<typename TypeParam::Source>(path);
    vtkTimerLog::LoggingOff();
    ASSERT_EQ(run.Data, 1);
    EXPECT_EQ(marks(EbsdScanSource::ReadHeaderEvent), logging ? startAndEnd : std::vector<int>()) << logging;
    EXPECT_EQ(marks(EbsdScanSource::ReadFileEvent), logging ? startAndEnd : std::vector<int>()) << logging;
  }
  vtkTimerLog::ResetLog();
}

// The threads of a pass: the host's estimate within the CPUs the process may
// use, one thread when the user chose the Sequential backend, and under MPI
// the machine's hardware threads shared among the ranks on it.
TEST(ThreadBudget, FollowsTheHostAndSharesTheMachineAmongRanks)
{
  struct Case
  {
    const char* variable;
    const char* value;
    int most; // PassThreads() is at most this (0: exactly the unbounded count)
  };
  const int hardware = ThreadBudget::HardwareThreads();
  // The host's estimate (VTK_SMP_MAX_THREADS when it is set) within the CPUs allowed.
  const int unbounded = std::min(ThreadBudget::EstimatedThreads(), ThreadBudget::AllowedCpus());
  const Case cases[] = {
    { nullptr, nullptr, 0 },
    { "OMPI_COMM_WORLD_LOCAL_SIZE", "4", std::max(1, hardware / 4) },
    { "MPI_LOCALNRANKS", "3", std::max(1, hardware / 3) },
    { "OMPI_COMM_WORLD_LOCAL_SIZE", "100000", 1 },
    { "OMPI_COMM_WORLD_LOCAL_SIZE", "junk", 0 },
    { "VTK_SMP_BACKEND_IN_USE", "Sequential", 1 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.variable ? c.variable : "(none)");
    if (c.variable)
    {
      setenv(c.variable, c.value, 1);
    }
    const int threads = ThreadBudget::PassThreads();
    if (c.variable)
    {
      unsetenv(c.variable);
    }
    EXPECT_GE(threads, 1);
    if (c.most == 0)
    {
      EXPECT_EQ(threads, unbounded);
    }
    else
    {
      EXPECT_LE(threads, c.most);
      EXPECT_EQ(threads, std::min(unbounded, c.most));
    }
  }
  EXPECT_STREQ(vtkSMPTools::GetBackend(), "Sequential"); // the host's choice is left as it was
}
} // namespace
