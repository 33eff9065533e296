// The orvex tool on the instruments' own files (.cpr/.crc, .h5oina, EDAX
// .h5), each generated from the same scan as the .ctf or .ang it is compared
// with: info, ipf, grains and import give what they give for the text file.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

using Json = nlohmann::ordered_json;

namespace
{
// Pairs a text format with an instrument format. The text format's name doubles as its file
// extension, while the instrument's extension stands apart because edax-h5 is written as .h5.
struct Case
{
  const char* text;   // the text format's --format
  const char* format; // the instrument's --format
  const char* ext;    // its extension
};

// Two instrument formats are compared with the same .ctf text format, so a loop over the cases
// writes the text files of that format twice.
const Case Cases[] = {{"ctf", "cpr", "cpr"}, {"ctf", "h5oina", "h5oina"}, {"ang", "edax-h5", "h5"}};

// A file that cannot be opened gives an empty string, so the exit status of the run that writes it
// has to be checked before two results are compared.
std::string bytesOf(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OrvexInstruments : public TempDirTest
{
protected:
  OrvexTest::ProgramResult run(const std::string& args) { return OrvexTest::runProgram(ORVEX_TOOL, args, m_Dir); }
  // The fixed size (31 x 19, 589 points), phase count and seed make calls for different formats
  // describe the same scan. With --slices the name is only a prefix, and so is the path returned.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::string generate(const std::string& format, const std::string& name, const std::string& extra = "")
  {
    const OrvexTest::ProgramResult r =
        run("generate --format " + format + " --cols 31 --rows 19 --phases 2 --seed 4 " + extra + " " +
            OrvexTest::quoted(path(name)));
    EXPECT_EQ(r.status, 0) << r.err;
    return path(name);
  }
  // A failed run gives a null Json, since parsing output that is not JSON would throw and hide the
  // message in r.err.
  Json info(const std::string& file, const std::string& extra = "")
  {
    const OrvexTest::ProgramResult r = run("info --json " + extra + " " + OrvexTest::quoted(file));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? Json::parse(r.out) : Json();
  }
};

// The column statistics of two summaries: exact, but for the angles an
// Oxford file holds in radians.
void expectSameColumns(const Json& a, const Json& b)
{
  // Columns are looked up by name below, so their order may differ. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  ASSERT_EQ(a["columns"].size(), b["columns"].size());
  for(const auto& item : a["columns"].items())
  {
    SCOPED_TRACE(item.key());
    const Json& x = item.value();
    const Json& y = b["columns"][item.key()];
    EXPECT_EQ(x["count"], y["count"]);
    for(const char* stat : {"min", "max", "mean"})
    {
      // The tolerance covers all columns, not just angles. Single-precision radians near 6.28 lie
      // about 4.8e-7 apart, some 2.7e-5 degrees, so a conversion there and back stays within 1e-4.
      EXPECT_NEAR(x[stat].get<double>(), y[stat].get<double>(), 1e-4) << stat;
    }
  }
}

TEST_F(OrvexInstruments, InfoIpfAndGrainsGiveWhatTheTextFileGives)
{
  for(const Case& c : Cases)
  {
    SCOPED_TRACE(c.format);
    const std::string text = generate(c.text, std::string("scan.") + c.text);
    const std::string other = generate(c.format, std::string("scan.") + c.ext);
    const Json a = info(text);
    const Json b = info(other);
    EXPECT_EQ(b["format"], c.format);
    for(const char* key : {"x_dim", "y_dim", "num_points", "points_read"})
    {
      EXPECT_EQ(a[key], b[key]) << key;
    }
    expectSameColumns(a, b);
    ASSERT_EQ(a["phases"].size(), b["phases"].size());
    for(size_t i = 0; i < a["phases"].size(); ++i)
    {
      // The loop runs over the instrument file's entries: each must equal the text file's, apart
      // from the five names skipped below. An entry that only the text file has is not compared.
      for(const auto& item : b["phases"][i].items())
      {
        if(item.key() != "Info" && item.key() != "Comment" && item.key() != "Internal1" &&
           item.key() != "Internal2" && item.key() != "Categories")
        {
          EXPECT_EQ(a["phases"][i][item.key()], item.value()) << item.key();
        }
      }
    }

    const OrvexTest::ProgramResult ipfText = run("ipf " + OrvexTest::quoted(text) + " " + OrvexTest::quoted(path("a.png")));
    const OrvexTest::ProgramResult ipfOther = run("ipf " + OrvexTest::quoted(other) + " " + OrvexTest::quoted(path("b.png")));
    ASSERT_EQ(ipfText.status, 0) << ipfText.err;
    ASSERT_EQ(ipfOther.status, 0) << ipfOther.err;
    // Comparing whole files covers size, pixels and encoding at once.
    EXPECT_EQ(bytesOf(path("a.png")), bytesOf(path("b.png")));

    const OrvexTest::ProgramResult grainsText = run("grains " + OrvexTest::quoted(text));
    const OrvexTest::ProgramResult grainsOther = run("grains " + OrvexTest::quoted(other));
    ASSERT_EQ(grainsText.status, 0) << grainsText.err;
    ASSERT_EQ(grainsOther.status, 0) << grainsOther.err;
    // The comparison starts at the first newline, which leaves the first line of each output out
    // of it.
    EXPECT_EQ(grainsText.out.substr(grainsText.out.find('\n')), grainsOther.out.substr(grainsOther.out.find('\n')));
  }
}

TEST_F(OrvexInstruments, ImportTakesStacksOfEachFormat)
{
  for(const Case& c : Cases)
  {
    SCOPED_TRACE(c.format);
    generate(c.text, std::string("t") + c.text + "-", "--slices 3");
    generate(c.format, std::string("i") + c.format + "-", "--slices 3");
    const std::string t = std::string("t") + c.text + "-";
    const std::string i = std::string("i") + c.format + "-";
    // Lists the slices in ascending z, each with a leading blank so the list can follow the output
    // path directly: tctf-0.ctf, tctf-1.ctf, tctf-2.ctf.
    auto stack = [&](const std::string& prefix, const std::string& ext) {
      std::string list;
      for(int z = 0; z < 3; ++z)
      {
        list += " " + OrvexTest::quoted(path(prefix + std::to_string(z) + "." + ext));
      }
      return list;
    };
    // Only the text side has --force: the cpr and h5oina cases both write tctf-.h5ebsd, while each
    // instrument output name occurs once.
    const OrvexTest::ProgramResult a =
        run("import --force --output " + OrvexTest::quoted(path(t + ".h5ebsd")) + stack(t, c.text));
    const OrvexTest::ProgramResult b =
        run("import --output " + OrvexTest::quoted(path(i + ".h5ebsd")) + stack(i, c.ext));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    Json va = info(path(t + ".h5ebsd"));
    Json vb = info(path(i + ".h5ebsd"));
    // The two volumes have different paths, so this entry must go before the whole summaries are
    // compared.
    va.erase("file");
    vb.erase("file");
    EXPECT_EQ(va, vb);
  }
  // A stack that mixes formats is refused, and nothing is written.
  const OrvexTest::ProgramResult mixed = run("import --output " + OrvexTest::quoted(path("mixed.h5ebsd")) + " " +
                                             OrvexTest::quoted(path("tctf-0.ctf")) + " " +
                                             OrvexTest::quoted(path("icpr-1.cpr")));
  // Both slices were left in the folder by the cpr case of the loop above.
  EXPECT_NE(mixed.status, 0);
  EXPECT_NE(mixed.err.find("mix"), std::string::npos) << mixed.err;
}

TEST_F(OrvexInstruments, PicksTheScanOfAFileOfSeveral)
{
  const std::string file = generate("edax-h5", "one.h5");
  EXPECT_EQ(info(file)["scan"], "Scan 1");
  EXPECT_EQ(info(file, "--scan 'Scan 1'")["scans"], Json::array({"Scan 1"}));
  const OrvexTest::ProgramResult missing = run("info --scan 'Scan 3' " + OrvexTest::quoted(file));
  // A scan name the file does not hold gives 1, the code for a bad file, not the 2 of a usage
  // error.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Scan 3"), std::string::npos) << missing.err;
  // A .crc cut short: refused, naming the file.
  const std::string cpr = generate("cpr", "short.cpr");
  std::string crc = bytesOf(path("short.crc"));
  // The bytes were read in full before this truncates the file. The temporary stream closes at the
  // end of the statement, so the next run sees exactly the first half.
  std::ofstream(path("short.crc"), std::ios::binary) << crc.substr(0, crc.size() / 2);
  const OrvexTest::ProgramResult cut = run("info " + OrvexTest::quoted(cpr));
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("short.crc"), std::string::npos) << cut.err;
}
} // namespace
