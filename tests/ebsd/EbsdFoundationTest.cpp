// The reader foundation: header entries, identity protocol, string helpers,
// field lists, constants and the array helpers.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdReader.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngPhase.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/TSL/HKLFamily.h"

namespace
{
// Parses text (copied into a 1024-byte buffer) with the entry starting at
// position start; returns the buffer afterwards.
std::string parseInto(EbsdHeaderEntry& entry, const std::string& text, size_t start = 0)
{
  // The zero fill ends the text, since std::copy writes no terminator. It checks no bound either,
  // so a case text has to stay shorter than the 1024 bytes.
  char buffer[1024] = {};
  std::copy(text.begin(), text.end(), buffer);
  entry.parseValue(buffer, start, sizeof(buffer));
  // The conversion stops at the first zero byte, so the caller sees the text with any edits that
  // parseValue made in place.
  return std::string(buffer);
}

// Gives access to getValue and setValue, which the tests reach through the concrete entry type.
// Entry must be the type the object was created as: for another type dynamic_cast yields null, and
// the result is dereferenced unchecked. The reference is good only while the entry behind p lives.
template <typename Entry>
Entry& as(const EbsdHeaderEntry::Pointer& p)
{
  return *dynamic_cast<Entry*>(p.get());
}

struct IntEntryCase
{
  const char* text;
  int expected; // previous value is 7
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntEntryCase. Without it a failure would dump the raw bytes of the struct, pointer included.
void PrintTo(const IntEntryCase& c, std::ostream* os)
{
  *os << "expected " << c.expected;
}

class AngIntEntry : public testing::TestWithParam<IntEntryCase>
{
};

// The entry is given 7 before parsing, so a rejected text shows up as an untouched 7 and can't be
// confused with a value of 0 stored by a failed conversion.
TEST_P(AngIntEntry, ParsesOrKeepsPreviousValue)
{
  EbsdHeaderEntry::Pointer p = AngHeaderEntry<int>::NewEbsdHeaderEntry("NROWS");
  as<AngHeaderEntry<int>>(p).setValue(7);
  parseInto(*p, GetParam().text);
  EXPECT_EQ(as<AngHeaderEntry<int>>(p).getValue(), GetParam().expected) << GetParam().text;
}

// Parsing stops at the first character that can't belong to the number, so "\t12x" gives 12. Texts
// without digits keep the 7, and so does 99999999999: it is beyond the 32-bit limit of 2147483647
// and is refused, not clamped.
INSTANTIATE_TEST_SUITE_P(Cases, AngIntEntry,
                         testing::Values(IntEntryCase{": 10", 10}, IntEntryCase{" 10", 10}, IntEntryCase{" abc", 7},
                                         IntEntryCase{":", 7}, IntEntryCase{"", 7}, IntEntryCase{": -3\n", -3},
                                         IntEntryCase{"\t12x", 12}, IntEntryCase{": 99999999999", 7}));
} // namespace

TEST(EbsdHeaderEntry, AngFloatEntryReadsAfterColon)
{
  EbsdHeaderEntry::Pointer p = AngHeaderEntry<float>::NewEbsdHeaderEntry("XSTEP");
  // Position 5 is the colon right after the five letters of XSTEP, so the entry gets the line as
  // it stands behind its keyword. 0.25 is exact in binary, which allows the plain equality below.
  parseInto(*p, "XSTEP: 0.25\n", 5);
  EXPECT_EQ(as<AngHeaderEntry<float>>(p).getValue(), 0.25f);
  EXPECT_EQ(p->getKey(), "XSTEP");
}

TEST(EbsdHeaderEntry, AngStringEntryKeepsLineEndAndSkipsOnlySpaces)
{
  EbsdHeaderEntry::Pointer p = AngStringHeaderEntry::NewEbsdHeaderEntry("GRID");
  parseInto(*p, ": SqrGrid\n");
  EXPECT_EQ(as<AngStringHeaderEntry>(p).getValue(), "SqrGrid\n");
  // The tab directly follows the colon and stays in the value: blanks are dropped at the front,
  // other white space is not.
  parseInto(*p, ":\tSqrGrid");
  EXPECT_EQ(as<AngStringHeaderEntry>(p).getValue(), "\tSqrGrid");
  parseInto(*p, "   plain value\r\n");
  EXPECT_EQ(as<AngStringHeaderEntry>(p).getValue(), "plain value\r\n");
  // A string entry has no invalid input. With nothing after the colon the earlier "plain value" is
  // replaced by an empty string, where a numeric entry would keep its old value.
  parseInto(*p, ":");
  EXPECT_EQ(as<AngStringHeaderEntry>(p).getValue(), "");
}

TEST(EbsdHeaderEntry, CtfFloatEntryReadsDecimalCommaAndRewritesBuffer)
{
  EbsdHeaderEntry::Pointer p = CtfHeaderEntry<float>::NewEbsdHeaderEntry("XStep");
  // The comma is replaced in the caller's buffer itself, so code that looks at the same line after
  // parseValue sees "0.25".
  EXPECT_EQ(parseInto(*p, "0,25"), "0.25");
  EXPECT_EQ(as<CtfHeaderEntry<float>>(p).getValue(), 0.25f);
  // No number can be read here, so the 0.25 from the parse above has to survive.
  parseInto(*p, "n/a");
  EXPECT_EQ(as<CtfHeaderEntry<float>>(p).getValue(), 0.25f);
}

TEST(EbsdHeaderEntry, CtfIntAndStringEntries)
{
  EbsdHeaderEntry::Pointer i = CtfHeaderEntry<int>::NewEbsdHeaderEntry("XCells");
  parseInto(*i, "120");
  EXPECT_EQ(as<CtfHeaderEntry<int>>(i).getValue(), 120);
  EbsdHeaderEntry::Pointer s = CtfStringHeaderEntry::NewEbsdHeaderEntry("Prj");
  // The start position of 5 has no effect on the result: the expected value still holds the
  // "C:\\da" part at the front. The blank inside the file name doesn't end the value either.
  parseInto(*s, "C:\\data\\scan 1.cpr", 5);
  EXPECT_EQ(as<CtfStringHeaderEntry>(s).getValue(), "C:\\data\\scan 1.cpr");
}

TEST(EbsdHeaderEntry, PrintWritesKeyTwoSpacesValue)
{
  EbsdHeaderEntry::Pointer p = AngHeaderEntry<int>::NewEbsdHeaderEntry("NROWS");
  as<AngHeaderEntry<int>>(p).setValue(5);
  std::ostringstream out;
  p->print(out);
  EXPECT_EQ(out.str(), "NROWS  5\n");
  EbsdHeaderEntry::Pointer f = CtfHeaderEntry<float>::NewEbsdHeaderEntry("XStep");
  as<CtfHeaderEntry<float>>(f).setValue(0.5f);
  std::ostringstream out2;
  f->print(out2);
  EXPECT_EQ(out2.str(), "XStep  0.5\n");
}

TEST(EbsdIdentity, ClassNamesAndTypeChecks)
{
  AngReader reader;
  AngFields angFields;
  // AngReader reports the name of its base and denies being an "AngReader", so these names can't
  // be used to tell one reader from another. AngFields answers with its base name in the same way.
  EXPECT_STREQ(reader.getNameOfClass(), "EbsdReader");
  EXPECT_EQ(reader.IsA("EbsdReader"), 1);
  EXPECT_EQ(reader.IsA("AngReader"), 0);
  EXPECT_STREQ(angFields.getNameOfClass(), "AbstractEbsdFields");
  EXPECT_STREQ(AngPhase::New()->getNameOfClass(), "AngPhase");
  EXPECT_STREQ(HKLFamily::New()->getNameOfClass(), "HKLFamily");
  EXPECT_STREQ(AngHeaderEntry<float>::NewEbsdHeaderEntry("a")->getNameOfClass(), "EbsdHeaderEntry");
  EXPECT_STREQ(AngStringHeaderEntry::NewEbsdHeaderEntry("a")->getNameOfClass(), "EbsdHeaderEntry");
  EXPECT_STREQ(CtfStringHeaderEntry::NewEbsdHeaderEntry("a")->getNameOfClass(), "EbsdHeaderEntry");
  EbsdHeaderEntry::Pointer ctf = CtfHeaderEntry<int>::NewEbsdHeaderEntry("a");
  // The numeric ctf entry differs from the three entries above: it has a name of its own, without
  // the template argument, and still answers 1 for its base class.
  EXPECT_STREQ(ctf->getNameOfClass(), "CtfHeaderEntry");
  EXPECT_EQ(ctf->IsA("EbsdHeaderEntry"), 1);
  EXPECT_EQ(CtfHeaderEntry<float>::IsTypeOf("CtfHeaderEntry"), 1);
  // The check runs from a class up to its bases, never down, so the base is not a
  // "CtfHeaderEntry".
  EXPECT_EQ(EbsdHeaderEntry::IsTypeOf("CtfHeaderEntry"), 0);
  EXPECT_EQ(AngPhase::IsTypeOf("HKLFamily"), 0);
  // A null name is a legal question and is answered with 0.
  EXPECT_EQ(EbsdReader::IsTypeOf(nullptr), 0);
}

TEST(EbsdStringUtils, IndentNumToStringStringToNum)
{
  // Each level is two spaces wide, so level 3 gives six.
  EXPECT_EQ(EbsdStringUtils::indent(3), "      ");
  EXPECT_EQ(EbsdStringUtils::indent(0), "");
  EXPECT_EQ(EbsdStringUtils::numToString(-120), "-120");
  int v = 0;
  // A leading number is enough for success, and the rest of the text is ignored. For the failing
  // texts below only the return value is checked, so nothing is promised here about v afterwards.
  EXPECT_TRUE(EbsdStringUtils::stringToNum(v, "12x"));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(EbsdStringUtils::stringToNum(v, "  \t-4"));
  EXPECT_EQ(v, -4);
  EXPECT_FALSE(EbsdStringUtils::stringToNum(v, "x"));
  EXPECT_FALSE(EbsdStringUtils::stringToNum(v, ""));
}

TEST(EbsdFields, AngColumnNamesInFileOrder)
{
  AngFields fields;
  // Comparing whole vectors pins the number and the order of the names too, so a column that is
  // added or moved has to be entered here as well.
  const std::vector<std::string> expected = {"Phi1",       "Phi",        "Phi2",       "Image Quality",
                                             "Confidence Index", "PhaseData", "X Position", "Y Position",
                                             "SEM Signal", "Fit"};
  EXPECT_EQ(fields.getFieldNames(), expected);
}

TEST(EbsdConstants, AngLowerCompanionsAreLowerCase)
{
  using namespace Ebsd::Ang;
  // A new constant with a Lower companion has to be added by hand, as the loop sees only the pairs
  // listed here.
  const std::pair<const std::string*, const std::string*> pairs[] = {
    {&FileExt, &FileExtLower},
    {&TEMPIXPerUM, &TEMPIXPerUMLower},
    {&XStar, &XStarLower},
    {&YStar, &YStarLower},
    {&ZStar, &ZStarLower},
    {&WorkingDistance, &WorkingDistanceLower},
    {&Phase, &PhaseLower},
    {&MaterialName, &MaterialNameLower},
    {&Formula, &FormulaLower},
    {&Info, &InfoLower},
    {&Symmetry, &SymmetryLower},
    {&LatticeConstants, &LatticeConstantsLower},
    {&NumberFamilies, &NumberFamiliesLower},
    {&HKLFamilies, &HKLFamiliesLower},
    {&Categories, &CategoriesLower},
    {&Grid, &GridLower},
    {&XStep, &XStepLower},
    {&YStep, &YStepLower},
    {&NColsOdd, &NColsOddLower},
    {&NColsEven, &NColsEvenLower},
    {&NRows, &NRowsLower},
    {&Operator, &OperatorLower},
    {&SampleId, &SampleIdLower},
    {&ScanId, &ScanIdLower},
    {&Phi1, &Phi1Lower},
    {&Phi, &PhiLower},
    {&Phi2, &Phi2Lower},
    {&ImageQuality, &ImageQualityLower},
    {&ConfidenceIndex, &ConfidenceIndexLower},
    {&XPosition, &XPositionLower},
    {&YPosition, &YPositionLower},
    {&SEMSignal, &SEMSignalLower},
    {&Fit, &FitLower},
  };
  for(const auto& p : pairs)
  {
    std::string lower = *p.first;
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(*p.second, lower) << *p.first;
  }
  // This one is compared with a literal instead of being derived from a companion in the table.
  EXPECT_EQ(PhaseDataLower, "phase");
  EXPECT_EQ(Ebsd::H5::XPoints, "Max X Points");
  EXPECT_EQ(Ebsd::StackingOrder::UnknownStackingOrder, "Unknown Stacking Order");
}

TEST(EbsdReaderArrays, AllocateRefusesOverflowAndDeallocateNullsPointer)
{
  // Half the range of size_t times four bytes a float doesn't fit into size_t, so the call has to
  // return null and not allocate a wrapped size.
  EXPECT_EQ(EbsdReader::allocateArray<float>(std::numeric_limits<size_t>::max() / 2), nullptr);
  float* p = EbsdReader::allocateArray<float>(4);
  ASSERT_NE(p, nullptr);
  // The pointer is passed by reference, which lets the call reset the caller's variable.
  EbsdReader::deallocateArrayData(p);
  EXPECT_EQ(p, nullptr);
  EbsdReader::deallocateArrayData(p); // a null pointer stays null
  EXPECT_EQ(p, nullptr);
}

// Columns of every size are usable to their last byte and go back through
// both ways of freeing them (under the sanitizers a mismatch of allocation
// and release fails here); large ones start on a large page.
TEST(EbsdReaderArrays, ColumnsOfEverySizeAreWholeAndFreed)
{
  constexpr size_t MiB = size_t(1) << 20;
  // With 4-byte ints, 1048575 and 1048576 elements lie just below and exactly on 4 MiB. 2000000
  // elements are no whole number of 2 MiB pages, and the last size is one int more than 9 MiB.
  for(const size_t n : {size_t(0), size_t(1), 4 * MiB / 4 - 1, 4 * MiB / 4, size_t(2000000), (9 * MiB + 4) / 4})
  {
    SCOPED_TRACE(n);
    int* column = EbsdReader::allocateArray<int>(n);
    // This holds for n = 0 too: an empty column is a real pointer, so null can only mean failure.
    ASSERT_NE(column, nullptr);
    if(n * sizeof(int) >= 4 * MiB)
    {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(column) % (2 * MiB), 0u);
    }
    if(n > 0)
    {
      // The last element is written first. With n = 1 both writes hit the same element and the 1
      // wins, hence the two expected values.
      column[n - 1] = 2;
      column[0] = 1;
      EXPECT_EQ(column[n - 1], n > 1 ? 2 : 1);
    }
    // The parity of n picks the way of freeing. Below 4 MiB, 0 goes one way and 1 and 1048575 the
    // other; from 4 MiB on, 1048576 and 2000000 go one way and 2359297 the other.
    if(n % 2 == 0)
    {
      EbsdReader::deallocateArrayData(column);
    }
    else
    {
      EbsdReader::freeReleasedArray(column);
    }
  }
}
