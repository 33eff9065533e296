/*
 * Exercises the H5Lite wrapper end to end: values are written into the fixture's file, the file is
 * often reopened, and the stored shape, type and contents are then read back and compared. Calls
 * expected to fail run inside captureOutput, so the status, the printed text and the untouched
 * destination can be checked together. Where a file needs a layout these wrappers do not write,
 * helpers create it with the HDF5 C interface first. The last fixture swaps in its own HDF5 error
 * handler to see which operations silence error reporting and put the handler back afterwards.
 */
#include "H5Support/H5Lite.h"

#include "H5TestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

using Orvex::H5Lite;
using OrvexTest::CapturedOutput;
using OrvexTest::captureOutput;
using OrvexTest::H5FileTest;

namespace
{

// The message tests compare the whole captured text, so wording, spacing and the final newline all
// count. Of the two refused types, long is expected to print this advice after the unknown type
// line, while unsigned long prints that line alone.
const std::string k_LongTypeAdvice =
    "You are using 'long int' as a type which is not 32/64 bit safe. Suggest you use one of the H5SupportTypes "
    "defined in <Common/H5SupportTypes.h> such as int or unsigned int.\n";

// Writes a rank-0 (HDF5 scalar) int dataset directly with the C interface.
void writeRankZeroInt(hid_t loc, const char* name, int value)
{
  // H5S_SCALAR gives a dataspace with no extents at all. writeScalarDataset cannot be used for
  // this, because it stores a rank-one dataset with a single element, which the read functions
  // treat differently.
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t dataset = H5Dcreate2(loc, name, H5T_NATIVE_INT32, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(dataset, H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value);
  H5Dclose(dataset);
  H5Sclose(space);
}

// Writes an int attribute of `count` elements directly with the C interface.
void writeIntArrayAttribute(hid_t objId, const char* name, const std::vector<int>& values)
{
  // The element count comes from the vector itself, so {1, 2} makes a rank-one attribute with
  // extent 2.
  const hsize_t dims[1] = {values.size()};
  const hid_t space = H5Screate_simple(1, dims, nullptr);
  const hid_t attr = H5Acreate2(objId, name, H5T_NATIVE_INT32, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attr, H5T_NATIVE_INT32, values.data());
  H5Aclose(attr);
  H5Sclose(space);
}

// Writes variable-length strings (a form this library never writes, as some
// instrument software does) directly with the C interface: a dataset of the
// given strings, scalar when `rank` is 0, with an attribute `attrName` of the
// same shape and strings. A null string is written as HDF5's null pointer.
void writeVariableLengthString(hid_t loc, const char* datasetName, const char* attrName,
                               std::vector<const char*> texts = {"variable"}, int rank = 0,
                               H5T_cset_t cset = H5T_CSET_ASCII)
{
  const hid_t type = H5Tcopy(H5T_C_S1);
  // With H5T_VARIABLE an element in memory is a char pointer rather than the characters, which is
  // why the array of pointers in texts can be passed directly as the write buffer below.
  H5Tset_size(type, H5T_VARIABLE);
  H5Tset_cset(type, cset);
  const hsize_t dims[1] = {texts.size()};
  // With rank 0 the extents in dims are ignored and the single element is taken from texts[0], so
  // texts must not be empty. Any other rank gives a rank-one space with one element for each text.
  const hid_t space = rank == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, dims, nullptr);
  const hid_t dataset = H5Dcreate2(loc, datasetName, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data());
  // The attribute hangs on the dataset just created, so it has to be written before that dataset
  // is closed. It reuses the same type and space, which are therefore released last.
  const hid_t attr = H5Acreate2(dataset, attrName, type, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attr, type, texts.data());
  H5Aclose(attr);
  H5Dclose(dataset);
  H5Sclose(space);
  H5Tclose(type);
}

// ---- the element type table ------------------------------------------------

struct TypeRow
{
  // Label added to the failure message, since the identifiers alone would not tell which element
  // type went wrong.
  const char* typeName;
  hid_t got;
  // A predefined HDF5 type identifier. It is compared as a number with the one returned, so a copy
  // of the type with equal properties would not pass, and nothing needs closing.
  hid_t expected;
};

// Two rows are less obvious than the rest: plain char is expected as a signed 8-bit integer
// whatever signedness the compiler gives it, and bool is expected as an unsigned 8-bit integer.
TEST(H5LiteTypes, KnownElementTypesMapToTheirNativeTypeSilently)
{
  // The table is filled inside the capture so that the lookups run there. Anything they print ends
  // up in out, which must stay empty for these types.
  std::vector<TypeRow> rows;
  const auto out = captureOutput([&] {
    rows = {
        {"float", H5Lite::HDFTypeForPrimitive(float{}), H5T_NATIVE_FLOAT},
        {"double", H5Lite::HDFTypeForPrimitive(double{}), H5T_NATIVE_DOUBLE},
        {"char", H5Lite::HDFTypeForPrimitive(char{}), H5T_NATIVE_INT8},
        {"signed char", H5Lite::HDFTypeForPrimitive(static_cast<signed char>(0)), H5T_NATIVE_INT8},
        {"unsigned char", H5Lite::HDFTypeForPrimitive(static_cast<unsigned char>(0)), H5T_NATIVE_UINT8},
        {"short", H5Lite::HDFTypeForPrimitive(short{}), H5T_NATIVE_INT16},
        {"unsigned short", H5Lite::HDFTypeForPrimitive(static_cast<unsigned short>(0)), H5T_NATIVE_UINT16},
        {"int", H5Lite::HDFTypeForPrimitive(int{}), H5T_NATIVE_INT32},
        {"unsigned int", H5Lite::HDFTypeForPrimitive(0u), H5T_NATIVE_UINT32},
        {"long long", H5Lite::HDFTypeForPrimitive(0LL), H5T_NATIVE_INT64},
        {"unsigned long long", H5Lite::HDFTypeForPrimitive(0ULL), H5T_NATIVE_UINT64},
        {"bool", H5Lite::HDFTypeForPrimitive(true), H5T_NATIVE_UINT8},
    };
  });
  for(const TypeRow& row : rows)
  {
    EXPECT_EQ(row.got, row.expected) << row.typeName;
  }
  EXPECT_EQ(out.out, "");
}

// Holds callables instead of results, because each lookup and each write has to run inside its own
// capture for its printed text to be compared with the expected output.
struct UnknownTypeRow
{
  const char* typeName;
  std::function<hid_t()> lookUp;
  std::function<herr_t(hid_t)> write;
  std::string expectedOutput;
};

class H5LiteUnknownTypes : public H5FileTest
{
protected:
  // Builds one row for each refused type. The arrays are static because the write lambdas use them
  // without capturing them and run after this function has returned; ordinary locals would be gone
  // by then.
  static std::vector<UnknownTypeRow> rows()
  {
    static const long longs[2] = {1, 2};
    static const unsigned long ulongs[2] = {1, 2};
    static const hsize_t dims[1] = {2};
    return {
        {"long", [] { return H5Lite::HDFTypeForPrimitive(0L); },
         [](hid_t loc) { return H5Lite::writePointerDataset(loc, "data", 1, dims, longs); },
         "Error: HDFTypeForPrimitive - Unknown Type: l\n" + k_LongTypeAdvice},
        {"unsigned long", [] { return H5Lite::HDFTypeForPrimitive(0UL); },
         [](hid_t loc) { return H5Lite::writePointerDataset(loc, "data", 1, dims, ulongs); },
         "Error: HDFTypeForPrimitive - Unknown Type: m\n"},
    };
  }
};

TEST_F(H5LiteUnknownTypes, LongAndUnsignedLongAreRefusedWithTheirMessages)
{
  for(const UnknownTypeRow& row : rows())
  {
    SCOPED_TRACE(row.typeName);
    // Both results start at 0, a value the checks reject, so the -1 must come from the call under
    // test.
    hid_t type = 0;
    auto out = captureOutput([&] { type = row.lookUp(); });
    EXPECT_EQ(type, -1);
    EXPECT_EQ(out.out, row.expectedOutput);

    // The write must fail at the type lookup, with the lookup's message as its sole output and
    // nothing from HDF5 on the error stream.
    herr_t status = 0;
    out = captureOutput([&] { status = row.write(m_file); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out.out, row.expectedOutput);
    EXPECT_EQ(out.err, "");
    // Both rows use the name data in the same file, so a dataset left behind by the first row
    // would also disturb the second.
    EXPECT_FALSE(exists("data")) << "no dataset may be created for an unknown type";
  }
}

// ---- typed round trips -----------------------------------------------------

template <typename T>
class H5LiteRoundTrip : public H5FileTest
{
protected:
  // A spread of values that includes both extremes of T.
  static std::vector<T> values(size_t count)
  {
    // The result depends on count alone, so a test can rebuild the expected data later instead of
    // keeping it. The count must be at least 1, since front and back are undefined on an empty
    // vector. For example, a count of 5 gives lowest, 4, 7, 10, max.
    std::vector<T> v(count);
    for(size_t i = 0; i < count; ++i)
    {
      v[i] = static_cast<T>(i * 3 + 1);
    }
    // lowest is used rather than min because for float and double min is the smallest positive
    // normal value, not the most negative one. The ends are set after the loop so that they
    // replace its values.
    v.front() = std::numeric_limits<T>::lowest();
    v.back() = std::numeric_limits<T>::max();
    return v;
  }
  // Picks the HDF5 class that getDatasetInfo should report for T; the character types count as
  // integers here.
  static H5T_class_t expectedClass() { return std::is_floating_point_v<T> ? H5T_FLOAT : H5T_INTEGER; }
};

using ElementTypes = testing::Types<char, signed char, unsigned char, short, unsigned short, int, unsigned int,
                                    long long, unsigned long long, float, double>;
TYPED_TEST_SUITE(H5LiteRoundTrip, ElementTypes);

// Runs once for each element type. All shapes are written before the file is reopened, so the
// reads also show that two datasets in one file do not disturb each other.
TYPED_TEST(H5LiteRoundTrip, RankOneAndRankTwoDatasetsReadBackExactly)
{
  using T = TypeParam;
  const std::vector<std::vector<hsize_t>> shapes = {{5}, {3, 4}};
  for(size_t s = 0; s < shapes.size(); ++s)
  {
    const std::string name = "data" + std::to_string(s);
    const std::vector<hsize_t>& dims = shapes[s];
    // The element count is the product of the extents: {3, 4} gives 12 and {5} gives 5. The size_t
    // start value makes the product accumulate in size_t.
    const size_t count = std::accumulate(dims.begin(), dims.end(), size_t{1}, std::multiplies<>());
    ASSERT_EQ(H5Lite::writePointerDataset(this->m_file, name, static_cast<int>(dims.size()), dims.data(),
                                          this->values(count).data()),
              0);
  }
  this->reopen();
  for(size_t s = 0; s < shapes.size(); ++s)
  {
    const std::string name = "data" + std::to_string(s);
    SCOPED_TRACE(name);
    const std::vector<hsize_t>& dims = shapes[s];
    const size_t count = std::accumulate(dims.begin(), dims.end(), size_t{1}, std::multiplies<>());
    const std::vector<T> expected = this->values(count);

    // Starts with three bogus extents, more than either shape has, so the comparison fails if the
    // call appends to the vector or leaves old entries in it.
    std::vector<hsize_t> gotDims = {99, 99, 99};
    H5T_class_t classType = H5T_NO_CLASS;
    size_t typeSize = 0;
    ASSERT_EQ(H5Lite::getDatasetInfo(this->m_file, name, gotDims, classType, typeSize), 0);
    EXPECT_EQ(gotDims, dims);
    EXPECT_EQ(classType, this->expectedClass());
    EXPECT_EQ(typeSize, sizeof(T));

    // The starting value of -1 is no valid rank, so a call that reported success without storing a
    // result would be noticed.
    int rank = -1;
    EXPECT_EQ(H5Lite::getDatasetNDims(this->m_file, name, rank), 0);
    EXPECT_EQ(rank, static_cast<int>(dims.size()));

    // The returned type identifier belongs to the caller, which has to release it with H5Tclose,
    // unlike the predefined identifiers that HDFTypeForPrimitive returns.
    const hid_t type = H5Lite::getDatasetType(this->m_file, name);
    ASSERT_GE(type, 0);
    // H5Tequal answers positive for equal, zero for different and negative for an error, so the
    // result is compared with zero instead of being used as a truth value.
    EXPECT_GT(H5Tequal(type, H5Lite::HDFTypeForPrimitive(T{})), 0) << "stored type is the native type of T";
    H5Tclose(type);

    std::vector<T> got(count, T{});
    EXPECT_EQ(H5Lite::readPointerDataset(this->m_file, name, got.data()), 0);
    EXPECT_EQ(got, expected);

    // The destination here has exactly the stored number of elements, the largest dataset the
    // bounded form may accept. The next test covers a destination that is one element short.
    std::vector<T> bounded(count, T{});
    EXPECT_EQ(H5Lite::readPointerDataset(this->m_file, name, bounded.data(), bounded.size()), 0);
    EXPECT_EQ(bounded, expected);

    // The vector starts with a single element, so the read has to resize it to 5 or 12 and replace
    // what it held.
    std::vector<T> vec = {T{}};
    EXPECT_EQ(H5Lite::readVectorDataset(this->m_file, name, vec), 0);
    EXPECT_EQ(vec, expected);
  }
}

TYPED_TEST(H5LiteRoundTrip, BoundedReadRefusesADatasetLargerThanTheDestination)
{
  using T = TypeParam;
  const hsize_t dims[2] = {2, 3};
  ASSERT_EQ(H5Lite::writePointerDataset(this->m_file, "data", 2, dims, this->values(6).data()), 0);
  // Five elements against the six stored, the smallest possible shortfall. The fill value 7 makes
  // even a partial read visible, because the whole vector is compared afterwards.
  std::vector<T> small(5, T{7});
  herr_t status = 0;
  const auto out =
      captureOutput([&] { status = H5Lite::readPointerDataset(this->m_file, "data", small.data(), small.size()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'data' holds 6 elements"), std::string::npos) << out.out;
  EXPECT_EQ(small, std::vector<T>(5, T{7})) << "nothing may be read into a destination that is too small";
}

TEST_F(H5FileTest, ReadsConvertBetweenStoredAndMemoryTypes)
{
  // 40000 does not fit in a signed 16-bit integer and -2 needs the sign, so a wrong conversion
  // would show. All three values are exact in float and double, which allows comparison without a
  // tolerance.
  const int stored[3] = {-2, 0, 40000};
  const hsize_t dims[1] = {3};
  ASSERT_EQ(H5Lite::writePointerDataset(m_file, "ints", 1, dims, stored), 0);
  double asDouble[3] = {};
  EXPECT_EQ(H5Lite::readPointerDataset(m_file, "ints", asDouble), 0);
  EXPECT_EQ(asDouble[0], -2.0);
  EXPECT_EQ(asDouble[2], 40000.0);
  std::vector<float> asFloat;
  EXPECT_EQ(H5Lite::readVectorDataset(m_file, "ints", asFloat), 0);
  EXPECT_EQ(asFloat, (std::vector<float>{-2.0F, 0.0F, 40000.0F}));
}

// ---- readPointerDataset's special codes ------------------------------------

TEST_F(H5FileTest, ReadPointerDatasetSpecialCodes)
{
  const int stored[2] = {1, 2};
  const hsize_t dims[1] = {2};
  ASSERT_EQ(H5Lite::writePointerDataset(m_file, "ints", 1, dims, stored), 0);

  // The dataset itself is readable; it is the destination type that is refused. The expected text
  // shows the order: the type lookup prints first, then readPointerDataset adds its own line and
  // returns -10.
  long longs[2] = {};
  herr_t status = 0;
  auto out = captureOutput([&] { status = H5Lite::readPointerDataset(m_file, "ints", longs); });
  EXPECT_EQ(status, -10);
  EXPECT_EQ(out.out, "Error: HDFTypeForPrimitive - Unknown Type: l\n" + k_LongTypeAdvice +
                         "dataType was not supported.\n");

  int ints[2] = {};
  out = captureOutput([&] { status = H5Lite::readPointerDataset(-1, "ints", ints); });
  EXPECT_EQ(status, -2);
  EXPECT_EQ(out.out, "loc_id was Negative: This is not allowed.\n");

  // The cast is needed because a bare nullptr would not let the compiler deduce the element type
  // of the destination.
  out = captureOutput([&] { status = H5Lite::readPointerDataset(m_file, "ints", static_cast<int*>(nullptr)); });
  EXPECT_EQ(status, -3);
  EXPECT_EQ(out.out, "The Pointer to hold the data is NULL. This is NOT allowed.\n");
  EXPECT_EQ(out.err, "") << "the file is not touched";

  // This failure is found by HDF5 itself, so text appears on both streams: the wrapper's line with
  // the failed identifier -1, and HDF5's own error stack.
  out = captureOutput([&] { status = H5Lite::readPointerDataset(m_file, "missing", ints); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, " Error opening Dataset: -1\n");
  EXPECT_NE(out.err, "") << "HDF5 prints its error stack for a missing dataset";
}

// ---- single numbers --------------------------------------------------------

TEST_F(H5FileTest, ScalarDatasetIsARankOneDatasetOfOneElement)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "i", 7), 0);
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "f", 2.5F), 0);
  reopen();

  std::vector<hsize_t> dims;
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  ASSERT_EQ(H5Lite::getDatasetInfo(m_file, "i", dims, classType, typeSize), 0);
  EXPECT_EQ(dims, std::vector<hsize_t>{1});
  EXPECT_EQ(classType, H5T_INTEGER);
  EXPECT_EQ(typeSize, 4U);

  // The same stored int is read into four destination types, which shows that the type of the
  // variable selects the conversion and need not match the stored type.
  int i = 0;
  unsigned int u = 0;
  float f = 0;
  bool b = false;
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "i", i), 0);
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "i", u), 0);
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "i", f), 0);
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "i", b), 0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(u, 7U);
  EXPECT_EQ(f, 7.0F);
  EXPECT_TRUE(b);
  // f still holds 7 from the converted read above, so 2.5 can only come from this read.
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "f", f), 0);
  EXPECT_EQ(f, 2.5F);
}

