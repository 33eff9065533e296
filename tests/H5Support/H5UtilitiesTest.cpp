/*
 * Exercises the HDF5 helper functions on real files and compares return codes, resulting file
 * contents and the exact text printed. The fixture-based tests work on m_file and must close the
 * identifiers they open, because the fixture counts the open ones again at tear-down. Calls whose
 * messages matter run inside captureOutput, with the result variable preset to a value that would
 * fail the check, so a call that assigns nothing is noticed. The write-failure cases use no
 * fixture file: each forks a child, limits the space it can write to, and turns the child's exit
 * status back into a test result.
 */
#include "H5Support/H5Utilities.h"

#include "H5Support/H5FileDriver.h"
#include "H5Support/H5Lite.h"
#include "H5TestFixture.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using Orvex::H5FileDriver;
using Orvex::H5Lite;
using Orvex::H5Utilities;
using OrvexTest::CapturedOutput;
using OrvexTest::captureOutput;
using OrvexTest::H5FileTest;

namespace
{

// Splits at newlines with getline, so a final newline adds no empty entry: "a\nb\n" gives two
// lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
  std::vector<std::string> result;
  std::istringstream in(text);
  for(std::string line; std::getline(in, line);)
  {
    result.push_back(line);
  }
  return result;
}

// Creates a group and closes its identifier at once, so that it doesn't count as left open at
// tear-down. The default link creation properties create no intermediate groups, so the parent in
// `path` must exist already: "top" before "top/zeta".
void makeGroup(hid_t loc, const char* path)
{
  H5Gclose(H5Gcreate2(loc, path, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
}

// ---- files ---------------------------------------------------------------------

TEST_F(H5FileTest, CreateFileEmptiesAnExistingFile)
{
  const std::string path = pathInTestDir("other.h5");
  hid_t file = H5Utilities::createFile(path);
  ASSERT_GE(file, 0);
  // Leaves something in the file whose absence can be checked after the second createFile on the
  // same path.
  ASSERT_EQ(H5Lite::writeScalarDataset(file, "d", 1), 0);
  EXPECT_EQ(H5Utilities::closeFile(file), 0);
  // closeFile takes the identifier by reference and sets it to -1, so the variable can't be used
  // for the closed file again.
  EXPECT_EQ(file, -1);

  file = H5Utilities::createFile(path);
  ASSERT_GE(file, 0);
  // H5Lexists gives 0 for an absent link and a negative value on error, so comparing with 0 also
  // rules out a failed lookup.
  EXPECT_EQ(H5Lexists(file, "d", H5P_DEFAULT), 0);
  EXPECT_EQ(H5Utilities::closeFile(file), 0);
}

// Created and opened files go through the driver that can close a file
// whose writes failed (a driver the HDF5 library refuses to register would
// leave them on its default driver).
TEST_F(H5FileTest, FilesAreCreatedAndOpenedThroughTheOrvexDriver)
{
  EXPECT_TRUE(H5FileDriver::drives(m_file));
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  // Both reopen modes are tried under capture, because going through the driver must also print
  // nothing on either stream.
  const CapturedOutput out = captureOutput([&] {
    reopen(false);
    EXPECT_TRUE(H5FileDriver::drives(m_file));
    reopen(true);
    EXPECT_TRUE(H5FileDriver::drives(m_file));
  });
  EXPECT_EQ(out.out + out.err, "");
}

TEST_F(H5FileTest, OpenFileHonoursTheReadOnlyFlag)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  reopen(true);
  // The write has to fail on the read-only file. The capture only keeps the resulting messages out
  // of the test log; their text isn't checked.
  captureOutput([&] { EXPECT_LT(H5Lite::writeScalarDataset(m_file, "e", 1), 0); });
  reopen(false);
  EXPECT_EQ(H5Lite::writeScalarDataset(m_file, "e", 1), 0);
}

TEST_F(H5FileTest, OpenFileOfAMissingFilePrintsNothing)
{
  // Starts at 0 because a negative start value would satisfy the check below even if openFile
  // returned nothing new.
  hid_t file = 0;
  const auto out = captureOutput([&] { file = H5Utilities::openFile(pathInTestDir("missing.h5"), true); });
  EXPECT_LT(file, 0);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "");
}

