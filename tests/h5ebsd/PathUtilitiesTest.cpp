/*
 * Checks how paths are cleaned, split and resolved, how files and directories are queried, created
 * and removed, and how names of slice files are put together. The purely textual rules are mostly
 * tables of inputs and expected results, with the input as the failure message. Tests that touch
 * the disk use a temporary directory, reached through m_Dir and path(), and build the tree they
 * need before they query it. Expected values assume "/" as the separator.
 */
#include "ebsd/Utilities/AngDirectoryPatterns.h"
#include "ebsd/Utilities/EbsdDir.h"
#include "ebsd/Utilities/EbsdFileInfo.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
struct PathCase
{
  const char* input;
  const char* expected;
};

// The stream is a temporary, so the file is flushed and closed when the statement ends and its
// size can be checked at once. An existing file is overwritten.
void touch(const std::string& file, const std::string& text = "x")
{
  std::ofstream(file) << text;
}
} // namespace

TEST(EbsdPathTest, CleanPath)
{
  // Both classes must give the same answer for each row. A trailing slash is dropped except for
  // the root itself, and a leading ".." stays in a relative path but disappears directly below the
  // root.
  const PathCase cases[] = {
    {"/a/b/../c", "/a/c"}, {"a//b/./c/", "a/b/c"}, {"a/b", "a/b"},  {"x/..", "x/.."},
    {"a/b/../../c", "/c"}, {"", ""},              {"/", "/"},     {"abc", "abc"},
    {"/a/./b", "/a/b"},    {"../a", "../a"},       {"/../a", "/a"}, {"a/b/", "a/b"},
  };
  for(const PathCase& c : cases)
  {
    EXPECT_EQ(EbsdDir::cleanPath(c.input), c.expected) << c.input;
    EXPECT_EQ(EbsdFileInfo::cleanPath(c.input), c.expected) << c.input;
  }
}

TEST(EbsdPathTest, AbsoluteRelativeAndSeparators)
{
  EXPECT_TRUE(EbsdDir::isAbsolutePath("/a"));
  EXPECT_FALSE(EbsdDir::isAbsolutePath("a"));
  // The empty path is neither absolute nor relative, so one answer cannot be taken as the opposite
  // of the other.
  EXPECT_FALSE(EbsdDir::isAbsolutePath(""));
  EXPECT_TRUE(EbsdFileInfo::isRelativePath("a/b"));
  EXPECT_FALSE(EbsdFileInfo::isRelativePath("/a"));
  EXPECT_FALSE(EbsdFileInfo::isRelativePath(""));
  EXPECT_EQ(EbsdDir::getSeparator(), "/");
  EXPECT_EQ(EbsdDir::toNativeSeparators("a/b"), "a/b");
  EXPECT_EQ(EbsdFileInfo::fromNativeSeparators("a/b"), "a/b");
}

TEST(EbsdPathTest, CurrentAndAbsolutePath)
{
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
  EXPECT_EQ(EbsdDir::currentPath(), cwd);
  EXPECT_EQ(EbsdDir::absolutePath("/x/../y"), "/x/../y"); // absolute: not cleaned
  // A relative path is joined to the working directory and cleaned on the way, which removes the
  // "./" here.
  EXPECT_EQ(EbsdFileInfo::absolutePath("a/./b"), std::string(cwd) + "/a/b");
}

