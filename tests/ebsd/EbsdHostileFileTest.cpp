// Both readers on damaged files: random byte edits, cut files, inserted line
// breaks, tabs, huge and negative numbers in the header. Whatever the
// result code, a read must return, stay inside its arrays (the sanitizer
// build checks that) and hold exactly the points its grid describes.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EbsdTestUtils.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
// An intact scan of 4 columns and 3 rows, so twelve data lines follow the header. Damage starts
// from a file that is complete, which lets many edits get past the header and reach the data.
const std::string AngText = "# TEM_PIXperUM 1.0\n# Phase 1\n# MaterialName Nickel\n# Symmetry 43\n"
                            "# LatticeConstants 3.5 3.5 3.5 90 90 90\n# NumberFamilies 1\n"
                            "# hklFamilies 1 1 1 1 8.5 1\n# Categories1 1 1\n# GRID: SqrGrid\n# XSTEP: 0.5\n"
                            "# YSTEP: 0.5\n# NCOLS_ODD: 4\n# NCOLS_EVEN: 4\n# NROWS: 3\n#\n"
                            "0.1 0.2 0.3 0 0 100.5 0.9 1 12 0.5\n0.1 0.2 0.3 0.5 0 100.5 0.9 1 12 0.5\n"
                            "0.1 0.2 0.3 1 0 100.5 0.9 1 12 0.5\n0.1 0.2 0.3 1.5 0 100.5 0.9 1 12 0.5\n"
                            "0.1 0.2 0.3 0 0.5 100.5 0.9 2 12 0.5\n0.1 0.2 0.3 0.5 0.5 100.5 0.9 2 12 0.5\n"
                            "0.1 0.2 0.3 1 0.5 100.5 0.9 2 12 0.5\n0.1 0.2 0.3 1.5 0.5 100.5 0.9 2 12 0.5\n"
                            "0.1 0.2 0.3 0 1 100.5 0.9 1 12 0.5\n0.1 0.2 0.3 0.5 1 100.5 0.9 1 12 0.5\n"
                            "0.1 0.2 0.3 1 1 100.5 0.9 1 12 0.5\n0.1 0.2 0.3 1.5 1 100.5 0.9 1 12 0.5\n";

// The same 4 by 3 grid in the other format. It mixes decimal commas and points, as in XStep and
// YStep, and its second phase line carries extra fields at the end.
const std::string CtfText = "Channel Text File\nPrj\tx.cpr\nXCells\t4\nYCells\t3\nXStep\t0,5\nYStep\t0.5\n"
                            "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t2000\tCoverage\t100\tDevice\t0"
                            "\tKV\t20\tTiltAngle\t70\tTiltAxis\t0\nPhases\t2\n3.5;3.5;3.5\t90;90;90\tNickel\t11\t225\n"
                            "2.9;2.9;4.6\t90;90;120\tTi\t9\t194\ta\tb\tc\n"
                            "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n"
                            "1\t0\t0\t7\t0\t10,5\t20\t30\t0.5\t100\t200\n1\t0.5\t0\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n"
                            "1\t1\t0\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n1\t1.5\t0\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n"
                            "2\t0\t0.5\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n2\t0.5\t0.5\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n"
                            "2\t1\t0.5\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n2\t1.5\t0.5\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n"
                            "1\t0\t1\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n1\t0.5\t1\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n"
                            "1\t1\t1\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n1\t1.5\t1\t7\t0\t10.5\t20\t30\t0.5\t100\t200\n";

// Takes the text by value, so the original stays whole for the next case. Edits build on each
// other: a later one may hit what an earlier one inserted.
std::string damage(std::string text, std::mt19937& rng)
{
  static const std::vector<std::string> pieces = {"\n",        "\t",          "\r",         "#",  ":",  " ",
                                                  "-",         "2147483647",  "-2147483648", "0",  ",",  ";",
                                                  "99999999999", "nan",       "1e40",       "\0", "Phases\t9999999\n",
                                                  "# NROWS 0\n", "# Phase x\n", "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n"};
  const int edits = 1 + static_cast<int>(rng() % 6);
  // The check for empty text is needed because a cut or an erase can remove everything, and rng()
  // % text.size() would then divide by zero.
  for(int e = 0; e < edits && !text.empty(); ++e)
  {
    const size_t pos = rng() % text.size();
    switch(rng() % 5)
    {
    case 0:
      text[pos] = static_cast<char>(rng() % 256);
      break;
    case 1:
      // Removes 1 to 20 bytes; std::string::erase stops at the end of the text when fewer are
      // left.
      text.erase(pos, 1 + rng() % 20);
      break;
    case 2:
      text.insert(pos, pieces[rng() % pieces.size()]);
      break;
    case 3:
      text.resize(pos); // cut
      break;
    default:
      // Up to 2999 copies of one character, enough to exceed the 1023-character line limit of the
      // line reader.
      text.insert(pos, std::string(rng() % 3000, static_cast<char>(" x9\t"[rng() % 4])));
      break;
    }
  }
  return text;
}

template <typename Reader>
void readDamaged(const std::string& original, const std::string& extension, unsigned seed)
{
  EbsdTest::TempDir dir;
  // One generator serves all 200 cases, so a case depends on those before it. To repeat case 57,
  // run the loop from 0 with the same seed.
  std::mt19937 rng(seed);
  for(int i = 0; i < 200; ++i)
  {
    const std::string text = damage(original, rng);
    const std::string path = dir.write("damaged" + extension, text);
    // Both reads get the same file and flags, so only the thread count differs.
    for(int threads : {1, 3})
    {
      Reader r;
      r.setFileName(path);
      r.setNumThreads(threads);
      r.setRotateSlice(i % 2 == 0);
      // Together with the line above, any six cases in a row cover all four settings: 0 sets both
      // flags, 1 neither, 2 only the rotation, 3 only the reordering.
      r.setReorderArray(i % 3 == 0);
      int err = 0;
      EbsdTest::captureStdout([&] { err = r.readFile(); });
      // Codes from 0 upwards, warnings included, leave a filled reader; negative ones must leave
      // it empty.
      if(err >= 0)
      {
        // Each factor is widened before multiplying, so large damaged dimensions are multiplied as
        // size_t.
        const size_t points = static_cast<size_t>(r.getXDimension()) * static_cast<size_t>(r.getYDimension());
        EXPECT_EQ(r.getNumberOfElements(), points) << "case " << i;
        // A point needs at least one byte of text. This catches a header number such as 9999999
        // that is believed although the file is tiny.
        EXPECT_LE(points, text.size()) << "case " << i;
      }
      else
      {
        EXPECT_EQ(r.getNumberOfElements(), 0u) << "case " << i;
      }
    }
  }
}
} // namespace

TEST(EbsdHostileFiles, AngReaderSurvivesDamagedFiles)
{
  // The fixed seed keeps the damage the same from run to run.
  readDamaged<AngReader>(AngText, ".ang", 11);
}

TEST(EbsdHostileFiles, CtfReaderSurvivesDamagedFiles)
{
  readDamaged<CtfReader>(CtfText, ".ctf", 12);
}