TEST_F(H5FileTest, CloseFileNamesAndClosesForgottenIdentifiers)
{
  hid_t file = H5Utilities::createFile(pathInTestDir("forgotten.h5"));
  ASSERT_GE(file, 0);
  ASSERT_EQ(H5Lite::writeScalarDataset(file, "d", 1), 0);
  makeGroup(file, "g");
  ASSERT_EQ(H5Lite::writeScalarAttribute(file, "g", "a", 1), 0);
  // These three identifiers are left open on purpose. They are what closeFile has to find, report
  // and close before the file itself.
  const hid_t dataset = H5Dopen2(file, "d", H5P_DEFAULT);
  const hid_t group = H5Gopen2(file, "g", H5P_DEFAULT);
  const hid_t attribute = H5Aopen_by_name(file, "g", "a", H5P_DEFAULT, H5P_DEFAULT);

  herr_t status = -1;
  const auto out = captureOutput([&] { status = H5Utilities::closeFile(file); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file, -1);
  const std::vector<std::string> printed = lines(out.out);
  // One warning line plus one line for each of the three identifiers. This is an ASSERT because
  // the code below indexes into the list.
  ASSERT_EQ(printed.size(), 4U) << out.out;
  EXPECT_EQ(printed[0], "WARNING: Some IDs weren't closed. Closing them.");
  std::string names;
  // The order in which the identifiers are reported isn't fixed here, so the names are gathered
  // into one string and searched. Only the dataset and group paths are looked for; the attribute
  // is covered by the line count and by the validity check at the end.
  for(size_t i = 1; i < printed.size(); ++i)
  {
    // rfind with position 0 can match only at the start, so this tests for a prefix. The number
    // after "Id=" differs between runs and is left out of the comparison.
    EXPECT_EQ(printed[i].rfind("H5 Object left open. Id=", 0), 0U) << printed[i];
    names += printed[i].substr(printed[i].find(" Name="));
  }
  EXPECT_NE(names.find("Name='/d'"), std::string::npos) << out.out;
  EXPECT_NE(names.find("Name='/g'"), std::string::npos) << out.out;
  // H5Iis_valid returns 0 for an identifier that is no longer valid and a negative value on error;
  // either shows that it can't be used any more.
  EXPECT_LE(H5Iis_valid(dataset), 0);
  EXPECT_LE(H5Iis_valid(group), 0);
  EXPECT_LE(H5Iis_valid(attribute), 0);
  EXPECT_EQ(out.err, "");
}

TEST_F(H5FileTest, CloseFileOfANegativeIdentifierReturnsOne)
{
  // The return value 1 means there was nothing to close, which keeps it apart from 0 for a
  // completed close and from negative failures.
  hid_t file = -1;
  const auto out = captureOutput([&] { EXPECT_EQ(H5Utilities::closeFile(file), 1); });
  EXPECT_EQ(file, -1);
  EXPECT_EQ(out.out, "");

  // A second handle on the fixture's file, while m_file stays open. The first closeFile resets
  // `file` to -1, which is why the second call takes the nothing-to-close path and leaves m_file
  // alone.
  file = H5Utilities::openFile(m_path, true);
  EXPECT_EQ(H5Utilities::closeFile(file), 0);
  EXPECT_EQ(H5Utilities::closeFile(file), 1) << "a second close does nothing";
}

// ---- write failures --------------------------------------------------------------

// A file whose writes fail (the disk full, a file-size limit reached) is
// reported as not written and closed for good: HDF5 keeps a file it could
// not close in its table and crashes on it when the process ends, so each
// case runs in a child process that ends as programs do (exit, which runs
// HDF5's own clean-up). The child's exit status tells what went wrong.
enum ChildResult : int
{
  // An exit status holds only eight bits, and endOfChild reports signals as 128 and up, so values
  // here must stay between 0 and 127 to be told apart.
  Done = 0,
  NotCreated = 2,
  CloseReportedSuccess = 3,
  LeftOpen = 4,
  WritesNeverFailed = 5,
  CannotArrange = 77 // the case cannot be set up here (no mount namespace)
};

// Runs `body` in a forked child and returns its exit status, 128 plus the signal number if a
// signal ended it (a segmentation fault, signal 11, gives 139), or -1 if the fork or the wait
// failed.
int endOfChild(const std::function<int()>& body)
{
  // The child inherits a copy of any unflushed output, and its exit would write that copy out a
  // second time.
  std::cout.flush();
  const pid_t pid = fork();
  if(pid == 0)
  {
    // exit doesn't return, so the child never goes on to run the rest of the test program.
    std::exit(body());
  }
  int raw = 0;
  if(pid < 0 || waitpid(pid, &raw, 0) != pid)
  {
    return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Writes datasets into `path` until well past 256 KiB and closes it.
int writePastTheLimit(const std::string& path)
{
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::create(path);
  if(!file.valid())
  {
    return NotCreated;
  }
  // 32768 floats of 4 bytes. The eight datasets below ask for 1 MiB together, four times the space
  // the callers allow, so the limit is passed well before the last one.
  const std::vector<float> values(32768, 1.5f); // 128 KiB
  const hsize_t dims[1] = {values.size()};
  bool failed = false;
  for(int i = 0; i < 8; ++i)
  {
    // The write stands before `|| failed` so that it is carried out on each pass. With the
    // operands swapped, the first failure would short-circuit the later writes.
    failed = H5Lite::writePointerDataset(file.get(), "d" + std::to_string(i), 1, dims, values.data()) < 0 || failed;
  }
  // The close has to report an error, since data that was accepted earlier never reached the disk.
  // Success here would tell the caller that an incomplete file is good.
  if(file.close() >= 0)
  {
    return CloseReportedSuccess;
  }
  // Counts the open identifiers of all files in the process. A failed close must still release the
  // file, so none may remain.
  if(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) != 0)
  {
    return LeftOpen;
  }
  // If no write failed, the limit was never felt through the write calls, and the case is reported
  // as such and not as passed.
  return failed ? Done : WritesNeverFailed;
}

TEST(H5UtilitiesWriteFailures, AFileThatCannotBeWrittenIsReportedAndClosed)
{
  // The parent owns the folder. The child ends through exit, which doesn't destroy local objects
  // of the calling functions, so its copy of `temp` doesn't remove the folder.
  const OrvexTest::TempDir temp;
  const std::filesystem::path dir = temp.root();
  std::filesystem::create_directories(dir / "small");
  // The setting belongs to the process and is inherited across fork, so it is made once here and
  // put back at the end of the test.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); // HDF5's stacks would only fill the log
  struct Case
  {
    const char* what;
    std::function<int()> child;
  };
  const Case cases[] = {
      {"file-size limit",
       [&] {
         // By default SIGXFSZ ends a process that writes past its file-size limit. When it is
         // ignored, the write fails with an error instead, which is the situation to be tested.
         signal(SIGXFSZ, SIG_IGN);
         // Soft and hard limit are both 256 KiB. They are set in the child only, so the test
         // program keeps its own limits.
         const rlimit limit{256 * 1024, 256 * 1024};
         setrlimit(RLIMIT_FSIZE, &limit);
         return writePastTheLimit((dir / "limited.h5").string());
       }},
      {"full file system",
       [&] {
         // A 256 KiB file system of the child's own, gone when it ends.
         const std::string small = (dir / "small").string();
         // The order matters: first a mount namespace of the child's own, then all its mounts made
         // private, then the tmpfs. Without the private step the new mount could propagate to the
         // parent namespace. The first failure stops the chain, for instance when the process
         // lacks the privilege for unshare.
         if(unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
         {
           // The cast gives both return statements of the lambda the type int; with an enum and an
           // int, its return type couldn't be deduced.
           return static_cast<int>(CannotArrange);
         }
         return writePastTheLimit(small + "/full.h5");
       }},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The redirected standard output is inherited by the child, so what it prints is collected too
    // and can be shown with a failure.
    testing::internal::CaptureStdout();
    const int result = endOfChild(c.child);
    const std::string out = testing::internal::GetCapturedStdout();
    // A machine that doesn't permit the mount counts as neither passed nor failed. The note is
    // printed after the capture has ended, so it reaches the log.
    if(result == CannotArrange)
    {
      std::cout << c.what << ": not tried, no file system of its own can be mounted here" << std::endl;
      continue;
    }
    EXPECT_EQ(result, Done) << "(signals show as 128 + signal)\n" << out;
  }
  // Turns HDF5's error printing on standard error back on. Later tests in the same process that
  // expect an empty error stream would otherwise pass even if a call left HDF5 errors to be
  // printed.
  H5Eset_auto2(H5E_DEFAULT, reinterpret_cast<H5E_auto2_t>(H5Eprint2), stderr);
}

// ---- objects -------------------------------------------------------------------

TEST_F(H5FileTest, OpenHDF5ObjectOpensGroupsAndDatasets)
{
  makeGroup(m_file, "g");
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "g/d", 1), 0);
  const hid_t group = H5Utilities::openHDF5Object(m_file, "g");
  EXPECT_EQ(H5Iget_type(group), H5I_GROUP);
  // Opened relative to the group, so "d" must resolve to /g/d and not to an object of the file's
  // root.
  const hid_t dataset = H5Utilities::openHDF5Object(group, "d");
  EXPECT_EQ(H5Iget_type(dataset), H5I_DATASET);
  EXPECT_GE(H5Utilities::closeHDF5Object(dataset), 0);
  EXPECT_GE(H5Utilities::closeHDF5Object(group), 0);

  // An absent object is no error, wherever along the path it is missing.
  hid_t missing = 0;
  CapturedOutput out;
  // The missing part is the last, the first or a middle one, with and without a leading slash;
  // "g/d/x" goes through a dataset, which can't have children. H5Lexists itself fails when a
  // middle part is missing, so the silence on standard error matters for these paths.
  for(const char* path : {"g/none", "none", "none/d", "/g/none/d", "g/d/x"})
  {
    SCOPED_TRACE(path);
    out = captureOutput([&] { missing = H5Utilities::openHDF5Object(m_file, path); });
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
  }

  const hid_t type = H5Tcopy(H5T_NATIVE_INT32);
  // Committing turns `type` into an identifier of an object in the file, so it has to be closed to
  // keep the tear-down count right.
  H5Tcommit2(m_file, "t", type, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Tclose(type);
  out = captureOutput([&] { missing = H5Utilities::openHDF5Object(m_file, "t"); });
  EXPECT_EQ(missing, -1);
  // The 2 is HDF5's object type number for a named datatype, which openHDF5Object reports on
  // standard output and doesn't open.
  EXPECT_EQ(out.out, "Unknonwn HDF Type: 2\n");
}

TEST_F(H5FileTest, CloseHDF5ObjectClosesEveryKindOfIdentifier)
{
  // A negative identifier gives 0 here, unlike closeFile, which gives 1.
  EXPECT_EQ(H5Utilities::closeHDF5Object(-1), 0);
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, "d", "a", 1), 0);
  makeGroup(m_file, "g");
  // After H5Tcommit2 this same identifier refers to the named datatype in the file, so it serves
  // as the last entry of the table and is closed in the loop.
  const hid_t named = H5Tcopy(H5T_NATIVE_INT32);
  H5Tcommit2(m_file, "t", named, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);

  const std::vector<std::pair<const char*, hid_t>> ids = {
      {"file", H5Utilities::openFile(m_path, true)},
      {"group", H5Gopen2(m_file, "g", H5P_DEFAULT)},
      {"dataset", H5Dopen2(m_file, "d", H5P_DEFAULT)},
      {"attribute", H5Aopen_by_name(m_file, "d", "a", H5P_DEFAULT, H5P_DEFAULT)},
      {"dataspace", H5Screate(H5S_SCALAR)},
      {"transient datatype", H5Tcopy(H5T_C_S1)},
      {"named datatype", named},
  };
  for(const auto& [kind, id] : ids)
  {
    SCOPED_TRACE(kind);
    ASSERT_GE(id, 0);
    herr_t status = -1;
    // `id` is a structured binding, which C++17 lambdas can't capture directly, so it is copied
    // into a variable of the lambda's own.
    const auto out = captureOutput([&, id = id] { status = H5Utilities::closeHDF5Object(id); });
    EXPECT_GE(status, 0);
    EXPECT_LE(H5Iis_valid(id), 0);
    EXPECT_EQ(out.out, "");
  }
}

