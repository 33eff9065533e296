// Inputs that once found a fault in the fuzz targets of the instruments' own
// scan files, replayed through the targets' own code
// (fuzz/InstrumentScanFuzzing.h), together with inputs made here from
// generated files: as written, with every orientation option, and cut short.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/InstrumentScanFuzzing.h"
#include "tests/fuzz-regressions/H5RegressionReplay.h"
#include "tools/orvex/InstrumentScans.h"

namespace
{
using namespace OrvexFuzz;
using namespace Orvex::SampleScan;

// A file that cannot be opened gives an empty vector rather than an error, so the tests assert
// that writing succeeded before they rely on these bytes.
std::vector<uint8_t> fileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Generator smallScan(Format format)
{
  Options o;
  o.format = format;
  o.cols = 5;
  o.rows = 4;
  o.phases = 2;
  return Generator(o);
}

// Layout inputs of a written HDF5 file, with option bytes 0 and 15.
std::vector<std::vector<uint8_t>> layoutInputs(const std::string& path)
{
  std::vector<std::vector<uint8_t>> inputs;
  for(unsigned options : {0U, 15U})
  {
    // Each option byte gives two inputs, the whole layout and its first two thirds, so the order
    // is 0 whole, 0 cut, 15 whole, 15 cut. The option byte is written first and so survives the
    // cut.
    ByteWriter out;
    out.u8(static_cast<uint8_t>(options));
    // EXPECT, not ASSERT: a fatal gtest assertion needs a function that returns void.
    EXPECT_TRUE(encodeFile(path, out)) << path;
    inputs.push_back(out.bytes());
    std::vector<uint8_t> cut = out.bytes();
    cut.resize(cut.size() * 2 / 3);
    inputs.push_back(cut);
  }
  return inputs;
}

TEST(InstrumentScanFuzzRegression, CprReaderSurvivesEveryRecordedInput)
{
  const std::string base = H5FuzzRegression::scratchFile("written");
  std::string error;
  ASSERT_TRUE(writeCpr(smallScan(Format::Ctf), base + ".cpr", error)) << error;
  const std::vector<uint8_t> cpr = fileBytes(base + ".cpr");
  const std::vector<uint8_t> crc = fileBytes(base + ".crc");
  std::vector<std::vector<uint8_t>> made;
  // The .crc part is given complete, 7 bytes short and empty, each with two option bytes: six made
  // inputs.
  for(size_t crcBytes : {crc.size(), crc.size() - 7, size_t(0)})
  {
    for(uint8_t options : {uint8_t(0), uint8_t(3)})
    {
      // The .cpr length goes first, low byte first: 300 bytes (0x012c) give 0x2c, 0x01. Two bytes
      // hold at most 65535, so the written .cpr must stay below 64 KiB.
      std::vector<uint8_t> input = {static_cast<uint8_t>(cpr.size() & 0xff), static_cast<uint8_t>(cpr.size() >> 8)};
      input.insert(input.end(), cpr.begin(), cpr.end());
      input.insert(input.end(), crc.begin(), crc.begin() + static_cast<long>(crcBytes));
      // The option byte comes last here, while layoutInputs puts it first.
      input.push_back(options);
      made.push_back(input);
    }
  }
  H5FuzzRegression::replayAll(
      "CprReaderFuzz",
      [&](const std::string& file, const uint8_t* data, size_t size) { fuzzCpr(file + "-map", data, size); }, made);
}

TEST(InstrumentScanFuzzRegression, H5OinaReaderSurvivesEveryRecordedInput)
{
  const std::string path = H5FuzzRegression::scratchFile("written.h5oina");
  std::string error;
  // Must succeed before layoutInputs encodes the file, which happens while the arguments of
  // replayAll are evaluated, before any replay starts.
  ASSERT_TRUE(writeH5oina(smallScan(Format::Ctf), path, error)) << error;
  H5FuzzRegression::replayAll(
      "H5OinaReaderFuzz",
      [](const std::string& file, const uint8_t* data, size_t size) {
        fuzzInstrumentH5(InstrumentH5Target::Oina, file, data, size);
      },
      layoutInputs(path));
}

TEST(InstrumentScanFuzzRegression, EdaxH5ReaderSurvivesEveryRecordedInput)
{
  const std::string path = H5FuzzRegression::scratchFile("written.h5");
  std::string error;
  ASSERT_TRUE(writeEdaxH5(smallScan(Format::Ang), path, error, 2)) << error;
  H5FuzzRegression::replayAll(
      "EdaxH5ReaderFuzz",
      [](const std::string& file, const uint8_t* data, size_t size) {
        fuzzInstrumentH5(InstrumentH5Target::Edax, file, data, size);
      },
      layoutInputs(path));
}
} // namespace