TEST(EbsdPathTest, ParentPath)
{
  // A trailing slash does not count as a level: "/a/b/" has the parent "/a", not "/a/b". The root
  // is its own parent.
  const PathCase cases[] = {{"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"/abc/de/", "/abc"}};
  for(const PathCase& c : cases)
  {
    EXPECT_EQ(EbsdDir::parentPath(c.input), c.expected) << c.input;
  }
  // A bare name has no directory part, so its parent is the working directory in full rather than
  // an empty string.
  EXPECT_EQ(EbsdFileInfo::parentPath("a"), EbsdDir::currentPath());
}

TEST(EbsdPathTest, FileNameParts)
{
  struct NameCase
  {
    const char* path;
    const char* extension;
    const char* filename;
    const char* baseName;
  };
  // The extension follows the last dot of the last component: "x.tar.gz" splits into "x.tar" and
  // "gz", while the dot in "a.b/c" belongs to a directory. A leading dot starts a name, not an
  // extension, and a trailing dot is dropped from the file name.
  const NameCase cases[] = {
    {"a/b.ang", "ang", "b.ang", "b"},
    {"dir/Scan_0012.ang", "ang", "Scan_0012.ang", "Scan_0012"},
    {"a/.hidden", "", ".hidden", ".hidden"},
    {"a.b/c", "", "c", "c"},
    {"a/b/", "", "b", "b"},
    {"name.", "", "name", "name"},
    {"x.tar.gz", "gz", "x.tar.gz", "x.tar"},
    {"", "", "", ""},
  };
  for(const NameCase& c : cases)
  {
    EXPECT_EQ(EbsdFileInfo::extension(c.path), c.extension) << c.path;
    EXPECT_EQ(EbsdFileInfo::filename(c.path), c.filename) << c.path;
    EXPECT_EQ(EbsdFileInfo::fileNameWithOutExtension(c.path), c.baseName) << c.path;
  }
}

TEST(EbsdPathTest, EmptyPathIsNothing)
{
  EXPECT_FALSE(EbsdDir::exists(""));
  EXPECT_FALSE(EbsdDir::isFile(""));
  EXPECT_FALSE(EbsdDir::isDirectory(""));
  EXPECT_EQ(EbsdFileInfo::fileSize(""), 0u);
  EXPECT_TRUE(EbsdDir::entryList("").empty());
}

using EbsdDirTest = TempDirTest;

TEST_F(EbsdDirTest, StatusOfFilesAndDirectories)
{
  touch(path("f.ang"), "12345");
  EXPECT_TRUE(EbsdFileInfo::exists(path("f.ang")));
  EXPECT_TRUE(EbsdFileInfo::isFile(path("f.ang")));
  EXPECT_FALSE(EbsdFileInfo::isDirectory(path("f.ang")));
  EXPECT_EQ(EbsdFileInfo::fileSize(path("f.ang")), 5u);
  EXPECT_TRUE(EbsdDir::exists(m_Dir + "/"));
  EXPECT_TRUE(EbsdDir::isDirectory(m_Dir));
  EXPECT_FALSE(EbsdDir::isFile(m_Dir));
  // A directory reports 0, as an empty path does, so a size of 0 does not prove that a file is
  // there.
  EXPECT_EQ(EbsdFileInfo::fileSize(m_Dir), 0u);
  EXPECT_FALSE(EbsdDir::exists(path("missing")));
  EXPECT_TRUE(EbsdDir::remove(path("f.ang")));
  EXPECT_FALSE(EbsdDir::exists(path("f.ang")));
  EXPECT_FALSE(EbsdDir::remove(path("f.ang")));
}

TEST_F(EbsdDirTest, EntryListLeavesOutOnlyDotAndDotDot)
{
  touch(path("a.txt"));
  touch(path(".hidden"));
  // A name that merely begins with two dots must be listed. It would be lost if entries were
  // filtered by prefix instead of by the exact names "." and "..".
  touch(path("..x"));
  ASSERT_TRUE(EbsdDir::mkdir(path("sub"), false));
  std::vector<std::string> entries = EbsdDir::entryList(m_Dir);
  // The file system returns entries in no fixed order, so they are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"..x", ".hidden", "a.txt", "sub"}));
  EXPECT_TRUE(EbsdDir::entryList(path("missing")).empty());
}

TEST_F(EbsdDirTest, MkdirWithAndWithoutParents)
{
  // Without the parents flag the call fails because "p" does not exist.
  EXPECT_FALSE(EbsdDir::mkdir(path("p/q"), false));
  EXPECT_TRUE(EbsdDir::mkdir(path("single/"), false));
  EXPECT_TRUE(EbsdDir::isDirectory(path("single")));

  ASSERT_TRUE(EbsdDir::mkdir(path("out"), false));
  EXPECT_TRUE(EbsdDir::mkdir(path("out/x/y"), true));
  EXPECT_TRUE(EbsdDir::isDirectory(path("out/x")));
  EXPECT_TRUE(EbsdDir::isDirectory(path("out/x/y")));
  EXPECT_TRUE(EbsdDir::mkdir(path("out/x/y"), true)); // all there already

  touch(path("file"));
  // A regular file stands where a directory is needed, so the call must report failure even with
  // the parents flag.
  EXPECT_FALSE(EbsdDir::mkdir(path("file/z"), true));
  EXPECT_FALSE(EbsdDir::exists(path("file/z")));
}

TEST_F(EbsdDirTest, MkdirWithParentsOnRelativePathWithOneLetterRoot)
{
  // The path below is relative, so the working directory is moved to make it land in the temporary
  // directory.
  ASSERT_EQ(::chdir(m_Dir.c_str()), 0);
  EXPECT_TRUE(EbsdDir::mkdir("a/b/c", true));
  EXPECT_TRUE(EbsdDir::isDirectory(path("a/b/c")));
}

TEST_F(EbsdDirTest, RmdirRecursiveStopsAtNonEmptyAncestor)
{
  ASSERT_TRUE(EbsdDir::mkdir(path("t/a/b"), true));
  touch(path("t/other"));
  // Removes "b", then "a", and stops at "t", which still holds "other". Stopping there is success;
  // what fails is not being able to remove the directory that was named, as in the calls further
  // down.
  EXPECT_TRUE(EbsdDir::rmdir(path("t/a/b"), true));
  EXPECT_FALSE(EbsdDir::exists(path("t/a")));
  EXPECT_TRUE(EbsdDir::isFile(path("t/other")));
  EXPECT_TRUE(EbsdDir::isDirectory(m_Dir));

  EXPECT_FALSE(EbsdDir::rmdir(path("missing/x"), true));
  EXPECT_FALSE(EbsdDir::rmdir(path("t/other"), true));
  EXPECT_FALSE(EbsdDir::rmdir(path("t"), false)); // not empty
  ASSERT_TRUE(EbsdDir::remove(path("t/other")));
  EXPECT_TRUE(EbsdDir::rmdir(path("t"), false));
}

TEST(AngDirectoryPatternsTest, GeneratesNames)
{
  AngDirectoryPatterns::Pointer p = AngDirectoryPatterns::New("/data", "Slice_", 3);
  EXPECT_EQ(p->generateAngFileName(7), "Slice_007.ang");
  EXPECT_EQ(p->generateFullPathAngFileName(7), "/data/Slice_007.ang");
  EXPECT_EQ(p->getExtension(), "ang");
  EXPECT_EQ(p->getSuffix(), "");
  // The value acts as the minimum number of digits, printed as "Width" below: 7 at width 3 gives
  // "007", and 12 at width 1 stays "12" instead of being cut.
  p->setMaxSlice(2);
  EXPECT_EQ(p->generateAngFileName(12), "Slice_12.ang");
  p->setMaxSlice(1);
  EXPECT_EQ(p->generateAngFileName(12), "Slice_12.ang");
  p->setExtension("ctf");
  p->setPrefix("S");
  EXPECT_EQ(p->generateAngFileName(1234), "S1234.ctf");

  std::ostringstream out;
  p->print(out);
  EXPECT_EQ(out.str(), "Prefix: S\nSuffix: \nExtension: ctf\nWidth: 1\n");
  EXPECT_STREQ(p->getNameOfClass(), "AngDirectoryPatterns");
  EXPECT_EQ(AngDirectoryPatterns::IsTypeOf("AngDirectoryPatterns"), 1);
  EXPECT_EQ(p->IsA("EbsdReader"), 0);
}
