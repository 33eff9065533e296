/*
 * Checks how a metric filter turns one data column into a bool mask, and how a volume reader joins
 * several masks into one. The helpers configure a filter, run it and copy its mask into a vector,
 * so that whole masks compare at once. Input, element type and value count have to be set before
 * filter() runs, and the buffer has to outlive that call, since the filter is handed only a raw
 * pointer.
 */
#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/QualityMetricFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
QualityMetricFilter::Pointer makeFilter(const std::string& op, float value, const std::string& field = "Confidence Index")
{
  QualityMetricFilter::Pointer f = QualityMetricFilter::New();
  f->setFieldName(field);
  f->setFieldOperator(op);
  f->setFieldValue(value);
  return f;
}

// A null output gives an empty vector, so a comparison with a non-empty expected mask fails
// instead of crashing.
std::vector<bool> maskOf(const QualityMetricFilter::Pointer& f)
{
  std::vector<bool> values;
  ArdoArray<bool>::Pointer mask = f->getOutput();
  for(size_t i = 0; mask != nullptr && i < mask->GetNumberOfTuples(); ++i)
  {
    values.push_back(mask->GetValue(i));
  }
  return values;
}

// The column is taken by value: the copy gives setInput a writable pointer and lives until the
// mask has been read. filter() is expected to return 0 for an unknown element type too.
template <typename T>
std::vector<bool> run(std::vector<T> data, Ebsd::NumType type, const std::string& op, float value)
{
  QualityMetricFilter::Pointer f = makeFilter(op, value);
  f->setInput(data.data());
  f->setNumValues(data.size());
  f->setDataType(type);
  EXPECT_EQ(f->filter(), 0);
  return maskOf(f);
}

using Mask = std::vector<bool>;
} // namespace

TEST(QualityMetricFilterTest, OperatorsOnFloatColumn)
{
  const std::vector<float> ci = {0.05f, 0.1f, 0.15f, 0.9f};
  struct Case
  {
    const char* op;
    float value;
    Mask expected;
  };
  // The column holds 0.1f itself, so the first three rows show that > and < are strict and that =
  // picks just that element.
  const Case cases[] = {
      {">", 0.1f, {false, false, true, true}},
      {"<", 0.1f, {true, false, false, false}},
      {"=", 0.1f, {false, true, false, false}},
      {">=", 0.1f, {false, false, false, false}}, // unknown operator marks nothing
      {"", 0.1f, {false, false, false, false}},
  };
  for(const Case& c : cases)
  {
    EXPECT_EQ(run(ci, Ebsd::Float, c.op, c.value), c.expected) << c.op;
  }
}

TEST(QualityMetricFilterTest, EveryElementType)
{
  // Large last values catch a column read as the wrong type: 250 taken as signed char is -6, 60000
  // as a 16-bit short is -5536, and the low 32 bits of 1LL << 40 are 0, none of which exceeds 2.5.
  const Mask expected = {false, true, true};
  EXPECT_EQ(run<signed char>({-1, 3, 100}, Ebsd::Int8, ">", 2.5f), expected);
  EXPECT_EQ(run<unsigned char>({1, 3, 250}, Ebsd::UInt8, ">", 2.5f), expected);
  EXPECT_EQ(run<short>({-300, 3, 3000}, Ebsd::Int16, ">", 2.5f), expected);
  EXPECT_EQ(run<unsigned short>({1, 3, 60000}, Ebsd::UInt16, ">", 2.5f), expected);
  EXPECT_EQ(run<int>({-7, 3, 70000}, Ebsd::Int32, ">", 2.5f), expected);
  EXPECT_EQ(run<unsigned int>({0, 3, 4000000000u}, Ebsd::UInt32, ">", 2.5f), expected);
  EXPECT_EQ(run<long long>({-9, 3, 1LL << 40}, Ebsd::Int64, ">", 2.5f), expected);
  EXPECT_EQ(run<unsigned long long>({2, 3, 1ULL << 63}, Ebsd::UInt64, ">", 2.5f), expected);
  EXPECT_EQ(run<float>({2.4f, 2.6f, 1e30f}, Ebsd::Float, ">", 2.5f), expected);
  EXPECT_EQ(run<double>({2.4, 2.6, 1e300}, Ebsd::Double, ">", 2.5f), expected);
}