TEST_F(H5FileTest, ScalarBoolReadOfAnyStoredNumberIsAValidBool)
{
  // A bool may hold only true or false, so the byte 2 must not simply be copied into it. The
  // stored 2 has to arrive as true, and each variable starts with the opposite of its expected
  // result.
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "two", 2), 0);
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "zero", 0), 0);
  bool two = false;
  bool zero = true;
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "two", two), 0);
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "zero", zero), 0);
  EXPECT_TRUE(two);
  EXPECT_FALSE(zero);
}

TEST_F(H5FileTest, ScalarReadOfRankZeroDatasetLeavesTheDestinationUntouched)
{
  // A rank-zero dataset has no extents to take an element count from. Both numeric reads report
  // success yet deliver nothing, so the stored 5 never reaches value and vec keeps its two
  // elements. A caller cannot tell this from the status alone.
  writeRankZeroInt(m_file, "rank0", 5);
  int value = -3;
  EXPECT_EQ(H5Lite::readScalarDataset(m_file, "rank0", value), 0);
  EXPECT_EQ(value, -3);
  std::vector<int> vec = {1, 2};
  EXPECT_EQ(H5Lite::readVectorDataset(m_file, "rank0", vec), 0);
  EXPECT_EQ(vec, (std::vector<int>{1, 2}));
  std::vector<hsize_t> dims = {9};
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  EXPECT_EQ(H5Lite::getDatasetInfo(m_file, "rank0", dims, classType, typeSize), 0);
  EXPECT_TRUE(dims.empty()) << "a scalar number has no extents";
}

