// The scan readers' messages reach the sink set on the reader, with their
// level, and nothing of them reaches standard output.

#include "common/MessageSink.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

#include "EbsdTestUtils.h"

#include <memory>
#include <string>
#include <vector>

using Orvex::MessageLevel;

namespace
{
// Describes a 2 by 2 grid, so a complete file needs four points. Three copies of AngPoint make the
// short file.
const char* const AngHeader = "# XSTEP: 0.5\n# YSTEP: 0.5\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n# NROWS: 2\n"
                              "# GRID: SqrGrid\n";
const char* const AngPoint = "0.1 0.2 0.3 0 0 10 0.9 1 0 0\n";
const char* const CtfHeader = "Channel Text File\nPrj\tx\nXCells\t2\nYCells\t2\nXStep\t0.5\nYStep\t0.5\nPhases\t1\n"
                              "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225\n"
                              "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
const char* const CtfPoint = "1\t0\t0\t8\t0\t10\t20\t30\t0.5\t100\t200\n";

// Keeps its own copy of the text, so it stays valid after the sink call returns.
struct Message
{
  MessageLevel level;
  std::string text;
};
} // namespace

TEST(EbsdReaderMessages, GoToTheReadersSinkWithTheirLevel)
{
  EbsdTest::TempDir dir;
  struct Case
  {
    const char* name;
    bool ang;
    std::string content; // empty: no file
    int threads;
    MessageLevel level;
    const char* start; // the text of the first message begins so
  };
  const Case cases[] = {
      {"missing.ang", true, "", 1, MessageLevel::Error, "Ang file could not be opened: "},
      {"missing.ctf", false, "", 1, MessageLevel::Error, "ctf file could not be opened: "},
      {"hex.ang", true, "# GRID: HexGrid\n# NROWS: 2\n", 1, MessageLevel::Error,
       "NumCols Sanity Check not correct: a hexagonal grid needs"},
      {"short.ang", true, std::string(AngHeader) + AngPoint + AngPoint + AngPoint, 1, MessageLevel::Warning,
       "Premature End Of File reached.\n"},
      {"short.ctf", false, std::string(CtfHeader) + CtfPoint, 1, MessageLevel::Warning,
       "Premature End Of File reached.\n"},
      // A short data line is reported from the reading thread of a threaded read.
      {"line.ctf", false, std::string(CtfHeader) + "1\t0\t0\n" + CtfPoint + CtfPoint + CtfPoint, 4,
       MessageLevel::Warning, "Ctf data line 10 (point 0) of "},
  };
  for(const Case& c : cases)
  {
    // For an empty content only the path is built and nothing is written, so the reader fails at
    // opening.
    const std::string path = c.content.empty() ? dir.path(c.name) : dir.write(c.name, c.content);
    std::unique_ptr<EbsdReader> reader;
    if(c.ang)
    {
      reader.reset(new AngReader);
    }
    else
    {
      reader.reset(new CtfReader);
    }
    std::vector<Message> got;
    // got belongs to one turn of the loop, so each case starts without messages. The sink has to
    // be set before readFile.
    reader->setMessageSink([&](MessageLevel level, const std::string& text) { got.push_back({level, text}); });
    reader->setFileName(path);
    reader->setNumThreads(c.threads);
    const std::string out = EbsdTest::captureStdout([&] { reader->readFile(); });
    EXPECT_EQ(out, "") << c.name;
    // Stops the test here, because the checks below read got[0].
    ASSERT_FALSE(got.empty()) << c.name;
    EXPECT_EQ(got[0].level, c.level) << c.name;
    // Searching backwards from position 0 can only match at the front, so this tests the prefix.
    // The rest may hold the path, which changes with the temporary folder.
    EXPECT_EQ(got[0].text.rfind(c.start, 0), 0u) << c.name << ": " << got[0].text;
    // For the short files the expected start already ends in a line break, so more text has to
    // follow it.
    EXPECT_NE(got[0].text.back(), '\n') << "the sink gets the text without its line end";
  }
}