TEST_F(H5FileTest, ObjectKinds)
{
  makeGroup(m_file, "g");
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  const hid_t type = H5Tcopy(H5T_NATIVE_INT32);
  H5Tcommit2(m_file, "t", type, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Tclose(type);
  struct Row
  {
    const char* path;
    int kind;
    bool group;
  };
  // "/" is included because the root group is reached without a link name, yet has to be
  // recognised as a group like "g".
  for(const Row& row : {Row{"g", H5O_TYPE_GROUP, true}, Row{"/", H5O_TYPE_GROUP, true},
                        Row{"d", H5O_TYPE_DATASET, false}, Row{"t", H5O_TYPE_NAMED_DATATYPE, false}})
  {
    SCOPED_TRACE(row.path);
    int kind = -1;
    EXPECT_GE(H5Utilities::getObjectType(m_file, row.path, kind), 0);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(H5Utilities::isGroup(m_file, row.path), row.group);
  }
  // 99 is no object type, so finding it unchanged shows that a failed lookup leaves the output
  // argument alone.
  int kind = 99;
  captureOutput([&] { EXPECT_LT(H5Utilities::getObjectType(m_file, "none", kind), 0); });
  EXPECT_EQ(kind, 99);
  bool group = true;
  // For an absent object isGroup answers false but also prints a line, so it isn't a silent test
  // for existence.
  const auto out = captureOutput([&] { group = H5Utilities::isGroup(m_file, "none"); });
  EXPECT_FALSE(group);
  EXPECT_EQ(out.out, "Error in methd H5Gget_objinfo\n");
}

TEST_F(H5FileTest, ObjectNameAtIndexAppendsTheName)
{
  // Created in reverse alphabetical order, so index 0 giving "alpha" shows that the index follows
  // the names and not the order of creation.
  makeGroup(m_file, "beta");
  makeGroup(m_file, "alpha");
  std::string name = "x:";
  // The result is the length of the name alone: 5 for "alpha", although the string now holds 7
  // characters with its prefix.
  EXPECT_EQ(H5Utilities::objectNameAtIndex(m_file, 0, name), 5);
  EXPECT_EQ(name, "x:alpha");
  name.clear();
  EXPECT_EQ(H5Utilities::objectNameAtIndex(m_file, 1, name), 4);
  EXPECT_EQ(name, "beta");
  // Success appends to the string, but failure empties it. Both an index one past the last object
  // and a negative one are tried, each with text that must disappear.
  name = "stale";
  captureOutput([&] {
    EXPECT_EQ(H5Utilities::objectNameAtIndex(m_file, 2, name), -1);
    EXPECT_EQ(name, "");
    name = "stale";
    EXPECT_EQ(H5Utilities::objectNameAtIndex(m_file, -1, name), -1);
  });
  EXPECT_EQ(name, "");
}

TEST_F(H5FileTest, GetObjectPathDropsTheLeadingSlash)
{
  makeGroup(m_file, "a");
  makeGroup(m_file, "a/b");
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "a/b/d", 1), 0);
  const hid_t root = H5Gopen2(m_file, "/", H5P_DEFAULT);
  const hid_t group = H5Gopen2(m_file, "a/b", H5P_DEFAULT);
  const hid_t dataset = H5Dopen2(group, "d", H5P_DEFAULT);
  // The root is the exception: removing its slash would leave an empty path. The other paths run
  // from the root of the file, even for the dataset that was opened relative to its group.
  EXPECT_EQ(H5Utilities::getObjectPath(root), "/");
  EXPECT_EQ(H5Utilities::getObjectPath(group), "a/b");
  EXPECT_EQ(H5Utilities::getObjectPath(dataset, true), "a/b/d");
  EXPECT_EQ(H5Utilities::getObjectPath(dataset, false), "a/b/d");
  H5Dclose(dataset);
  H5Gclose(group);
  H5Gclose(root);
}