TEST_F(H5FileTest, ScalarReadRefusesADatasetOfMoreThanOneElement)
{
  const int stored[3] = {1, 2, 3};
  const hsize_t dims[1] = {3};
  ASSERT_EQ(H5Lite::writePointerDataset(m_file, "three", 1, dims, stored), 0);
  // The guard array sits directly after value, so a read of all three stored ints would spill into
  // guard instead of unrelated memory, and the checks below would see it.
  struct
  {
    int value = 42;
    int guard[3] = {-1, -1, -1};
  } destination;
  herr_t status = 0;
  const auto out = captureOutput([&] { status = H5Lite::readScalarDataset(m_file, "three", destination.value); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'three'"), std::string::npos) << out.out;
  EXPECT_EQ(destination.value, 42);
  EXPECT_EQ(destination.guard[0], -1);
}

TEST_F(H5FileTest, ReadsOfMissingDatasetsFailWithTheirMessages)
{
  int value = 0;
  std::vector<int> vec;
  herr_t status = 0;
  // Each read function has its own wording for the same failure, and the comparisons are exact, so
  // merging these messages would break this test.
  auto out = captureOutput([&] { status = H5Lite::readScalarDataset(m_file, "nope", value); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, "Error opening Dataset.\n");
  out = captureOutput([&] { status = H5Lite::readVectorDataset(m_file, "nope", vec); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, " Error opening Dataset: nope\n");
  std::string text;
  out = captureOutput([&] { status = H5Lite::readStringDataset(m_file, "nope", text); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, "Error Opening Dataset\n");
  std::vector<hsize_t> dims;
  H5T_class_t classType;
  size_t typeSize;
  // The failed rank query resets the 5 to 0. The corresponding attribute query, tested further
  // down, leaves -1 instead, so the two do not signal failure through rank in the same way.
  int rank = 5;
  out = captureOutput([&] {
    EXPECT_EQ(H5Lite::getDatasetInfo(m_file, "nope", dims, classType, typeSize), -1);
    EXPECT_EQ(H5Lite::getDatasetType(m_file, "nope"), -1);
    EXPECT_EQ(H5Lite::getDatasetNDims(m_file, "nope", rank), -1);
  });
  // These three queries report failure through their return value alone; any text from HDF5 goes
  // to the error stream, which is not compared here.
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(rank, 0);
}

// ---- existing names ----------------------------------------------------------

// A dataset made with extents `dims` of `type` whose values were never
// written: chunked, so its storage is a few bytes whatever it declares.
static void declareOnly(hid_t loc, const char* name, hid_t type, std::vector<hsize_t> dims)
{
  const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
  const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
  std::vector<hsize_t> chunk;
  for(hsize_t d : dims)
  {
    // A chunk may not be larger than a fixed extent, so the edge is capped by the extent itself:
    // 67108864 gives a chunk of 16, while 6 gives 6.
    chunk.push_back(std::min<hsize_t>(d, 16));
  }
  H5Pset_chunk(create, static_cast<int>(chunk.size()), chunk.data());
  // The dataset is closed without a write. Chunks in a chunked dataset are by default allocated
  // when data is written, so the declared size costs almost no file space.
  H5Dclose(H5Dcreate2(loc, name, type, space, H5P_DEFAULT, create, H5P_DEFAULT));
  H5Pclose(create);
  H5Sclose(space);
}

// What a dataset declares is bounded by what its file can hold: a list or a
// string whose extents are large but whose storage is small is refused
// before anything is allocated for it; one the file holds is read.
TEST_F(H5FileTest, DeclaredSizesBeyondTheFileAreRefusedBeforeAllocating)
{
  declareOnly(m_file, "list", H5T_NATIVE_FLOAT, {hsize_t(1) << 26}); // 256 MiB of floats
  declareOnly(m_file, "small", H5T_NATIVE_FLOAT, {6});
  const hid_t bigString = H5Tcopy(H5T_C_S1);
  H5Tset_size(bigString, size_t(1) << 20);
  declareOnly(m_file, "text", bigString, {256}); // 256 strings of 1 MiB
  H5Tclose(bigString);
  reopen();

  std::vector<float> values{1.0f};
  CapturedOutput out = captureOutput([&] { EXPECT_LT(H5Lite::readVectorDataset(m_file, "list", values), 0); });
  // 2^26 floats of 4 bytes each make 268435456 bytes. The searched text stops before the file
  // size, which depends on the layout HDF5 chooses.
  EXPECT_NE(out.out.find("Dataset 'list' declares 268435456 bytes of values, more than its file of"),
            std::string::npos)
      << out.out;
  EXPECT_LE(values.size(), 1u) << "nothing allocated for it";
  // The check can also be called by itself and gives the same verdict as the read.
  EXPECT_LT(H5Lite::checkDatasetFitsFile(m_file, "list"), 0);

  std::string text;
  out = captureOutput([&] { EXPECT_LT(H5Lite::readStringDataset(m_file, "text", text), 0); });
  EXPECT_NE(out.out.find("Dataset 'text' declares"), std::string::npos) << out.out;

  // Six floats declare 24 bytes, which the file exceeds, so the read is allowed. Its values were
  // never written and come back as HDF5's default fill value of zero, replacing the single element
  // that values began with.
  out = captureOutput([&] {
    EXPECT_EQ(H5Lite::readVectorDataset(m_file, "small", values), 0);
    EXPECT_EQ(H5Lite::checkDatasetFitsFile(m_file, "small"), 0);
  });
  EXPECT_EQ(values, std::vector<float>(6, 0.0f));
  EXPECT_EQ(out.out, "");
}

TEST_F(H5FileTest, WritingAnExistingDatasetNameFailsAndKeepsTheDataset)
{
  const int first[2] = {1, 2};
  const int second[3] = {7, 8, 9};
  const hsize_t dims2[1] = {2};
  const hsize_t dims3[1] = {3};
  ASSERT_EQ(H5Lite::writePointerDataset(m_file, "nums", 1, dims2, first), 0);
  ASSERT_EQ(H5Lite::writeStringDataset(m_file, "text", "first"), 0);

  // The four attempts differ from the stored data in length, in rank-one scalar form or in kind,
  // so neither a matching name nor a matching type may lead to an overwrite. This is unlike
  // attributes, which are replaced.
  const auto out = captureOutput([&] {
    EXPECT_LT(H5Lite::writePointerDataset(m_file, "nums", 1, dims3, second), 0);
    EXPECT_LT(H5Lite::writeScalarDataset(m_file, "nums", 5), 0);
    EXPECT_LT(H5Lite::writeStringDataset(m_file, "text", "second, longer"), 0);
    EXPECT_LT(H5Lite::writeStringDataset(m_file, "nums", "over a number"), 0);
  });
  EXPECT_NE(out.err, "") << "HDF5 prints its error stack when creation fails";

  reopen();
  std::vector<int> nums;
  EXPECT_EQ(H5Lite::readVectorDataset(m_file, "nums", nums), 0);
  EXPECT_EQ(nums, (std::vector<int>{1, 2}));
  std::string text;
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "text", text), 0);
  EXPECT_EQ(text, "first");
}

// ---- numeric attributes ------------------------------------------------------

TEST_F(H5FileTest, ScalarAttributesOnGroupsAndDatasetsRoundTripAndReplace)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  const hid_t group = H5Gcreate2(m_file, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Gclose(group);
  // Covers a dataset, a group and the root group, since an attribute's owner has to be opened
  // according to its kind.
  for(const char* object : {"d", "g", "/"})
  {
    SCOPED_TRACE(object);
    ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, object, "count", 3), 0);
    ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, object, "count", -12), 0) << "an existing attribute is replaced";
  }
  reopen();
  for(const char* object : {"d", "g", "/"})
  {
    SCOPED_TRACE(object);
    int value = 0;
    EXPECT_EQ(H5Lite::readScalarAttribute(m_file, object, "count", value), 0);
    EXPECT_EQ(value, -12);
    std::vector<hsize_t> dims;
    H5T_class_t classType = H5T_NO_CLASS;
    size_t typeSize = 0;
    // getAttributeInfo also hands out an open type identifier, which the caller must close once
    // the call has succeeded.
    hid_t type = -1;
    ASSERT_EQ(H5Lite::getAttributeInfo(m_file, object, "count", dims, classType, typeSize, type), 0);
    EXPECT_EQ(dims, std::vector<hsize_t>{1});
    EXPECT_EQ(classType, H5T_INTEGER);
    EXPECT_EQ(typeSize, 4U);
    ASSERT_GE(type, 0);
    H5Tclose(type);
    int rank = 0;
    EXPECT_EQ(H5Lite::getAttributeNDims(m_file, object, "count", rank), 0);
    EXPECT_EQ(rank, 1);
    // The list must contain count just once, which proves that the second write replaced the
    // attribute instead of adding another.
    std::vector<std::string> names;
    EXPECT_GE(Orvex::H5Utilities::getAllAttributeNames(m_file, object, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"count"});
  }
}

