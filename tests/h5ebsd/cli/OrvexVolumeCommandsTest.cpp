// orvex import, orvex info VOLUME.h5ebsd and orvex volume, run as programs on
// scans made by orvex generate; the counts are checked against the
// generator's own values.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ebsd/H5EbsdVolumeReader.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tools/orvex/SampleScan.h"

using Json = nlohmann::ordered_json;
namespace SampleScan = Orvex::SampleScan;

namespace
{
using Result = OrvexTest::ProgramResult;

struct FormatCase
{
  const char* ext;
  SampleScan::Format format;
  const char* manufacturer;
};
const FormatCase k_Formats[] = {{"ang", SampleScan::Format::Ang, "TSL"}, {"ctf", SampleScan::Format::Ctf, "HKL"}};
} // namespace

class OrvexVolumeCommands : public TempDirTest
{
protected:
  // Both run in the test's folder, so that relative names land there.
  Result run(const std::string& args) { return OrvexTest::runProgram(ORVEX_TOOL, args, m_Dir, m_Dir); }
  // A shell script, its output as run's.
  Result runShell(const std::string& script) { return OrvexTest::runShell(script, m_Dir, m_Dir); }
  Json json(const Result& r)
  {
    Json j = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }
  SampleScan::Options options(SampleScan::Format format, int seed)
  {
    SampleScan::Options o;
    o.format = format;
    o.cols = 12;
    o.rows = 9;
    o.phases = 2;
    o.seed = static_cast<uint64_t>(seed);
    return o;
  }
  // orvex generate for slice n of a stack named prefix + n (width 2).
  void generate(const FormatCase& f, int n)
  {
    char name[64];
    std::snprintf(name, sizeof(name), "scan_%02d.%s", n, f.ext);
    const Result r = run(std::string("generate --format ") + f.ext + " --cols 12 --rows 9 --phases 2 --seed " +
                         std::to_string(n) + " " + name);
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

// The threads that parse the scans change nothing in the volume: every
// dataset and attribute is the same as with one thread (h5diff), and so
// are the messages.
TEST_F(OrvexVolumeCommands, ImportWithThreadsWritesTheSerialVolume)
{
  for(const FormatCase& f : k_Formats)
  {
    const std::string ext = f.ext;
    Result r = run("generate --format " + ext + " --cols 300 --rows 250 --phases 2 scan_big." + ext);
    ASSERT_EQ(r.status, 0) << r.err;
    generate(f, 1);
    const std::string scans = " scan_big." + ext + " scan_01." + ext;
    const Result serial = run("import --threads 1 --output one_" + ext + ".h5ebsd" + scans);
    ASSERT_EQ(serial.status, 0) << serial.err;
    for(const char* threads : {"--threads 4", ""})
    {
      SCOPED_TRACE(threads);
      const std::string out = std::string("many_") + ext + ".h5ebsd";
      const Result threaded = run(std::string("import --force ") + threads + " --output " + out + scans);
      ASSERT_EQ(threaded.status, 0) << threaded.err;
      EXPECT_EQ(threaded.err, serial.err);
      const std::string diff = "cd '" + m_Dir + "' && h5diff one_" + ext + ".h5ebsd " + out + " >/dev/null";
      EXPECT_EQ(std::system(diff.c_str()), 0) << diff;
    }
  }
}

TEST_F(OrvexVolumeCommands, ImportInfoAndVolumeOnBothFormats)
{
  for(const FormatCase& f : k_Formats)
  {
    for(int n = 1; n <= 3; ++n)
    {
      generate(f, n);
    }
    const std::string ext = f.ext;
    const std::string out = std::string("v_") + f.ext + ".h5ebsd";
    Result r = run("import --output " + out + " --z-start 5 --z-resolution 2.5 --stacking high-to-low " +
                   "--align-eulers scan_01." + ext + " scan_02." + ext + " scan_03." + ext);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("slice 1 of 3: scan_01." + ext), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("slice 3 of 3: scan_03." + ext), std::string::npos) << r.err;

    r = run("info " + out + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json info = json(r);
    EXPECT_EQ(info["manufacturer"], f.manufacturer);
    EXPECT_EQ(info["dims"], Json::parse("[12, 9, 3]"));
    EXPECT_EQ(info["resolution"], Json::parse("[0.5, 0.5, 2.5]"));
    EXPECT_EQ(info["z_start"], 5);
    EXPECT_EQ(info["z_end"], 7);
    EXPECT_EQ(info["stacking_order"], 1);
    EXPECT_EQ(info["stacking_order_name"], "High To Low");
    EXPECT_EQ(info["rotate_slice"], false);
    EXPECT_EQ(info["reorder_array"], false);
    EXPECT_EQ(info["align_eulers"], true);
    EXPECT_EQ(info["num_phases"], 2);
    ASSERT_EQ(info["phases"].size(), 2u);
    EXPECT_EQ(info["phases"][0]["name"], SampleScan::phaseTable()[0].name);
    EXPECT_EQ(info["phases"][1]["index"], 2);
    r = run("info " + out);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Stacking order: 1 (High To Low)"), std::string::npos) << r.out;

    // Count what the filters must pass from the generator's own values.
    const bool ang = f.format == SampleScan::Format::Ang;
    const std::string filter = ang ? "Confidence Index>0.5" : "MeanAngularDeviation<0.8";
    size_t expectedGood = 0;
    std::vector<size_t> perPhase(3, 0);
    for(int n = 1; n <= 3; ++n)
    {
      const SampleScan::Generator gen(options(f.format, n));
      for(size_t k = 0; k < gen.numPoints(); ++k)
      {
        int phase = 0;
        bool good = false;
        if(ang)
        {
          const SampleScan::AngPoint p = gen.angPoint(k);
          phase = p.phase < 1 ? 1 : p.phase;
          good = p.confidenceIndex > 0.5f;
        }
        else
        {
          const SampleScan::CtfPoint p = gen.ctfPoint(k);
          phase = p.phase;
          good = p.meanAngularDeviation < 0.8f;
        }
        ASSERT_LE(phase, 2);
        ++perPhase[static_cast<size_t>(phase)];
        expectedGood += good ? 1 : 0;
      }
    }
    ASSERT_GT(expectedGood, 0u);
    ASSERT_LT(expectedGood, 3u * 108u);

    r = run("volume " + out + " --json --filter '" + filter + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json volume = json(r);
    EXPECT_EQ(volume["voxels"], 324);
    EXPECT_EQ(volume["good_voxels"], expectedGood) << f.ext;
    size_t counted = 0;
    for(const Json& p : volume["phases"])
    {
      EXPECT_EQ(p["voxels"], perPhase[p["phase"].get<size_t>()]) << f.ext << " phase " << p["phase"];
      counted += p["voxels"].get<size_t>();
    }
    EXPECT_EQ(counted, 324u);

    r = run("volume " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Good voxels: 324"), std::string::npos) << r.out;
  }
}

TEST_F(OrvexVolumeCommands, PatternFormNamesSlicesAndStartsAtFirst)
{
  for(const FormatCase& f : k_Formats)
  {
    for(int n = 2; n <= 4; ++n)
    {
      generate(f, n);
    }
    const std::string out = std::string("p_") + f.ext + ".h5ebsd";
    Result r = run("import --output " + out + " --dir '" + m_Dir + "' --prefix scan_ --width 2 --first 2 --last 4" +
                   " --extension " + f.ext + " --rotate-slice --reorder-array");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("slice 2 of 3: " + m_Dir + "/scan_03." + f.ext), std::string::npos) << r.err;
    const Json info = json(run("info " + out + " --json"));
    EXPECT_EQ(info["z_start"], 2);
    EXPECT_EQ(info["z_end"], 4);
    EXPECT_EQ(info["rotate_slice"], true);
    EXPECT_EQ(info["reorder_array"], true);
    EXPECT_EQ(run("volume " + out).status, 0);
  }
}

TEST_F(OrvexVolumeCommands, RefusalsWriteNothing)
{
  generate(k_Formats[0], 1);
  generate(k_Formats[0], 2);
  generate(k_Formats[1], 1);
  struct Case
  {
    const char* what;
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"mixed formats", "import --output x.h5ebsd scan_01.ang scan_01.ctf", 1, "mix .ang and .ctf"},
      {"missing scan", "import --output x.h5ebsd scan_01.ang scan_09.ang", 1, "slice 2 of 2"},
      {"unknown extension", "import --output x.h5ebsd scan_01.txt", 1, "not a scan of a format that can be imported"},
      {"no scans", "import --output x.h5ebsd", 2, "name the scans"},
      {"both forms", "import --output x.h5ebsd --dir . --prefix scan_ --last 2 scan_01.ang", 2, "name the scans"},
  };
  for(const Case& c : cases)
  {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(std::ifstream(path("x.h5ebsd")).good()) << c.what;
  }

  ASSERT_EQ(run("import --output v.h5ebsd scan_01.ang").status, 0);
  const std::string before = slurp(path("v.h5ebsd"));
  Result r = run("import --output v.h5ebsd scan_01.ang scan_02.ang");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists; give --force"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(path("v.h5ebsd")), before);
  r = run("import --force --output v.h5ebsd scan_01.ang scan_02.ang");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json(run("info v.h5ebsd --json"))["dims"], Json::parse("[12, 9, 2]"));

  for(const char* bad : {"'Confidence Index>=0.1'", "'No Column>1'", "'Confidence Index>abc'", "'Confidence Index'"})
  {
    r = run(std::string("volume v.h5ebsd --filter ") + bad);
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
  }
  EXPECT_EQ(run("volume missing.h5ebsd").status, 1);
  EXPECT_EQ(run("info missing.h5ebsd").status, 1);
}

// --force replaces the output once the new volume is complete: the new
// volume keeps the old file's permission bits, a symbolic link stays a link
// whose target gets the volume, and another hard link of the old file keeps
// the old volume (the output's name gets a new file).
TEST_F(OrvexVolumeCommands, ForceReplacesTheOutputInPlace)
{
  generate(k_Formats[0], 1);
  generate(k_Formats[0], 2);
  ASSERT_EQ(run("import --output one.h5ebsd scan_01.ang").status, 0);
  const std::string one = slurp(path("one.h5ebsd"));
  // The volume a file holds, by its slice count (the files carry times, so
  // two imports of the same scans differ in a few bytes).
  auto slices = [&](const std::string& name) { return json(run("info " + name + " --json"))["dims"][2]; };

  struct Case
  {
    const char* what;
    std::function<void()> prepare; // makes v.h5ebsd hold the one-slice volume
    std::function<void()> check;   // after --force wrote the two-slice volume to v.h5ebsd
  };
  const std::string volume = path("v.h5ebsd");
  const std::string target = path("target.h5ebsd");
  const std::string other = path("other.h5ebsd");
  auto copyOne = [&](const std::string& to) { std::ofstream(to, std::ios::binary) << one; };
  const Case cases[] = {
    {"plain file 0640", [&] { copyOne(volume); ASSERT_EQ(::chmod(volume.c_str(), 0640), 0); },
     [&] {
       struct stat st{};
       ASSERT_EQ(::lstat(volume.c_str(), &st), 0);
       EXPECT_TRUE(S_ISREG(st.st_mode));
       EXPECT_EQ(st.st_mode & 07777, 0640u);
     }},
    {"symbolic link", [&] { copyOne(target); ASSERT_EQ(::symlink("target.h5ebsd", volume.c_str()), 0); },
     [&] {
       struct stat st{};
       ASSERT_EQ(::lstat(volume.c_str(), &st), 0);
       EXPECT_TRUE(S_ISLNK(st.st_mode));
       EXPECT_EQ(slices("target.h5ebsd"), 2);
     }},
    {"second hard link", [&] { copyOne(volume); ASSERT_EQ(::link(volume.c_str(), other.c_str()), 0); },
     [&] { EXPECT_EQ(slices("other.h5ebsd"), 1); }},
  };
  for(const Case& c : cases)
  {
    for(const std::string& name : {volume, target, other})
    {
      ::unlink(name.c_str());
    }
    c.prepare();
    ASSERT_EQ(slices("v.h5ebsd"), 1) << c.what;
    const Result r = run("import --force --output v.h5ebsd scan_01.ang scan_02.ang");
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(slices("v.h5ebsd"), 2) << c.what;
    c.check();
  }
}

TEST_F(OrvexVolumeCommands, FailedSliceStopsAndNamesIt)
{
  generate(k_Formats[0], 1);
  generate(k_Formats[0], 2);
  generate(k_Formats[0], 3);
  // Slice 2 claims more rows than its file holds: its header reads, its
  // import fails.
  std::string text = slurp(path("scan_02.ang"));
  const std::string rows = "# NROWS: ";
  const size_t at = text.find(rows);
  ASSERT_NE(at, std::string::npos);
  text.replace(at + rows.size(), text.find('\n', at) - at - rows.size(), "10000000");
  std::ofstream(path("scan_02.ang"), std::ios::binary) << text;

  const Result r = run("import --output v.h5ebsd scan_01.ang scan_02.ang scan_03.ang");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("slice 2 of 3 (scan_02.ang, z index 1) failed: H5AngImporter Error: "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nothing was written; v.h5ebsd was not created."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("slice 3 of 3"), std::string::npos) << "the import stops at the failed slice";
  EXPECT_FALSE(std::ifstream(path("v.h5ebsd")).good()) << "no half-written volume";

  // With --force the old volume stays as it was.
  ASSERT_EQ(run("import --output v.h5ebsd scan_01.ang").status, 0);
  const std::string before = slurp(path("v.h5ebsd"));
  const Result forced = run("import --force --output v.h5ebsd scan_01.ang scan_02.ang scan_03.ang");
  EXPECT_EQ(forced.status, 1);
  EXPECT_NE(forced.err.find("nothing was written; v.h5ebsd is as it was before."), std::string::npos) << forced.err;
  EXPECT_EQ(slurp(path("v.h5ebsd")), before);
}

// A volume that cannot be written in full (a file-size limit, a full file
// system) ends the import with 1 and its message, never with a crash, and
// leaves what was there before: no file, or with --force the old volume.
TEST_F(OrvexVolumeCommands, AWriteFailureLeavesWhatWasThere)
{
  // Three slices of about 300 KiB each in the volume.
  for(int n = 1; n <= 3; ++n)
  {
    char name[32];
    std::snprintf(name, sizeof(name), "big_%d.ang", n);
    ASSERT_EQ(run("generate --format ang --cols 100 --rows 80 --seed " + std::to_string(n) + " " + name).status, 0);
  }
  ASSERT_EQ(run("generate --format ang --cols 12 --rows 9 small.ang").status, 0);
  ASSERT_EQ(run("import --output old.h5ebsd small.ang").status, 0);
  const std::string tool = std::string("'") + ORVEX_TOOL + "'";
  auto with = [&](const std::string& scans, const std::string& out) {
    return tool + " import --output " + out + " " + scans + "big_1.ang " + scans + "big_2.ang " + scans + "big_3.ang";
  };

  // Each case prints "status=" and the import's exit status, and "kept"
  // when the output holds the old volume afterwards.
  struct Case
  {
    const char* what;
    std::string script;
  };
  const std::string checkNew = "; echo status=$?; test -e v.h5ebsd && echo exists; ls -a";
  const std::string small = "mount -t tmpfs -o size=600k tmpfs small && cd small && cp ../old.h5ebsd . && ";
  const Case cases[] = {
      {"file-size limit, new output",
       "trap '' XFSZ; prlimit --fsize=$((512 * 1024)) " + with("", "v.h5ebsd") + checkNew},
      // The import itself ignores SIGXFSZ: the limit is a write that fails.
      {"file-size limit, the signal at its default action",
       "trap - XFSZ; prlimit --fsize=$((512 * 1024)) " + with("", "v.h5ebsd") + checkNew},
      {"file-size limit, --force over an old volume",
       "cp old.h5ebsd v.h5ebsd; trap '' XFSZ; prlimit --fsize=$((512 * 1024)) " + with("", "v.h5ebsd --force") +
           "; echo status=$?; cmp -s old.h5ebsd v.h5ebsd && echo kept; ls -a"},
      {"full file system, new output", "unshare -m sh -c '" + small + with("../", "v.h5ebsd") + checkNew + "'"},
      {"full file system, --force over an old volume",
       "unshare -m sh -c '" + small + "cp old.h5ebsd v.h5ebsd && " + with("../", "v.h5ebsd --force") +
           "; echo status=$?; cmp -s old.h5ebsd v.h5ebsd && echo kept; ls -a'"},
  };
  ASSERT_EQ(::mkdir(path("small").c_str(), 0755), 0);
  // A small file system of the import's own needs a mount namespace.
  const bool canMount = runShell("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs small'").status == 0;
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if(std::string(c.what).find("full file system") == 0 && !canMount)
    {
      std::cout << c.what << ": not tried, no file system of its own can be mounted here" << std::endl;
      continue;
    }
    ::unlink(path("v.h5ebsd").c_str());
    const Result r = runShell(c.script);
    EXPECT_NE(r.out.find("status=1\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("othing was written; v.h5ebsd"), std::string::npos) << r.err;
    if(std::string(c.what).find("--force") != std::string::npos)
    {
      EXPECT_NE(r.out.find("kept\n"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("v.h5ebsd is as it was before."), std::string::npos) << r.err;
    }
    else
    {
      EXPECT_EQ(r.out.find("exists\n"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("v.h5ebsd was not created."), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out.find(".v.h5ebsd.importing"), std::string::npos) << "the temporary file stays behind: " << r.out;
  }
}

// A stack that mixes grids: the hexagonal slices are converted to their
// square image (one line each), the square one is imported as it is, and the
// volume holds square slices.
TEST_F(OrvexVolumeCommands, HexagonalSlicesAreStoredAsSquareImages)
{
  ASSERT_EQ(run("generate --format ang --grid hex --cols 7 --rows 9 --phases 2 hex_1.ang").status, 0);
  ASSERT_EQ(run("generate --format ang --cols 13 --rows 9 --step 0.25 sqr_2.ang").status, 0);
  ASSERT_EQ(run("generate --format ang --grid hex --cols 7 --rows 9 --seed 3 hex_3.ang").status, 0);
  const Result r = run("import --output v.h5ebsd hex_1.ang sqr_2.ang hex_3.ang");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string line = "the hexagonal grid (rows of 7 and 6 points, 9 rows) is stored as a square grid of 13 x 9 "
                           "points, steps 0.25 x 0.433013";
  EXPECT_NE(r.err.find("slice 1 of 3: " + line + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("slice 3 of 3: " + line + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("slice 2 of 3: the hexagonal"), std::string::npos) << r.err;
  const Json info = json(run("info v.h5ebsd --json"));
  EXPECT_EQ(info["dims"], Json::parse("[13, 9, 3]"));
  EXPECT_EQ(info["resolution"][0], 0.25);
  // Every voxel of the three layers is a scan point: no layer is padded.
  const Json volume = json(run("volume v.h5ebsd --json"));
  EXPECT_EQ(volume["voxels"], 13 * 9 * 3);
  size_t phaseZero = 0;
  for(const Json& p : volume["phases"])
  {
    phaseZero += p["phase"] == 0 ? p["voxels"].get<size_t>() : 0;
  }
  EXPECT_EQ(phaseZero, 0u);
}

// The grid of every header is checked before the file is created: a header
// without a usable grid is refused with the reason and nothing written. An
// older export is laid out from its positions, and the import says so once.
TEST_F(OrvexVolumeCommands, GridsAreCheckedBeforeTheFileIsCreated)
{
  ASSERT_EQ(run("generate --format ang --grid hex --no-grid-size --cols 7 --rows 9 old.ang").status, 0);
  std::ofstream(path("bad.ang"), std::ios::binary)
      << "# GRID: HexGrid\n# NCOLS_ODD: 0\n# NCOLS_EVEN: 3\n# NROWS: 2\n1 2 3\n";
  const Result refused = run("import --output v.h5ebsd old.ang bad.ang");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("slice 2 of 2: the header of bad.ang cannot be read (NCOLS_ODD 0 and NCOLS_EVEN 3 make "
                             "no hexagonal grid). Nothing was written."),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::ifstream(path("v.h5ebsd")).good());

  const Result r = run("import --output v.h5ebsd old.ang");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t said = 0;
  for(size_t at = r.err.find("laid out from the X and Y positions"); at != std::string::npos;
      at = r.err.find("laid out from the X and Y positions", at + 1))
  {
    ++said;
  }
  EXPECT_EQ(said, 1u) << r.err;
  EXPECT_EQ(json(run("info v.h5ebsd --json"))["dims"], Json::parse("[13, 9, 1]"));
}

TEST_F(OrvexVolumeCommands, SlicesOfDifferentSizesUseTheLargest)
{
  ASSERT_EQ(run("generate --format ctf --cols 10 --rows 7 --step 0.25 small.ctf").status, 0);
  ASSERT_EQ(run("generate --format ctf --cols 12 --rows 9 large.ctf").status, 0);
  ASSERT_EQ(run("import --output v.h5ebsd small.ctf large.ctf").status, 0);
  const Json info = json(run("info v.h5ebsd --json"));
  EXPECT_EQ(info["dims"], Json::parse("[12, 9, 2]"));
  EXPECT_EQ(info["resolution"], Json::parse("[0.25, 0.25, 1.0]")); // steps of the first slice
  const Json volume = json(run("volume v.h5ebsd --json"));
  EXPECT_EQ(volume["voxels"], 216);
  size_t phaseZero = 0;
  for(const Json& p : volume["phases"])
  {
    if(p["phase"] == 0)
    {
      phaseZero = p["voxels"].get<size_t>();
    }
  }
  // The 10 x 7 slice is centred in its 12 x 9 layer; the 38 voxels around it
  // keep the phase 0 the command starts from, beside the points the scans
  // themselves give phase 0 (not indexed).
  size_t expected = 12u * 9u - 10u * 7u;
  for(const auto& size : {std::make_pair(10, 7), std::make_pair(12, 9)})
  {
    SampleScan::Options o;
    o.format = SampleScan::Format::Ctf;
    o.cols = size.first;
    o.rows = size.second;
    o.xStep = o.yStep = size.first == 10 ? 0.25f : 0.5f;
    const SampleScan::Generator gen(o);
    for(size_t k = 0; k < gen.numPoints(); ++k)
    {
      expected += gen.ctfPoint(k).phase == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(phaseZero, expected);
}

// orvex generate --slices writes the stack under the names the printed import
// command reads; loadColumns gives back every slice's values (in the layer
// the stacking order puts it) and the same good voxels as orvex volume.
TEST_F(OrvexVolumeCommands, GeneratedStackImportsAndLoadsSliceBySlice)
{
  for(const FormatCase& f : k_Formats)
  {
    SCOPED_TRACE(f.ext);
    const std::string ext = f.ext;
    const bool ang = f.format == SampleScan::Format::Ang;
    Result r = run("generate --slices 3 --format " + ext + " --cols 12 --rows 9 --phases 2 stack_" + ext + "_");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string import = "--dir . --prefix stack_" + ext + "_ --width 1 --first 0 --last 2 --extension " + ext;
    ASSERT_NE(r.out.find("orvex import --output VOLUME.h5ebsd " + import), std::string::npos) << r.out;
    const std::string out = "stack_" + ext + ".h5ebsd";
    r = run("import --output " + out + (ang ? "" : " --stacking high-to-low") + " " + import);
    ASSERT_EQ(r.status, 0) << r.err;

    H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(path(out));
    ASSERT_NE(reader, nullptr);
    const std::vector<std::string> names = {ang ? "Confidence Index" : "MeanAngularDeviation", "Phi1", "PhaseData"};
    std::vector<std::vector<int32_t>> arrays(3, std::vector<int32_t>(324));
    std::vector<uint8_t> good(324);
    H5EbsdColumnRequest request;
    request.zStart = 0;
    request.zEnd = 2;
    request.xPoints = 12;
    request.yPoints = 9;
    request.columns = names;
    const std::string filter = ang ? "Confidence Index>0.5" : "MeanAngularDeviation<0.8";
    std::string reason;
    request.filters = {QualityMetricFilter::FromText(filter, reason)};
    request.goodVoxels = good.data();
    for(std::vector<int32_t>& a : arrays)
    {
      request.arrays.push_back(a.data());
    }
    ASSERT_EQ(reader->loadColumns(request), 0);

    size_t goodCount = 0;
    for(int s = 0; s < 3; ++s)
    {
      SampleScan::Options o = options(f.format, 1);
      o.slices = 3;
      o.slice = s;
      const SampleScan::Generator gen(o);
      const size_t layer = static_cast<size_t>(ang ? s : 2 - s);
      for(size_t k = 0; k < 108; ++k)
      {
        float quality, phi1;
        int phase;
        if(ang)
        {
          const SampleScan::AngPoint p = gen.angPoint(k);
          quality = p.confidenceIndex;
          phi1 = p.phi1;
          phase = p.phase;
        }
        else
        {
          const SampleScan::CtfPoint p = gen.ctfPoint(k);
          quality = p.meanAngularDeviation;
          phi1 = p.euler1;
          phase = p.phase;
        }
        const size_t v = layer * 108 + k;
        float gotQuality, gotPhi1;
        std::memcpy(&gotQuality, &arrays[0][v], 4);
        std::memcpy(&gotPhi1, &arrays[1][v], 4);
        ASSERT_EQ(gotQuality, quality) << "slice " << s << " point " << k;
        ASSERT_EQ(gotPhi1, phi1) << "slice " << s << " point " << k;
        ASSERT_EQ(arrays[2][v], phase) << "slice " << s << " point " << k;
        goodCount += good[v];
      }
    }
    r = run("volume " + out + " --json --filter '" + filter + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json(r)["good_voxels"], goodCount);
    EXPECT_GT(goodCount, 0u);
    EXPECT_LT(goodCount, 324u);
  }
}