TEST(H5UtilitiesNames, ExtractObjectName)
{
  struct Row
  {
    const char* path;
    const char* name;
  };
  // The name starts at the last slash and includes it: "a/b/c" gives "/c" and "a/" gives "/". A
  // path without a slash comes back whole.
  for(const Row& row : {Row{"a/b/c", "/c"}, Row{"c", "c"}, Row{"/c", "/c"}, Row{"a/", "/"}, Row{"", ""}})
  {
    EXPECT_EQ(H5Utilities::extractObjectName(row.path), row.name) << row.path;
  }
}

// ---- groups --------------------------------------------------------------------

TEST_F(H5FileTest, CreateGroupCreatesOrOpensAndRefusesADataset)
{
  // createGroup returns an open identifier whether it made the group or found it, and the caller
  // has to close it.
  const hid_t created = H5Utilities::createGroup(m_file, "g");
  ASSERT_GE(created, 0);
  H5Gclose(created);
  const hid_t opened = H5Utilities::createGroup(m_file, "g");
  ASSERT_GE(opened, 0);
  EXPECT_EQ(H5Iget_type(opened), H5I_GROUP);
  H5Gclose(opened);

  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  hid_t refused = 0;
  const auto out = captureOutput([&] { refused = H5Utilities::createGroup(m_file, "d"); });
  EXPECT_LT(refused, 0);
  EXPECT_EQ(out.err, "");
}

