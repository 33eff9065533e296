// The line reader shared by both formats: line ends, the 1023-character
// limit, the final line without a line break, and buffer refills.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h> // mkfifo

#include <gtest/gtest.h>

#include "EbsdTestUtils.h"
#include "ebsd/EbsdLineReader.h"

namespace
{
struct LineCase
{
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
  *os << c.name;
}

std::vector<std::string> readAll(const std::string& path, size_t bufferSize)
{
  EbsdLineReader in(bufferSize);
  EXPECT_TRUE(in.open(path));
  std::vector<std::string> lines;
  const char* text = nullptr;
  size_t length = 0;
  while(in.nextLine(text, length))
  {
    lines.emplace_back(text, length);
  }
  EXPECT_EQ(in.getLineNumber(), lines.size());
  return lines;
}

// The same file through readLines after `first` lines of nextLine (as the
// data loop follows the header), split with cutLine: runs of at most
// maxLines lines and capacity bytes.
std::vector<std::string> readAllInRuns(const std::string& path, size_t bufferSize, size_t first, size_t capacity,
                                       size_t maxLines)
{
  EbsdLineReader in(bufferSize);
  EXPECT_TRUE(in.open(path));
  std::vector<std::string> lines;
  const char* text = nullptr;
  size_t length = 0;
  while(lines.size() < first && in.nextLine(text, length))
  {
    lines.emplace_back(text, length);
  }
  std::vector<char> run(std::max(capacity, EbsdLineReader::LineBufferSize));
  size_t runLines = 0;
  while(in.readLines(run.data(), capacity, maxLines, length, runLines))
  {
    EXPECT_GE(runLines, 1u);
    EXPECT_LE(runLines, maxLines);
    const char* p = run.data();
    const char* end = p + length;
    for(size_t k = 0; k < runLines; ++k)
    {
      EXPECT_LT(p, end) << "line " << k << " of a run of " << runLines;
      size_t lineLength = 0;
      const char* next = EbsdLineReader::cutLine(p, end, lineLength);
      lines.emplace_back(p, lineLength);
      p = next;
    }
    EXPECT_EQ(p, end) << "a run holds exactly its lines";
  }
  EXPECT_EQ(in.getLineNumber(), lines.size());
  return lines;
}

const std::string longLine(1500, 'x');
const std::string max1023(1023, 'y');

class EbsdLineReaderCases : public testing::TestWithParam<LineCase>
{
};

TEST_P(EbsdLineReaderCases, SplitsLikeTheFormatsExpect)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("lines.txt", GetParam().content);
  // The smallest buffer forces refills in the middle of lines.
  for(size_t bufferSize : {size_t(0), size_t(5000), EbsdLineReader::DefaultBufferSize})
  {
    EXPECT_EQ(readAll(path, bufferSize), GetParam().lines) << "buffer " << bufferSize;
  }
  // Runs of whole lines for the threaded data loop give the same lines:
  // small and large runs, few lines a run, after none or some single lines.
  struct Runs
  {
    size_t bufferSize, first, capacity, maxLines;
  };
  for(const Runs r : {Runs{0, 0, 0, 1000000}, Runs{0, 1, 1024, 3}, Runs{5000, 2, 3000, 1}, Runs{5000, 0, 70000, 7},
                      Runs{EbsdLineReader::DefaultBufferSize, 1, 65536, 1000000}})
  {
    EXPECT_EQ(readAllInRuns(path, r.bufferSize, r.first, r.capacity, r.maxLines), GetParam().lines)
      << "buffer " << r.bufferSize << ", " << r.first << " single lines, runs of " << r.capacity << " bytes, "
      << r.maxLines << " lines";
  }
}