TEST_F(H5FileTest, ScalarAttributeFailures)
{
  herr_t status = 0;
  auto out = captureOutput([&] { status = H5Lite::writeScalarAttribute(m_file, "missing", "a", 1); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, "Error getting object info.\n");

  // A named datatype is neither a group nor a dataset.
  const hid_t type = H5Tcopy(H5T_NATIVE_INT32);
  // Committing stores the type in the file as an object with its own name. It stays there after
  // the local identifier is closed, so the write below finds the object but cannot open it as an
  // attribute owner.
  H5Tcommit2(m_file, "type", type, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Tclose(type);
  out = captureOutput([&] { status = H5Lite::writeScalarAttribute(m_file, "type", "a", 1); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, "Error opening Object for Attribute operations.\n");

  // The value 5 is carried through both failing reads below, so a change made by either would be
  // seen.
  int value = 5;
  out = captureOutput([&] { status = H5Lite::readScalarAttribute(m_file, "/", "missing", value); });
  EXPECT_LT(status, 0);
  EXPECT_EQ(value, 5);

  // An attribute created on a file identifier belongs to the root group, which is why it is read
  // back through the path /.
  writeIntArrayAttribute(m_file, "pair", {1, 2});
  out = captureOutput([&] { status = H5Lite::readScalarAttribute(m_file, "/", "pair", value); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'pair'"), std::string::npos) << out.out;
  EXPECT_EQ(value, 5) << "an attribute of two elements is not read into one value";

  // As with datasets, an unsupported element type must leave nothing behind, so the probe confirms
  // that no attribute l exists.
  long l = 0;
  out = captureOutput([&] { status = H5Lite::writeScalarAttribute(m_file, "/", "l", l); });
  EXPECT_EQ(status, -1);
  EXPECT_FALSE(Orvex::H5Utilities::probeForAttribute(m_file, "/", "l"));
}

TEST_F(H5FileTest, FindAttribute)
{
  // findAttribute takes the identifier of an open object, not a location and a name. The group
  // stays open while attributes are added by path, and the later lookups through the same
  // identifier must see them: 1 for present, 0 for absent.
  const hid_t group = H5Gcreate2(m_file, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_EQ(H5Lite::findAttribute(group, "a"), 0) << "an object without attributes";
  ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, "g", "b", 1), 0);
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "g", "c", "x"), 0);
  EXPECT_EQ(H5Lite::findAttribute(group, "a"), 0);
  EXPECT_EQ(H5Lite::findAttribute(group, "b"), 1);
  EXPECT_EQ(H5Lite::findAttribute(group, "c"), 1);
  H5Gclose(group);
}

// ---- strings -----------------------------------------------------------------

class H5LiteStrings : public H5FileTest, public testing::WithParamInterface<std::string>
{
};

// Runs for each text in the list below. Reading into a std::string appends to what is there, so a
// caller that reuses a string must clear it first; reading into a buffer starts at its beginning.
TEST_P(H5LiteStrings, DatasetStoresTerminatedStringAndAppendsOnRead)
{
  const std::string& text = GetParam();
  ASSERT_EQ(H5Lite::writeStringDataset(m_file, "s", text), 0);
  reopen();

  std::vector<hsize_t> dims;
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  ASSERT_EQ(H5Lite::getDatasetInfo(m_file, "s", dims, classType, typeSize), 0);
  EXPECT_EQ(classType, H5T_STRING);
  EXPECT_EQ(typeSize, text.size() + 1) << "the stored size counts the terminator";
  // The string's byte size is reported as one extent even though the dataspace is scalar. For abc
  // the type size is 4 and dims is {4}, while getDatasetNDims answers 0, so the rank must not be
  // derived from dims.
  EXPECT_EQ(dims, std::vector<hsize_t>{text.size() + 1});
  int rank = -1;
  EXPECT_EQ(H5Lite::getDatasetNDims(m_file, "s", rank), 0);
  EXPECT_EQ(rank, 0) << "one element of a scalar dataspace";
  const hid_t type = H5Lite::getDatasetType(m_file, "s");
  EXPECT_EQ(H5Tget_strpad(type), H5T_STR_NULLTERM);
  H5Tclose(type);

  std::string empty;
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "s", empty), 0);
  EXPECT_EQ(empty, text);
  std::string appended = "kept:";
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "s", appended), 0);
  EXPECT_EQ(appended, "kept:" + text);

  // The buffer has exactly the stored size, including the terminator; for the empty text that is a
  // single byte.
  std::vector<char> buffer(text.size() + 1, 'X');
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "s", buffer.data(), buffer.size()), 0);
  EXPECT_EQ(std::string(buffer.data()), text);
}

