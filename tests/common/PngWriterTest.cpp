// PngWriter: pictures read back through libpng, and failures that name the
// file and leave nothing half-written.

#include "common/PngWriter.h"
#include "tests/support/TempDir.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Reads a PNG back as 8-bit RGB.
bool ReadRgb(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb)
{
  png_image image;
  // The simplified libpng API needs the struct zeroed and its version set before the first call,
  // which refuses a struct with another version.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
  {
    return false;
  }
  // The begin call fills in width, height and the file's own format, so the wanted format has to
  // be set after it. PNG_IMAGE_SIZE depends on all three: 7 x 3 pixels of RGB give 63 bytes.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // A row stride of 0 means rows packed without padding, top row first, which is the layout the
  // tests compare with.
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// Looks for the marker anywhere in a file name, in this folder alone and not in its subfolders.
bool NoPartialFiles(const std::filesystem::path& dir)
{
  for (const auto& entry : std::filesystem::directory_iterator(dir))
  {
    if (entry.path().filename().string().find(".partial") != std::string::npos)
    {
      return false;
    }
  }
  return true;
}

TEST(PngWriter, WritesThePixelsRowsTopToBottom)
{
  const OrvexTest::TempDir temp;
  const std::filesystem::path dir = temp.root();
  struct Size
  {
    int width;
    int height;
  };
  for (const Size& s : { Size{ 1, 1 }, Size{ 7, 3 }, Size{ 3, 7 }, Size{ 300, 200 } })
  {
    std::vector<unsigned char> pixels(static_cast<size_t>(s.width) * s.height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
      // 256 * 37 is a multiple of 256, so i * 37 alone would repeat every 256 bytes. Adding i / 7
      // breaks the period: byte 0 is 0 and byte 256 is 36.
      pixels[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xFF);
    }
    // The name is the same for every size, so from the second size on the write has to replace an
    // existing picture.
    const std::string path = (dir / "picture.png").string();
    std::string error;
    ASSERT_TRUE(PngWriter::WriteRgb(path, pixels.data(), s.width, s.height, error)) << error;
    EXPECT_TRUE(error.empty());
    int width = 0;
    int height = 0;
    std::vector<unsigned char> back;
    ASSERT_TRUE(ReadRgb(path, width, height, back));
    EXPECT_EQ(width, s.width);
    EXPECT_EQ(height, s.height);
    EXPECT_EQ(back, pixels) << s.width << " x " << s.height;
  }
  EXPECT_TRUE(NoPartialFiles(dir));
}

TEST(PngWriter, FailuresNameTheFileAndLeaveNothingBehind)
{
  const OrvexTest::TempDir temp;
  const std::filesystem::path dir = temp.root();
  const unsigned char pixel[3] = { 1, 2, 3 };
  std::filesystem::create_directories(dir / "a-folder");
  {
    std::ofstream keep(dir / "kept.png");
    keep << "old";
  }
  // Opening a FIFO for writing normally blocks until a reader comes, and nothing here reads it:
  // its type has to be found out before it is opened.
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  struct Case
  {
    std::string path;
    int width;
    int height;
    const unsigned char* pixels;
    std::string cause;
    std::string source; // the file the picture is made from
  };
  const std::string keptPath = (dir / "kept.png").string();
  // The source spelled dir/./kept.png names the same file as the target, though the two strings
  // differ. The buffer holds a single pixel, so the oversized height has to be refused before
  // pixels are read.
  const Case cases[] = {
    { (dir / "missing" / "map.png").string(), 1, 1, pixel, "No such file or directory", "" },
    { (dir / "a-folder").string(), 1, 1, pixel, "it exists and is a folder", "" },
    { (dir / "fifo.png").string(), 1, 1, pixel, "it exists and is a FIFO", "" },
    { keptPath, 1, 1, pixel, "it is the input file " + keptPath, keptPath },
    { keptPath, 1, 1, pixel, "it is the input file", (dir / "." / "kept.png").string() },
    { keptPath, 0, 1, pixel, "0 x 1 pixels", "" },
    { keptPath, 1, PngWriter::MaxDimension + 1, pixel, "each side must be", "" },
    { keptPath, 1, 1, nullptr, "no pixels", "" },
  };
  for (const Case& c : cases)
  {
    std::string error;
    EXPECT_FALSE(PngWriter::WriteRgb(
      c.path, c.pixels, c.width, c.height, error, PngWriter::DefaultCompression, c.source))
      << c.path;
    EXPECT_NE(error.find("cannot write " + c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
  EXPECT_TRUE(NoPartialFiles(dir));
  std::ifstream kept(dir / "kept.png");
  std::string content;
  kept >> content;
  // Five cases aim at kept.png; the old word shows that none of them truncated or replaced it.
  EXPECT_EQ(content, "old");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a-folder"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.png"));
}
} // namespace
