// Numbers read the same in every LC_NUMERIC locale: a host application (a
// Qt program on a German desktop) may run the readers with a decimal-comma
// locale, and the forms that the direct conversion leaves to the C library
// (exponents, '+' signs, "nan", long ints, glued fields) must not follow it.

#include "ebsd/EbsdValueScanner.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

#include "EbsdTestUtils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using Kind = EbsdValueScanner::Kind;

const char* const CommaLocale = "de_DE.UTF-8";

// Switches LC_NUMERIC to a German locale; generates it under the build
// tree (LOCPATH) when the machine has not got it. False when neither works.
bool useCommaLocale()
{
  if(std::setlocale(LC_NUMERIC, CommaLocale) != nullptr)
  {
    return true;
  }
  // The tests of this program run as separate processes at the same time:
  // each compiles the locale into a folder of its own and renames it into
  // place, so that no process sees a locale another is still writing.
  const std::filesystem::path dir = std::filesystem::path(ORVEX_TEST_TMP) / "locales";
  if(!std::filesystem::exists(dir / CommaLocale))
  {
    const std::filesystem::path staging = dir / ("staging-" + std::to_string(getpid()));
    std::filesystem::create_directories(staging);
    const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (staging / CommaLocale).string() + "' > /dev/null 2>&1";
    const bool made = std::system(command.c_str()) == 0;
    std::error_code ignored;
    if(made)
    {
      std::filesystem::rename(staging / CommaLocale, dir / CommaLocale, ignored);
    }
    std::filesystem::remove_all(staging, ignored);
    if(!std::filesystem::exists(dir / CommaLocale))
    {
      return false;
    }
  }
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_NUMERIC, CommaLocale) != nullptr;
}