std::vector<LineCase> lineCases()
{
  std::string many;
  std::vector<std::string> manyLines;
  for(int i = 0; i < 3000; ++i)
  {
    manyLines.push_back(std::to_string(i * 7919) + " 0.5 1.25");
    many += manyLines.back() + "\n";
  }
  return {
    {"empty_file", "", {}},
    {"single_line_break", "\n", {""}},
    {"two_lines", "a\nb\n", {"a", "b"}},
    {"final_line_without_break", "a\nb", {"a", "b"}},
    {"empty_lines_kept", "a\n\n\nb\n", {"a", "", "", "b"}},
    {"crlf_keeps_cr", "a\r\nb\r\n", {"a\r", "b\r"}},
    {"line_of_1023_is_whole", max1023 + "\nnext\n", {max1023, "next"}},
    {"line_of_1024_is_cut", max1023 + "z\nnext\n", {max1023, "next"}},
    {"long_line_does_not_shift", "first\n" + longLine + "\nnext\nlast", {"first", longLine.substr(0, 1023), "next", "last"}},
    {"long_final_line", "a\n" + longLine, {"a", longLine.substr(0, 1023)}},
    {"very_long_line", std::string(20000, 'q') + "\nafter\n", {std::string(1023, 'q'), "after"}},
    {"many_lines", many, manyLines},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, EbsdLineReaderCases, testing::ValuesIn(lineCases()),
                         [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });
} // namespace

TEST(EbsdLineReader, ReadLineCopiesAndTerminates)
{
  EbsdTest::TempDir dir;
  EbsdLineReader in;
  ASSERT_TRUE(in.open(dir.write("f.txt", "abcdef\nxy")));
  EXPECT_EQ(in.getFileSize(), 9u);
  char buffer[4];
  size_t length = 0;
  ASSERT_TRUE(in.readLine(buffer, sizeof(buffer), length));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(length, 3u);
  ASSERT_TRUE(in.readLine(buffer, sizeof(buffer), length));
  EXPECT_STREQ(buffer, "xy");
  EXPECT_FALSE(in.readLine(buffer, sizeof(buffer), length));
  EXPECT_STREQ(buffer, "");
}

TEST(EbsdLineReader, RefusesMissingFilesDirectoriesAndFifos)
{
  EbsdTest::TempDir dir;
  EbsdLineReader in;
  EXPECT_FALSE(in.open(dir.path("missing.ang")));
  EXPECT_FALSE(in.open(dir.root().string()));
  // A FIFO without a writer is refused at once instead of blocking the open.
  const std::string fifo = dir.path("scan.ang");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(in.open(fifo));
  EXPECT_FALSE(in.isOpen());
  const char* text = nullptr;
  size_t length = 0;
  EXPECT_FALSE(in.nextLine(text, length));
}

// The buffer is sized by the file opened: one reader reads a small file, a
// larger one, a small one again, and a file that grows after it was opened,
// each in full.
TEST(EbsdLineReader, ReadsFilesOfAnySizeOneAfterTheOther)
{
  EbsdTest::TempDir dir;
  std::string large;
  std::vector<std::string> largeLines;
  for(int i = 0; i < 5000; ++i)
  {
    largeLines.push_back(std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'v'));
    large += largeLines.back() + "\n";
  }
  const std::string small = dir.write("small.txt", "a\nbc\n");
  const std::string big = dir.write("large.txt", large);
  EbsdLineReader in;
  const auto readAllOf = [&in](const std::string& path) {
    EXPECT_TRUE(in.open(path));
    std::vector<std::string> lines;
    const char* text = nullptr;
    size_t length = 0;
    while(in.nextLine(text, length))
    {
      lines.emplace_back(text, length);
    }
    return lines;
  };
  const std::vector<std::string> smallLines = {"a", "bc"};
  EXPECT_EQ(readAllOf(small), smallLines);
  EXPECT_EQ(readAllOf(big), largeLines);
  EXPECT_EQ(readAllOf(small), smallLines);

  EbsdLineReader growing;
  const std::string path = dir.write("growing.txt", "first\n");
  ASSERT_TRUE(growing.open(path));
  {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << large;
  }
  std::vector<std::string> lines;
  const char* text = nullptr;
  size_t length = 0;
  while(growing.nextLine(text, length))
  {
    lines.emplace_back(text, length);
  }
  ASSERT_EQ(lines.size(), largeLines.size() + 1);
  EXPECT_EQ(lines.front(), "first");
  EXPECT_EQ(lines.back(), largeLines.back());
}