// One call of createGroupsFromPath: the path, the exact status, and the groups that must exist
// afterwards, given as paths from the file's root.
struct GroupPathRow
{
  const char* path;
  herr_t expected;
  std::vector<const char*> created;
};

TEST_F(H5FileTest, CreateGroupsFromPath)
{
  // The rows run in order on one file, so the second meets the groups of the first, and the
  // relative call after the loop relies on "a" being there. Slashes at either end are ignored, but
  // a path made of slashes alone names no group and gives -1.
  const std::vector<GroupPathRow> rows = {
      {"/a/b/", 0, {"a", "a/b"}},
      {"/a/b/", 0, {"a", "a/b"}}, // again: reuses what exists
      {"x/y/z", 0, {"x", "x/y", "x/y/z"}},
      {"single", 0, {"single"}},
      {"/lead", 0, {"lead"}},
      {"trail/", 0, {"trail"}},
      {"/", -1, {}},
      {"//", -1, {}},
  };
  for(const GroupPathRow& row : rows)
  {
    SCOPED_TRACE(row.path);
    herr_t status = 1;
    const auto out = captureOutput([&] { status = H5Utilities::createGroupsFromPath(row.path, m_file); });
    EXPECT_EQ(status, row.expected);
    EXPECT_EQ(out.err, "");
    for(const char* group : row.created)
    {
      EXPECT_TRUE(H5Utilities::isGroup(m_file, group)) << group;
    }
  }
  // Relative to a group, not to the file.
  const hid_t parent = H5Gopen2(m_file, "a", H5P_DEFAULT);
  EXPECT_EQ(H5Utilities::createGroupsFromPath("c/d", parent), 0);
  H5Gclose(parent);
  EXPECT_TRUE(H5Utilities::isGroup(m_file, "a/c/d"));

  herr_t status = 0;
  // Zero is refused as a parent as well, not just negative identifiers, and the refusal comes with
  // a message.
  const auto out = captureOutput([&] { status = H5Utilities::createGroupsFromPath("a/b", 0); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.out, "Bad parent Id. Returning from createGroupsFromPath\n");
}

TEST_F(H5FileTest, CreateGroupsFromPathFailsOverADataset)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  struct Row
  {
    const char* path;
    const char* message;
  };
  // The form of the path decides which message appears: a single name, a name after a leading
  // slash, or a dataset in the place of a parent group.
  for(const Row& row : {Row{"d", "Error creating group: d err:-1\n"},
                        Row{"/d", "Error creating group 'd' for group id "},
                        Row{"d/e", "Error creating group:-1\n"}})
  {
    SCOPED_TRACE(row.path);
    herr_t status = 0;
    const auto out = captureOutput([&] { status = H5Utilities::createGroupsFromPath(row.path, m_file); });
    EXPECT_LT(status, 0);
    // Only the beginning is compared, because the message for "/d" goes on with a group identifier
    // that differs between runs.
    EXPECT_EQ(out.out.rfind(row.message, 0), 0U) << out.out;
  }
}

