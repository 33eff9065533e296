// The helpers the two scan sources share: origin options, pieces and the
// bounded column copy.

#include "Server/ScanSource/EbsdScanSource.h"

#include <gtest/gtest.h>

#include <array>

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
} // namespace