TEST_P(H5LiteStrings, AttributeStoresTerminatedStringAndAppendsOnRead)
{
  const std::string& text = GetParam();
  // The first value takes 15 bytes with its terminator. Replacing it with abc must shrink the
  // stored size to 4, and the 3000-character text must grow it to 3001, so the old type cannot be
  // reused.
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "/", "a", "to be replaced"), 0);
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "/", "a", text), 0);
  reopen();

  std::vector<hsize_t> dims;
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  hid_t type = -1;
  ASSERT_EQ(H5Lite::getAttributeInfo(m_file, "/", "a", dims, classType, typeSize, type), 0);
  EXPECT_EQ(classType, H5T_STRING);
  EXPECT_EQ(typeSize, text.size() + 1);
  EXPECT_EQ(dims, std::vector<hsize_t>{text.size() + 1});
  EXPECT_EQ(H5Tget_strpad(type), H5T_STR_NULLTERM);
  H5Tclose(type);
  int rank = -1;
  EXPECT_EQ(H5Lite::getAttributeNDims(m_file, "/", "a", rank), 0);
  EXPECT_EQ(rank, 0);

  std::string empty;
  EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", "a", empty), 0);
  EXPECT_EQ(empty, text) << "the stored terminator is dropped";
  std::string appended = "kept:";
  EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", "a", appended), 0);
  EXPECT_EQ(appended, "kept:" + text);

  std::vector<char> buffer(text.size() + 1, 'X');
  EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", "a", buffer.data(), buffer.size()), 0);
  EXPECT_EQ(std::string(buffer.data()), text);
}