TEST_F(H5FileTest, CreateGroupsForDataset)
{
  // 1 says that the path holds no group to create, while 0 further down says that the groups were
  // created.
  EXPECT_EQ(H5Utilities::createGroupsForDataset("Data", m_file), 1);
  EXPECT_EQ(H5Utilities::createGroupsForDataset("/Data", m_file), 1);
  std::vector<std::string> names;
  H5Utilities::getGroupObjects(m_file, H5Utilities::AnyObject, names);
  EXPECT_TRUE(names.empty()) << "nothing is created for a bare name";

  EXPECT_EQ(H5Utilities::createGroupsForDataset("a/b/Data", m_file), 0);
  EXPECT_TRUE(H5Utilities::isGroup(m_file, "a"));
  EXPECT_TRUE(H5Utilities::isGroup(m_file, "a/b"));
  // The last part of the path is the dataset's own name; it is left for the caller to create.
  EXPECT_FALSE(exists("a/b/Data"));
  EXPECT_EQ(H5Utilities::createGroupsForDataset("/c/Data", m_file), 0);
  EXPECT_TRUE(H5Utilities::isGroup(m_file, "c"));
}

TEST_F(H5FileTest, GetGroupObjectsFiltersAndKeepsNameOrder)
{
  makeGroup(m_file, "top");
  makeGroup(m_file, "top/zeta");
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "top/middle", 1), 0);
  makeGroup(m_file, "top/alpha");
  const hid_t top = H5Gopen2(m_file, "top", H5P_DEFAULT);
  struct Row
  {
    int filter;
    std::vector<std::string> expected;
  };
  // The filters are bits and can be combined with |. The objects were created as zeta, middle,
  // alpha, so the expected lists also show that the order is by name.
  for(const Row& row : {Row{H5Utilities::Groups, {"alpha", "zeta"}}, Row{H5Utilities::Datasets, {"middle"}},
                        Row{H5Utilities::Groups | H5Utilities::Datasets, {"alpha", "middle", "zeta"}},
                        Row{H5Utilities::AnyObject, {"alpha", "middle", "zeta"}}})
  {
    SCOPED_TRACE(row.filter);
    // The entry put in beforehand must survive, since getGroupObjects appends to the list and
    // doesn't clear it.
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(H5Utilities::getGroupObjects(top, row.filter, names), 0);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    EXPECT_EQ(names, expected);
  }
  // An empty group is a success with no names, unlike the invalid identifier below, which is an
  // error.
  const hid_t empty = H5Gcreate2(m_file, "empty", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  std::vector<std::string> names;
  EXPECT_EQ(H5Utilities::getGroupObjects(empty, H5Utilities::AnyObject, names), 0);
  EXPECT_TRUE(names.empty());
  H5Gclose(empty);
  H5Gclose(top);

  herr_t status = 0;
  const auto out = captureOutput([&] { status = H5Utilities::getGroupObjects(-1, H5Utilities::AnyObject, names); });
  EXPECT_LT(status, 0);
  EXPECT_EQ(out.out, "Error getting number of objects for group: -1\n");
}