class CommaLocaleTest : public testing::Test
{
protected:
  // Runs fn in the "C" locale and in the comma locale.
  template <typename Fn>
  void inBothLocales(Fn&& fn)
  {
    std::setlocale(LC_NUMERIC, "C");
    fn(false);
    ASSERT_TRUE(useCommaLocale()) << "no " << CommaLocale << " locale (package 'locales', localedef)";
    ASSERT_EQ(std::strcmp(std::localeconv()->decimal_point, ","), 0);
    fn(true);
    std::setlocale(LC_NUMERIC, "C");
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

std::vector<uint32_t> bitsOf(const float* data, size_t n)
{
  std::vector<uint32_t> bits(n);
  if(data != nullptr)
  {
    std::memcpy(bits.data(), data, n * sizeof(float));
  }
  return bits;
}
} // namespace

// Each field form the fast path hands to the C library, alone and followed
// by a plain field, scanned as one float or int.
TEST_F(CommaLocaleTest, FallbackFieldsScanAsInTheCLocale)
{
  const char* const fields[] = {"1.5e-3 2", "+2.25 2", "-0.5E+1 2", "1,5 2", "nan 2", "0x1.8p1 2", "1e 2",
                                "12345678901 2", "+7 2", "3.25x 2"};
  for(const char* text : fields)
  {
    for(Kind kind : {Kind::Float, Kind::Int})
    {
      std::vector<std::vector<uint32_t>> results;
      inBothLocales([&](bool) {
        const Kind kinds[2] = {kind, Kind::Float};
        EbsdValueScanner::Value values[2] = {};
        const int n = EbsdValueScanner::scan(text, text + std::strlen(text), kinds, 2, values);
        results.push_back({static_cast<uint32_t>(n), static_cast<uint32_t>(values[0].i),
                           static_cast<uint32_t>(values[1].i)});
      });
      ASSERT_EQ(results.size(), 2u);
      EXPECT_EQ(results[0], results[1]) << "'" << text << "' as " << (kind == Kind::Float ? "float" : "int");
    }
  }
}

// Whole files, with their header values and data lines in forms of both
// paths, on one thread and on four.
TEST_F(CommaLocaleTest, ScansReadTheSameInEveryLocale)
{
  EbsdTest::TempDir dir;
  const std::string ang = dir.write("scan.ang", "# TEM_PIXperUM 1.5\n# x-star 0.25\n# WorkingDistance 1.5e1\n"
                                                "# XSTEP: 0.5\n# YSTEP: 2.5e-1\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n"
                                                "# NROWS: 2\n# GRID: SqrGrid\n"
                                                "1.5e-3 +0.25 2.5 1,5 0.9 1 2 1 0 0\n"
                                                "0.5 -1.25E+1 nan 3 0.5 1.5 2 1 0 0\n"
                                                "+1.5 0.5 0.75 4 0.25 0 2.5e0 1 0 0\n"
                                                "1.25 0.5 0.75 4 0.25 0 1 1 0 0\n");
  const std::string ctf = dir.write("scan.ctf", "Channel Text File\nPrj\tx\nXCells\t2\nYCells\t2\nXStep\t0.5\n"
                                                "YStep\t2.5e-1\nAcqE1\t1,5\nPhases\t1\n"
                                                "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225\n"
                                                "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n"
                                                "1\t0\t0\t8\t0\t1.5e1\t+20\t30,5\t0.5\t100\t200\n"
                                                "1\t0,5\t0\t8\t0\t10\t2E1\t30\t0.5\t100\t200\n"
                                                "1\t0\t0.5\t8\t0\t+1e1\t20\t3e1\t5e-1\t100\t200\n"
                                                "1\t0.5\t0.5\t8\t0\t10\t20\t30\t0.5\t100\t200\n");
  for(int threads : {1, 4})
  {
    std::vector<std::vector<uint32_t>> angColumns;
    std::vector<float> angHeader;
    std::vector<std::vector<uint32_t>> ctfColumns;
    std::vector<float> ctfHeader;
    inBothLocales([&](bool) {
      AngReader a;
      a.setFileName(ang);
      a.setNumThreads(threads);
      EbsdTest::captureStdout([&] { EXPECT_GE(a.readFile(), 0); });
      for(const char* column : {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "X Position",
                                "Y Position", "SEM Signal", "Fit"})
      {
        angColumns.push_back(bitsOf(static_cast<float*>(a.getPointerByName(column)), 4));
      }
      angHeader.insert(angHeader.end(), {a.getTEMpixPerum(), a.getXStar(), a.getWorkingDistance(), a.getYStep()});

      CtfReader c;
      c.setFileName(ctf);
      c.setNumThreads(threads);
      EbsdTest::captureStdout([&] { EXPECT_GE(c.readFile(), 0); });
      for(const char* column : {"X Position", "Y Position", "Phi1", "Phi", "Phi2", "MeanAngularDeviation"})
      {
        ctfColumns.push_back(bitsOf(static_cast<float*>(c.getPointerByName(column)), 4));
      }
      ctfHeader.insert(ctfHeader.end(), {c.getYStep(), c.getAcqE1()});
    });
    const size_t angHalf = angColumns.size() / 2;
    for(size_t k = 0; k < angHalf; ++k)
    {
      EXPECT_EQ(angColumns[k], angColumns[angHalf + k]) << ".ang column " << k << ", " << threads << " threads";
    }
    EXPECT_EQ(std::vector<float>(angHeader.begin(), angHeader.begin() + 4),
              std::vector<float>(angHeader.begin() + 4, angHeader.end()));
    EXPECT_EQ(angHeader[3], 0.25f);
    const size_t ctfHalf = ctfColumns.size() / 2;
    for(size_t k = 0; k < ctfHalf; ++k)
    {
      EXPECT_EQ(ctfColumns[k], ctfColumns[ctfHalf + k]) << ".ctf column " << k << ", " << threads << " threads";
    }
    EXPECT_EQ(std::vector<float>(ctfHeader.begin(), ctfHeader.begin() + 2),
              std::vector<float>(ctfHeader.begin() + 2, ctfHeader.end()));
    EXPECT_EQ(ctfHeader[1], 1.5f);
  }
}