// googletest accepts only letters, digits and underscores in these names, so the texts themselves
// cannot serve. The names are matched by position and must stay in the order of the values below;
// the remainder keeps the index inside the array.
std::string stringCaseName(const testing::TestParamInfo<std::string>& param)
{
  static const char* const names[] = {"Short", "Empty", "NonAscii", "Long"};
  return names[param.index % 4];
}

// The texts cover an ordinary string, one that consists of the terminator alone, one with a
// non-ASCII character and one of 3000 characters. Sizes are counted in bytes, so a character that
// takes several bytes counts as several.
INSTANTIATE_TEST_SUITE_P(Texts, H5LiteStrings,
                         testing::Values(std::string("abc"), std::string(""), std::string("two words, ümlaut"),
                                         std::string(3000, 'z')),
                         stringCaseName);

TEST_F(H5FileTest, SizedStringForms)
{
  // Dataset: the size is taken unchanged; reading stops at the first zero.
  ASSERT_EQ(H5Lite::writeStringDataset(m_file, "padded", 8, "abc\0\0\0\0"), 0);
  // A null pointer creates the dataset with the given size but writes no data, so reading it gives
  // the fill value, which is an empty string.
  ASSERT_EQ(H5Lite::writeStringDataset(m_file, "unwritten", 6, nullptr), 0);
  std::vector<hsize_t> dims;
  H5T_class_t classType;
  size_t typeSize = 0;
  ASSERT_EQ(H5Lite::getDatasetInfo(m_file, "padded", dims, classType, typeSize), 0);
  EXPECT_EQ(typeSize, 8U);
  std::string text;
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "padded", text), 0);
  EXPECT_EQ(text, "abc");
  text.clear();
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "unwritten", text), 0);
  EXPECT_EQ(text, "") << "an unwritten dataset holds its fill value";

  // Attribute: one terminating zero byte is dropped, other zero bytes are kept.
  const char bytes[4] = {'a', 'b', '\0', '\0'};
  // All four bytes are stored. Reading drops the last zero and keeps the other, so the result is
  // a, b and one zero byte, three characters long. A dataset read of the same bytes would stop
  // after ab.
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "/", "ab", 4, bytes), 0);
  text.clear();
  EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", "ab", text), 0);
  // The length is passed explicitly because constructing the string from the literal alone would
  // stop at the embedded zero.
  EXPECT_EQ(text, std::string("ab\0", 3));

  herr_t status = 0;
  // HDF5 does not accept a string type of size 0, so the call fails before any dataset is created.
  const auto out = captureOutput([&] { status = H5Lite::writeStringDataset(m_file, "zero", 0, "x"); });
  EXPECT_LT(status, 0);
  EXPECT_FALSE(exists("zero")) << "a failed string type creates nothing";
}