// ---- attributes ----------------------------------------------------------------

TEST_F(H5FileTest, GetAllAttributeNames)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  // Written in reverse alphabetical order, so the expected lists below show the names sorted and
  // not in order of creation.
  ASSERT_EQ(H5Lite::writeStringAttribute(m_file, "d", "zz", "1"), 0);
  ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, "d", "aa", 2), 0);

  std::vector<std::string> names = {"old"};
  EXPECT_GE(H5Utilities::getAllAttributeNames(m_file, "d", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"aa", "zz"})) << "the path form clears the list";

  const hid_t dataset = H5Dopen2(m_file, "d", H5P_DEFAULT);
  names = {"old"};
  EXPECT_GE(H5Utilities::getAllAttributeNames(dataset, names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"old", "aa", "zz"})) << "the identifier form appends";
  H5Dclose(dataset);

  EXPECT_EQ(H5Utilities::getAllAttributeNames(-1, names), -1);
  // The list still holds names from the calls above. The path form empties it even when the object
  // doesn't exist, so no old names remain after a failure.
  captureOutput([&] { EXPECT_LT(H5Utilities::getAllAttributeNames(m_file, "none", names), 0); });
  EXPECT_TRUE(names.empty());
}

TEST_F(H5FileTest, ProbeForAttributeFindsOnlyWhatExistsAndPrintsNothing)
{
  ASSERT_EQ(H5Lite::writeScalarDataset(m_file, "d", 1), 0);
  ASSERT_EQ(H5Lite::writeScalarAttribute(m_file, "d", "a", 1), 0);
  struct Row
  {
    const char* object;
    const char* attribute;
    bool found;
  };
  for(const Row& row : {Row{"d", "a", true}, Row{"d", "b", false}, Row{"none", "a", false}, Row{"/", "a", false}})
  {
    SCOPED_TRACE(std::string(row.object) + " " + row.attribute);
    // Starts as the opposite of the expected answer, so a call that assigned nothing would fail
    // the row.
    bool found = !row.found;
    const auto out = captureOutput([&] { found = H5Utilities::probeForAttribute(m_file, row.object, row.attribute); });
    EXPECT_EQ(found, row.found);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
  }
}