TEST(QualityMetricFilterTest, DoubleColumnsCompareInDouble)
{
  // 0.1f widened to double is 0.100000001490116...; the double 0.1 is below
  // it, though both round to the same float.
  EXPECT_EQ(run<double>({0.1, 0.2}, Ebsd::Double, "<", 0.1f), (Mask{true, false}));
  EXPECT_EQ(run<float>({0.1f, 0.2f}, Ebsd::Float, "<", 0.1f), (Mask{false, false}));
}

TEST(QualityMetricFilterTest, NaNFailsEveryComparison)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for(const char* op : {"<", ">", "="})
  {
    EXPECT_EQ(run<float>({nan, 1.0f}, Ebsd::Float, op, 1.0f)[0], false) << op;
  }
}

TEST(QualityMetricFilterTest, UnknownTypeOrNullInputGivesAllFalseMask)
{
  std::vector<float> data = {5.0f, 6.0f};
  EXPECT_EQ(run(data, Ebsd::UnknownNumType, ">", 0.0f), (Mask{false, false}));

  QualityMetricFilter::Pointer f = makeFilter(">", 0.0f);
  f->setInput(nullptr);
  f->setDataType(Ebsd::Float);
  // With no data to read, the mask still gets the three elements asked for.
  f->setNumValues(3);
  f->filter();
  EXPECT_EQ(maskOf(f), (Mask{false, false, false}));
}

TEST(QualityMetricFilterTest, MaskIsReusedAndResized)
{
  std::vector<int> data = {1, 5, 9, 2};
  QualityMetricFilter::Pointer f = makeFilter(">", 3.0f);
  f->setInput(data.data());
  f->setDataType(Ebsd::Int32);
  f->setNumValues(4);
  f->filter();
  ArdoArray<bool>::Pointer first = f->getOutput();
  EXPECT_EQ(maskOf(f), (Mask{false, true, true, false}));
  // The second run covers just the first two values and must refill the same array object, so
  // whoever keeps a mask from getOutput() sees it change with the next filter() call.
  f->setNumValues(2);
  f->filter();
  EXPECT_EQ(f->getOutput(), first);
  EXPECT_EQ(maskOf(f), (Mask{false, true}));
  EXPECT_STREQ(f->getNameOfClass(), "QualityMetricFilter");
  EXPECT_EQ(QualityMetricFilter::IsTypeOf("QualityMetricFilter"), 1);
}

TEST(QualityMetricFilterTest, DetermineGoodVoxelsRequiresEveryFilter)
{
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::New();
  std::vector<float> ci = {0.05f, 0.2f, 0.3f, 0.4f};
  std::vector<float> iq = {90.0f, 10.0f, 95.0f, 99.0f};
  std::vector<int> phase = {1, 1, 2, 1};

  // No filters means no mask at all, so a caller has to expect null.
  EXPECT_EQ(reader->determineGoodVoxels({}, {}, 4, {}), nullptr);

  // Filters, column pointers and types match by position. Each filter rejects a different point:
  // 0.05 fails at point 0, 10 at point 1 and phase 2 at point 2, which leaves point 3.
  std::vector<QualityMetricFilter::Pointer> filters = {makeFilter(">", 0.1f), makeFilter(">", 50.0f, "Image Quality"),
                                                       makeFilter("=", 1.0f, "PhaseData")};
  ArdoArray<bool>::Pointer good = reader->determineGoodVoxels(
      filters, {ci.data(), iq.data(), phase.data()}, 4, {Ebsd::Float, Ebsd::Float, Ebsd::Int32});
  ASSERT_NE(good, nullptr);
  ASSERT_GE(good->GetNumberOfTuples(), 4u);
  const Mask expected = {false, false, false, true};
  for(size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(good->GetValue(i), expected[i]) << i;
  }
  // Each filter keeps its own mask.
  EXPECT_EQ(maskOf(filters[0]), (Mask{false, true, true, true}));

  // A filter on an unknown column passes nothing.
  filters.push_back(makeFilter(">", 0.0f, "No Such Column"));
  good = reader->determineGoodVoxels(filters, {ci.data(), iq.data(), phase.data(), nullptr}, 4,
                                     {Ebsd::Float, Ebsd::Float, Ebsd::Int32, Ebsd::UnknownNumType});
  ASSERT_NE(good, nullptr);
  for(size_t i = 0; i < 4; ++i)
  {
    EXPECT_FALSE(good->GetValue(i)) << i;
  }
}