TEST_F(H5FileTest, BoundedStringReadsRefuseAStoredSizeLargerThanTheBuffer)
{
  ASSERT_EQ(H5Lite::writeStringDataset(m_file, "s", "abcdef"), 0);
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "/", "a", "abcdef"), 0);
  // Six bytes would hold the letters of abcdef but not its terminator. The stored size is 7, so
  // both reads must refuse and leave each X in place.
  std::vector<char> buffer(6, 'X');
  herr_t status = 0;
  auto out = captureOutput([&] { status = H5Lite::readStringDataset(m_file, "s", buffer.data(), buffer.size()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'s' holds 7 bytes"), std::string::npos) << out.out;
  out = captureOutput([&] { status = H5Lite::readStringAttribute(m_file, "/", "a", buffer.data(), buffer.size()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'a' of '/' holds 7 bytes"), std::string::npos) << out.out;
  EXPECT_EQ(buffer, std::vector<char>(6, 'X'));

  // The unbounded caller-buffer forms read the stored bytes, terminator too.
  std::vector<char> big(16, 'X');
  // Eight bytes are compared: six letters, the terminator, and the first X after it. This shows
  // both that the terminator was copied and that nothing was written past it.
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "s", big.data()), 0);
  EXPECT_EQ(std::memcmp(big.data(), "abcdef\0X", 8), 0);
  big.assign(16, 'X');
  EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", "a", big.data()), 0);
  EXPECT_EQ(std::memcmp(big.data(), "abcdef\0X", 8), 0);
}

// A scalar or one-element variable-length string reads as the same text as
// a fixed-length one, through every string form that can bound it.
TEST_F(H5FileTest, OneVariableLengthStringReadsAsItsText)
{
  // Describes one stored string: the texts and rank decide its shape, and expected is what both
  // the dataset and the attribute must give.
  struct Case
  {
    const char* name;
    std::vector<const char*> texts;
    int rank;
    H5T_cset_t cset;
    std::string expected;
  };
  // The utf8 text contains a character of two bytes, so its length is counted in bytes. An empty
  // string and a null pointer are stored differently but both must read as empty text.
  const Case cases[] = {{"scalar", {"Hexagonal grid"}, 0, H5T_CSET_ASCII, "Hexagonal grid"},
                        {"oneElement", {"5.0"}, 1, H5T_CSET_ASCII, "5.0"},
                        {"utf8", {"Ni \xc3\x9f"}, 0, H5T_CSET_UTF8, "Ni \xc3\x9f"},
                        {"empty", {""}, 0, H5T_CSET_ASCII, ""},
                        {"nullPointer", {nullptr}, 0, H5T_CSET_ASCII, ""}};
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    writeVariableLengthString(m_file, c.name, "a", c.texts, c.rank, c.cset);
    // The prefixes x and y show that variable-length strings are appended just like fixed-length
    // ones.
    std::string text = "x";
    EXPECT_EQ(H5Lite::readStringDataset(m_file, c.name, text), 0);
    EXPECT_EQ(text, "x" + c.expected);
    text = "y";
    EXPECT_EQ(H5Lite::readStringAttribute(m_file, c.name, "a", text), 0);
    EXPECT_EQ(text, "y" + c.expected);

    // Two spare bytes: one for the terminator and one that must stay X. For 5.0 the buffer has 5
    // bytes, filled with three characters, a zero and the untouched X.
    std::vector<char> buffer(c.expected.size() + 2, 'X');
    EXPECT_EQ(H5Lite::readStringDataset(m_file, c.name, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer.back(), 'X');
    buffer.assign(buffer.size(), 'X');
    EXPECT_EQ(H5Lite::readStringAttribute(m_file, c.name, "a", buffer.data(), buffer.size()), 0);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer.back(), 'X');
  }
}

// What cannot be read as one string is refused with nothing written: several
// strings, a buffer too small for the string and its zero byte, and the
// unbounded buffer form, which cannot be checked against the length.
TEST_F(H5FileTest, OtherVariableLengthStringReadsAreRefused)
{
  writeVariableLengthString(m_file, "vl", "vla");
  writeVariableLengthString(m_file, "two", "twoa", {"a", "b"}, 1);
  std::string text = "before";
  herr_t status = 0;
  auto out = captureOutput([&] { status = H5Lite::readStringDataset(m_file, "two", text); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'two' holds variable-length data"), std::string::npos) << out.out;
  out = captureOutput([&] { status = H5Lite::readStringAttribute(m_file, "two", "twoa", text); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'twoa' of 'two' holds variable-length data"), std::string::npos) << out.out;
  // One check covers both refusals above, as each was given the same string.
  EXPECT_EQ(text, "before");

  std::vector<char> buffer(8, 'X'); // "variable" needs 9 bytes
  out = captureOutput([&] { status = H5Lite::readStringDataset(m_file, "vl", buffer.data(), buffer.size()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'vl' holds 9 bytes, more than the destination's 8"), std::string::npos) << out.out;
  out = captureOutput([&] { status = H5Lite::readStringAttribute(m_file, "vl", "vla", buffer.data(), buffer.size()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("holds 9 bytes, more than the destination's 8"), std::string::npos) << out.out;
  // This form receives a bare pointer with no size. A fixed-length string has a size known from
  // its type, but here the length is known only from the data, so the read is refused outright.
  out = captureOutput([&] { status = H5Lite::readStringDataset(m_file, "vl", buffer.data()); });
  EXPECT_LT(status, 0);
  EXPECT_NE(out.out.find("'vl' holds variable-length data"), std::string::npos) << out.out;
  out = captureOutput([&] { status = H5Lite::readStringAttribute(m_file, "vl", "vla", buffer.data()); });
  EXPECT_LT(status, 0);
  // The string is built from the range because the buffer holds no terminator. A single comparison
  // at the end covers all four refused buffer reads.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(8, 'X'));
}

TEST_F(H5FileTest, StringReadOfANumericDatasetGivesItsBytes)
{
  // Four stored bytes are taken as characters and the text ends at the first zero, so h, i, 0, x
  // gives hi and the x is lost.
  const unsigned char stored[4] = {'h', 'i', 0, 'x'};
  const hsize_t dims[1] = {4};
  ASSERT_EQ(H5Lite::writePointerDataset(m_file, "bytes", 1, dims, stored), 0);
  std::string text;
  EXPECT_EQ(H5Lite::readStringDataset(m_file, "bytes", text), 0);
  EXPECT_EQ(text, "hi");
}

TEST_F(H5FileTest, WriteStringAttributesWritesEveryPairAndStopsAtTheFirstFailure)
{
  // An empty map is a success that writes nothing.
  EXPECT_EQ(H5Lite::writeStringAttributes(m_file, "/", {}), 0);
  // A std::map is walked in key order, so the pairs are visited as a, b, c whatever order they are
  // listed in. The empty value for c must be stored as well, not skipped.
  const std::map<std::string, std::string> pairs = {{"b", "2"}, {"a", "1"}, {"c", ""}};
  ASSERT_EQ(H5Lite::writeStringAttributes(m_file, "/", pairs), 0);
  for(const auto& [name, value] : pairs)
  {
    std::string got;
    EXPECT_EQ(H5Lite::readStringAttribute(m_file, "/", name, got), 0);
    EXPECT_EQ(got, value) << name;
  }
  herr_t status = 0;
  captureOutput([&] { status = H5Lite::writeStringAttributes(m_file, "missing", pairs); });
  EXPECT_LT(status, 0);
}

TEST_F(H5FileTest, AttributeInformationFailuresHandNothingOut)
{
  std::vector<hsize_t> dims;
  H5T_class_t classType;
  size_t typeSize;
  // The made-up identifier must be replaced with -1 on failure, so a caller that closes type
  // regardless cannot hit some other open object. It is set again before the second case, where
  // the object itself is missing.
  hid_t type = 12345;
  int rank = 7;
  auto out = captureOutput([&] {
    EXPECT_LT(H5Lite::getAttributeInfo(m_file, "/", "missing", dims, classType, typeSize, type), 0);
    EXPECT_LT(H5Lite::getAttributeNDims(m_file, "/", "missing", rank), 0);
  });
  EXPECT_EQ(type, -1);
  EXPECT_EQ(rank, -1);
  type = 12345;
  out = captureOutput(
      [&] { EXPECT_LT(H5Lite::getAttributeInfo(m_file, "missing", "a", dims, classType, typeSize, type), 0); });
  EXPECT_EQ(type, -1);
}

// ---- identifiers -------------------------------------------------------------

TEST_F(H5FileTest, OpenIdAndCloseIdTakeGroupsAndDatasetsOnly)
{
  H5Gclose(H5Gcreate2(m_file, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);

  const hid_t group = H5Lite::openId(m_file, "g", H5O_TYPE_GROUP);
  ASSERT_GE(group, 0);
  EXPECT_EQ(H5Iget_type(group), H5I_GROUP);
  // closeId relies on the kind passed in rather than on the identifier's own type. A kind other
  // than group or dataset gives -1 and leaves the group open, so it still has to be closed with
  // the right kind; success is 1.
  EXPECT_EQ(H5Lite::closeId(group, H5O_TYPE_NAMED_DATATYPE), -1);
  EXPECT_GT(H5Iis_valid(group), 0) << "kind 2 closes nothing";
  EXPECT_EQ(H5Lite::closeId(group, H5O_TYPE_GROUP), 1);

  const hid_t dataset = H5Lite::openId(m_file, "d", H5O_TYPE_DATASET);
  ASSERT_GE(dataset, 0);
  EXPECT_EQ(H5Iget_type(dataset), H5I_DATASET);
  EXPECT_EQ(H5Lite::closeId(dataset, H5O_TYPE_DATASET), 1);

  EXPECT_EQ(H5Lite::openId(m_file, "g", H5O_TYPE_NAMED_DATATYPE), -1);
  // Captured because opening a dataset as a group, or closing an invalid identifier, may make HDF5
  // print its error stack.
  captureOutput([&] {
    EXPECT_EQ(H5Lite::openId(m_file, "d", H5O_TYPE_GROUP), -1);
    EXPECT_EQ(H5Lite::closeId(-1, H5O_TYPE_GROUP), -1);
  });
}

// ---- automatic error printing ------------------------------------------------

struct HandlerCalls
{
  int count = 0;
};

// Has the signature HDF5 requires for an automatic error handler. It counts the call and prints
// nothing, which also keeps the error stream empty; clientData must point to a live HandlerCalls.
herr_t countingHandler(hid_t /*stack*/, void* clientData)
{
  ++static_cast<HandlerCalls*>(clientData)->count;
  return 0;
}

class H5ErrorPrinting : public H5FileTest
{
protected:
  // The base fixture is set up first, under the original handler. That handler is then saved
  // before the counting one is installed, since installing first would lose it.
  void SetUp() override
  {
    H5FileTest::SetUp();
    H5Eget_auto2(H5E_DEFAULT, &m_originalFunction, &m_originalData);
    H5Eset_auto2(H5E_DEFAULT, countingHandler, &m_calls);
  }
  // The handler setting outlives the test object, so it must be restored before m_calls is
  // destroyed; otherwise a later HDF5 error would write through a dangling pointer. This also
  // turns printing back on after the test that disables it.
  void TearDown() override
  {
    H5Eset_auto2(H5E_DEFAULT, m_originalFunction, m_originalData);
    H5FileTest::TearDown();
  }
  // Compares the function and its data pointer, because restoring one without the other would make
  // the handler count into the wrong place.
  void expectHandlerInPlace()
  {
    H5E_auto2_t function = nullptr;
    void* data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &function, &data);
    EXPECT_EQ(function, &countingHandler);
    EXPECT_EQ(data, &m_calls);
  }

  // HDF5 holds this object's address while the handler is installed, so it has to live as long as
  // the fixture.
  HandlerCalls m_calls;
  H5E_auto2_t m_originalFunction = nullptr;
  void* m_originalData = nullptr;
};

TEST_F(H5ErrorPrinting, SuspendedOperationsRestoreTheHandlerOnFailureAndSuccess)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "d", "s", "text"), 0);
  // Pairs a label for the trace with a call. Successful and failing calls are mixed on purpose, as
  // each way out of a function has to restore the handler.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"readStringAttribute, missing attribute",
       [&] {
         std::string s;
         EXPECT_LT(H5Lite::readStringAttribute(m_file, "d", "none", s), 0);
       }},
      {"readStringAttribute, missing object",
       [&] {
         std::string s;
         EXPECT_LT(H5Lite::readStringAttribute(m_file, "none", "s", s), 0);
       }},
      {"readStringAttribute, present",
       [&] {
         std::string s;
         EXPECT_EQ(H5Lite::readStringAttribute(m_file, "d", "s", s), 0);
       }},
      {"readStringAttribute into a buffer, missing",
       [&] {
         char buffer[8];
         EXPECT_LT(H5Lite::readStringAttribute(m_file, "d", "none", buffer), 0);
         EXPECT_LT(H5Lite::readStringAttribute(m_file, "d", "none", buffer, sizeof buffer), 0);
       }},
      {"openFile, missing", [&] { EXPECT_LT(Orvex::H5Utilities::openFile(pathInTestDir("none.h5"), true), 0); }},
      {"openHDF5Object, missing", [&] { EXPECT_EQ(Orvex::H5Utilities::openHDF5Object(m_file, "none"), -1); }},
      {"createGroup over a dataset", [&] { EXPECT_LT(Orvex::H5Utilities::createGroup(m_file, "d"), 0); }},
      {"probeForAttribute, missing", [&] { EXPECT_FALSE(Orvex::H5Utilities::probeForAttribute(m_file, "d", "x")); }},
      {"probeForAttribute, present", [&] { EXPECT_TRUE(Orvex::H5Utilities::probeForAttribute(m_file, "d", "s")); }},
  };
  for(const auto& [what, call] : calls)
  {
    SCOPED_TRACE(what);
    // Reset for each call so that one failure is not blamed on the calls after it. The handler
    // must not run during the call, yet must be installed again once it returns.
    m_calls.count = 0;
    const auto out = captureOutput(call);
    EXPECT_EQ(m_calls.count, 0) << "error printing must be off during the call";
    EXPECT_EQ(out.err, "");
    expectHandlerInPlace();
  }
}

// The counterpart to the test above: creating a dataset over an existing name and reading a
// missing one do not suspend reporting, so the handler must be called at least once for each.
TEST_F(H5ErrorPrinting, OtherOperationsLetHdf5ReportItsErrors)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  m_calls.count = 0;
  captureOutput([&] { EXPECT_LT(H5Lite::writeScalarDataset(m_file, "d", 2), 0); });
  EXPECT_GT(m_calls.count, 0);
  m_calls.count = 0;
  int value = 0;
  captureOutput([&] { EXPECT_LT(H5Lite::readScalarDataset(m_file, "none", value), 0); });
  EXPECT_GT(m_calls.count, 0);
  expectHandlerInPlace();
}

TEST_F(H5ErrorPrinting, DisableErrorHandlersSwitchesPrintingOffForGood)
{
  H5Lite::disableErrorHandlers();
  // Both variables start non-null, so the null results prove that HDF5 has no handler and no
  // client data left. Unlike the suspending operations, this call restores nothing by itself.
  H5E_auto2_t function = &countingHandler;
  void* data = &m_calls;
  H5Eget_auto2(H5E_DEFAULT, &function, &data);
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(data, nullptr);
}

} // namespace