// ---- type classes --------------------------------------------------------------

TEST(H5UtilitiesNames, TypeClassNames)
{
  // H5T_INTEGER is 0 and H5T_ARRAY is 10, so -1 and 11 lie just outside the listed classes on
  // either side and must give "OTHER".
  const std::vector<std::pair<int, std::string>> rows = {
      {H5T_INTEGER, "H5T_INTEGER"},     {H5T_FLOAT, "H5T_FLOAT"},   {H5T_TIME, "H5T_TIME"},
      {H5T_STRING, "H5T_STRING"},       {H5T_BITFIELD, "H5T_BITFIELD"}, {H5T_OPAQUE, "H5T_OPAQUE"},
      {H5T_COMPOUND, "H5T_COMPOUND"},   {H5T_REFERENCE, "H5T_REFERENCE"}, {H5T_ENUM, "H5T_ENUM"},
      {H5T_VLEN, "H5T_VLEN"},           {H5T_ARRAY, "H5T_ARRAY"},   {-1, "OTHER"},
      {11, "OTHER"},
  };
  for(const auto& [value, name] : rows)
  {
    EXPECT_EQ(H5Utilities::HDFClassTypeAsStr(value), name) << value;
    const auto out = captureOutput([value = value] { H5Utilities::printHDFClassType(value); });
    EXPECT_EQ(out.out, name + "\n");
  }
}

} // namespace
