// The importers write the data columns while the scan is being read
// (SliceDataStreamer). The file, the results and the messages must be those
// of an import that writes after the read: both are run side by side and
// the files compared object by object (content, not bytes: HDF5 stores
// times). The streamer's own rules (what stays in the file after each kind
// of failure) are checked on a reader that reports chosen ranges.
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/H5SliceWriting.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/TSL/H5AngImporter.h"

#include "ScanFixtures.h"
#include "tests/support/TempDir.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using Orvex::H5Utilities;

namespace
{
// ---- what a file holds -------------------------------------------------------

std::string typeText(hid_t type)
{
  std::ostringstream o;
  const H5T_class_t typeClass = H5Tget_class(type);
  o << "class " << typeClass << " size " << H5Tget_size(type);
  // Sign and byte order are part of the text so that two columns with equal class and size, but
  // stored differently, still count as different.
  if(typeClass == H5T_INTEGER)
  {
    o << " sign " << H5Tget_sign(type) << " order " << H5Tget_order(type);
  }
  else if(typeClass == H5T_FLOAT)
  {
    o << " order " << H5Tget_order(type);
  }
  else if(typeClass == H5T_STRING)
  {
    o << " pad " << H5Tget_strpad(type) << " cset " << H5Tget_cset(type);
  }
  else if(typeClass == H5T_COMPOUND)
  {
    // A compound is described member by member through a recursive call, so nested compounds are
    // covered too. A member appears as its name, its byte offset after "@" and its own type text,
    // which makes a moved or renamed member show up as a difference.
    const int members = H5Tget_nmembers(type);
    for(int m = 0; m < members; ++m)
    {
      char* name = H5Tget_member_name(type, static_cast<unsigned>(m));
      const hid_t memberType = H5Tget_member_type(type, static_cast<unsigned>(m));
      o << " {" << name << " @" << H5Tget_member_offset(type, static_cast<unsigned>(m)) << " "
        << typeText(memberType) << "}";
      // HDF5 hands out a new type id and a newly allocated name for each member. The id has to be
      // closed and the name returned to the library's own allocator, not to free().
      H5Tclose(memberType);
      H5free_memory(name);
    }
  }
  return o.str();
}

// Gives the kind of the space and each dimension as current/maximum, for example "dims 500/500"
// for a fixed column of 500 points. The kind is needed because a scalar and a null space both have
// no dimensions and would otherwise read the same.
std::string spaceText(hid_t space)
{
  std::ostringstream o;
  const int rank = H5Sget_simple_extent_ndims(space);
  // A negative rank is HDF5's error value. Clamping it to 0 keeps the cast to size_t from asking
  // for a huge vector.
  std::vector<hsize_t> dims(static_cast<size_t>(std::max(rank, 0))), maxDims(dims.size());
  H5Sget_simple_extent_dims(space, dims.data(), maxDims.data());
  o << "kind " << H5Sget_simple_extent_type(space) << " dims";
  for(size_t d = 0; d < dims.size(); ++d)
  {
    o << " " << dims[d] << "/" << maxDims[d];
  }
  return o.str();
}

// Type, space and bytes of a dataset or attribute.
template <typename ReadFn>
std::string valueText(hid_t type, hid_t space, ReadFn read)
{
  // A negative count reports failure and is treated as no points, so the buffer stays empty.
  const hssize_t points = H5Sget_simple_extent_npoints(space);
  // The buffer holds points times element size: 200,000 points of 4 bytes take 800,000 bytes. The
  // callers pass the stored type as the memory type as well, so HDF5 converts nothing and the
  // bytes are compared as the file has them.
  std::string bytes(static_cast<size_t>(std::max<hssize_t>(points, 0)) * H5Tget_size(type), '\0');
  // With no bytes the read is skipped and counts as good. A failed read becomes the word
  // "unreadable" instead of a buffer of zeros that could pass for data.
  const bool ok = bytes.empty() || read(bytes.data()) >= 0;
  return typeText(type) + "; " + spaceText(space) + "; " + (ok ? "bytes " + bytes : std::string("unreadable"));
}

// State shared by all levels of the walk, handed to the HDF5 callback as a void pointer. The
// prefix is the path of the group being listed, without a trailing slash and empty for the root,
// so slice 3 gets the key "/3" and an attribute of it "/3@name".
struct Walk
{
  std::map<std::string, std::string> objects;
  std::string prefix;
};

void describeAttributes(hid_t object, const std::string& path, Walk& walk)
{
  H5O_info_t info;
  if(H5Oget_info(object, &info) < 0)
  {
    return;
  }
  for(hsize_t a = 0; a < info.num_attrs; ++a)
  {
    // The "." stands for the object itself. Going by name rather than by creation order keeps the
    // walk independent of the order in which an import wrote the attributes.
    const hid_t attr = H5Aopen_by_idx(object, ".", H5_INDEX_NAME, H5_ITER_INC, a, H5P_DEFAULT, H5P_DEFAULT);
    char name[256] = {};
    H5Aget_name(attr, sizeof(name), name);
    const hid_t type = H5Aget_type(attr);
    const hid_t space = H5Aget_space(attr);
    walk.objects[path + "@" + name] = valueText(type, space, [&](char* buf) { return H5Aread(attr, type, buf); });
    H5Sclose(space);
    H5Tclose(type);
    H5Aclose(attr);
  }
}

// Callback of H5Literate for one link. It records the object and, for a group, starts another
// H5Literate with itself as the callback. It returns 0 throughout because another value would end
// the iteration and leave the later siblings out of the comparison.
herr_t describeLink(hid_t group, const char* name, const H5L_info_t*, void* data)
{
  Walk& walk = *static_cast<Walk*>(data);
  const std::string path = walk.prefix + "/" + name;
  H5O_info_t info;
  // A soft link whose target does not exist fails here. It is recorded as an entry of its own, so
  // the walk goes on and the link still takes part in the comparison.
  if(H5Oget_info_by_name(group, name, &info, H5P_DEFAULT) < 0)
  {
    walk.objects[path] = "dangling";
    return 0;
  }
  if(info.type == H5O_TYPE_GROUP)
  {
    walk.objects[path] = "group";
    const hid_t child = H5Gopen2(group, name, H5P_DEFAULT);
    describeAttributes(child, path, walk);
    // The Walk is shared with the callers further up, so the prefix has to be put back after the
    // subgroup. Otherwise the next sibling of this group would be filed under the group's path.
    const std::string saved = walk.prefix;
    walk.prefix = path;
    H5Literate(child, H5_INDEX_NAME, H5_ITER_INC, nullptr, describeLink, &walk);
    walk.prefix = saved;
    H5Gclose(child);
    return 0;
  }
  if(info.type == H5O_TYPE_DATASET)
  {
    const hid_t dataset = H5Dopen2(group, name, H5P_DEFAULT);
    const hid_t type = H5Dget_type(dataset);
    const hid_t space = H5Dget_space(dataset);
    // Two datasets can return the same bytes and still have been created differently. The creation
    // properties and the allocated storage are therefore part of the description; a dataset that
    // was created but not written can read back as fill values while its storage size is 0.
    const hid_t dcpl = H5Dget_create_plist(dataset);
    H5D_fill_value_t fillDefined;
    H5D_fill_time_t fillTime;
    H5D_alloc_time_t allocTime;
    H5Pfill_value_defined(dcpl, &fillDefined);
    H5Pget_fill_time(dcpl, &fillTime);
    H5Pget_alloc_time(dcpl, &allocTime);
    std::ostringstream o;
    o << "dataset layout " << H5Pget_layout(dcpl) << " fill " << fillDefined << "/" << fillTime << " alloc "
      << allocTime << " storage " << H5Dget_storage_size(dataset) << "; "
      << valueText(type, space, [&](char* buf) { return H5Dread(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf); });
    walk.objects[path] = o.str();
    describeAttributes(dataset, path, walk);
    H5Pclose(dcpl);
    H5Sclose(space);
    H5Tclose(type);
    H5Dclose(dataset);
    return 0;
  }
  walk.objects[path] = "object of type " + std::to_string(info.type);
  return 0;
}

// Every object of the file by path: groups, datasets with their type,
// extent, layout, fill settings and bytes, attributes.
std::map<std::string, std::string> contentOf(const std::string& file)
{
  Walk walk;
  hid_t fileId = H5Utilities::openFile(file, true);
  // The failure becomes an entry under "/", a key the walk itself does not produce since a link
  // adds its name after the slash. Compared with a readable file it is reported as a difference.
  if(fileId < 0)
  {
    walk.objects["/"] = "cannot be opened";
    return walk.objects;
  }
  // The root's attributes are read through the file id. Its path is empty, so their keys start
  // with "@".
  describeAttributes(fileId, "", walk);
  H5Literate(fileId, H5_INDEX_NAME, H5_ITER_INC, nullptr, describeLink, &walk);
  H5Utilities::closeFile(fileId);
  return walk.objects;
}

// Compares the two descriptions in both directions: the first loop finds missing and differing
// objects, the second finds surplus ones. The failures do not stop the test, so one run lists all
// the differences. Only the path is printed, because a description contains the raw bytes of the
// object.
void expectSameContent(const std::string& expectedFile, const std::string& actualFile)
{
  const std::map<std::string, std::string> expected = contentOf(expectedFile);
  const std::map<std::string, std::string> actual = contentOf(actualFile);
  for(const auto& object : expected)
  {
    const auto it = actual.find(object.first);
    if(it == actual.end())
    {
      ADD_FAILURE() << object.first << " is missing";
    }
    else if(it->second != object.second)
    {
      ADD_FAILURE() << object.first << " differs";
    }
  }
  for(const auto& object : actual)
  {
    if(expected.count(object.first) == 0)
    {
      ADD_FAILURE() << object.first << " should not be there";
    }
  }
}

// Whether every link along path exists (prints nothing).
bool linkExists(hid_t fileId, const std::string& path)
{
  Orvex::H5ErrorPrintingGuard quiet;
  // H5Lexists reports an error, not "no", when a link before the last one is absent, so the path
  // is tested from the front: "7/Data/a" asks for "7", then "7/Data", then the whole. Paths are
  // given without a leading slash, which would make the first prefix empty.
  for(size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
  {
    if(H5Lexists(fileId, path.substr(0, slash).c_str(), H5P_DEFAULT) <= 0)
    {
      return false;
    }
  }
  return H5Lexists(fileId, path.c_str(), H5P_DEFAULT) > 0;
}

bool linkExists(const std::string& file, const std::string& path)
{
  hid_t fileId = H5Utilities::openFile(file, true);
  const bool exists = linkExists(fileId, path);
  H5Utilities::closeFile(fileId);
  return exists;
}

std::vector<std::string> datasetsIn(const std::string& file, const std::string& group)
{
  std::vector<std::string> names;
  hid_t fileId = H5Utilities::openFile(file, true);
  // An absent group gives the same empty list as a group without datasets. Tests that must tell
  // the two apart also ask linkExists.
  if(linkExists(fileId, group))
  {
    hid_t id = H5Utilities::openHDF5Object(fileId, group);
    H5Utilities::getGroupObjects(id, H5Utilities::Datasets, names);
    H5Utilities::closeHDF5Object(id);
  }
  H5Utilities::closeFile(fileId);
  return names;
}

// ---- imports -------------------------------------------------------------------

// The text without its last `lines` lines: a scan that ends early.
std::string withoutLastLines(std::string text, size_t lines)
{
  for(size_t i = 0; i < lines && !text.empty(); ++i)
  {
    text.pop_back(); // the line break
    // Removes what follows the previous line break but keeps that break, so the result ends like
    // the input: "a\nb\n" less one line is "a\nb", then "a\n". In the last remaining line no break
    // is found, npos + 1 wraps to 0 and the whole text goes, which ends the loop.
    text.erase(text.find_last_of('\n') + 1);
  }
  return text;
}

// What a caller can observe of a series of imports. There is one result for each slice, while
// condition and message are read once, after the last slice.
struct ImportRun
{
  std::vector<int> results;
  int condition = 0;
  std::string message;
  std::string output; // standard output
};

EbsdImporter::Pointer makeImporter(bool ang, bool stream)
{
  EbsdImporter::Pointer importer;
  if(ang)
  {
    importer = H5AngImporter::New();
  }
  else
  {
    importer = H5CtfImporter::New();
  }
  // This switch is the one difference between the two importers under comparison, so a difference
  // in the files or messages comes from the way the data is written.
  importer->setWriteWhileReading(stream);
  return importer;
}

// Imports each scan as slice z (the pairs' first) into the file h5, created
// anew or, with readOnly, opened read-only after it was created.
ImportRun importScans(bool ang, bool stream, const std::string& h5,
                      const std::vector<std::pair<int, std::string>>& slices, bool readOnly)
{
  ImportRun run;
  // One importer serves all the slices of a run, so anything a slice leaves behind in it, such as
  // an error, can affect the next one in both modes alike.
  EbsdImporter::Pointer importer = makeImporter(ang, stream);
  hid_t fileId = H5Utilities::createFile(h5);
  if(readOnly)
  {
    H5Utilities::closeFile(fileId);
    fileId = H5Utilities::openFile(h5, true);
  }
  // The capture starts after the file has been set up, so it holds what the imports print.
  // GoogleTest allows one capture of stdout at a time, so it has to be fetched before the next run
  // begins.
  testing::internal::CaptureStdout();
  for(const auto& slice : slices)
  {
    run.results.push_back(importer->importFile(fileId, slice.first, slice.second));
  }
  run.output = testing::internal::GetCapturedStdout();
  run.condition = importer->getErrorCondition();
  run.message = importer->getErrorMessage();
  H5Utilities::closeFile(fileId);
  return run;
}
} // namespace

using H5SliceStreamingTest = TempDirTest;

TEST_F(H5SliceStreamingTest, StreamedImportWritesWhatTheSequentialOneWrites)
{
  // 200,000 points: the reader hands the points on in several ranges.
  AngScanLayout bigAng;
  bigAng.columns = 500;
  bigAng.rows = 400;
  CtfScanLayout bigCtf;
  bigCtf.columns = 500;
  bigCtf.rows = 400;
  writeText(path("big.ang"), angText(bigAng));
  writeText(path("big.ctf"), ctfText(bigCtf));
  // The two scans break off at different places, and the table below expects 0 for both: a scan
  // that ends early still counts as an import, and its content must match as well.
  writeText(path("short.ang"), withoutLastLines(angText(bigAng), 76543));
  writeText(path("short.ctf"), withoutLastLines(ctfText(bigCtf), 12345));
  std::vector<std::pair<int, std::string>> angStack, ctfStack;
  for(int s = 0; s < 3; ++s)
  {
    AngScanLayout a;
    a.columns = 300;
    a.rows = 250;
    a.slice = s;
    CtfScanLayout c;
    c.columns = 300;
    c.rows = 250;
    c.slice = s;
    writeText(path("s" + std::to_string(s) + ".ang"), angText(a));
    writeText(path("s" + std::to_string(s) + ".ctf"), ctfText(c));
    // The slices are numbered 4, 5 and 6 while the files are s0 to s2, so the number in the file
    // has to come from the caller and not from the position in the stack.
    angStack.emplace_back(s + 4, path("s" + std::to_string(s) + ".ang"));
    ctfStack.emplace_back(s + 4, path("s" + std::to_string(s) + ".ctf"));
  }
  AngScanLayout noGrid;
  noGrid.grid = "Sqr";
  writeText(path("nogrid.ang"), angText(noGrid));

  // One comparison: the scans to import in order, and the result expected for each of them.
  struct Case
  {
    const char* name;
    bool ang;
    std::vector<std::pair<int, std::string>> slices;
    bool readOnly;
    std::vector<int> results;
  };
  const Case cases[] = {
      {"ang slice", true, {{3, path("big.ang")}}, false, {0}},
      {"ctf slice", false, {{0, path("big.ctf")}}, false, {0}},
      {"ang stack", true, angStack, false, {0, 0, 0}},
      {"ctf stack", false, ctfStack, false, {0, 0, 0}},
      {"ang premature end", true, {{1, path("short.ang")}}, false, {0}},
      {"ctf premature end", false, {{1, path("short.ctf")}}, false, {0}},
      {"ang read error", true, {{0, path("nogrid.ang")}}, false, {-1}},
      {"ctf read error", false, {{0, path("missing.ctf")}}, false, {-1}},
      // The slice exists: the first header value cannot be written again.
      {"ang same slice twice", true, {{2, path("big.ang")}, {2, path("big.ang")}}, false, {0, -1}},
      {"ctf same slice twice", false, {{2, path("big.ctf")}, {2, path("big.ctf")}}, false, {0, -1}},
      // Nothing can be created: the slice group fails (-500).
      {"ang read-only file", true, {{0, path("big.ang")}}, true, {-1}},
      {"ctf read-only file", false, {{0, path("big.ctf")}}, true, {-1}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const ImportRun sequential = importScans(c.ang, false, path("sequential.h5ebsd"), c.slices, c.readOnly);
    const ImportRun streamed = importScans(c.ang, true, path("streamed.h5ebsd"), c.slices, c.readOnly);
    // The table pins the sequential run, and the streamed run is then held against the sequential
    // one. A fault common to both modes would otherwise go unnoticed.
    EXPECT_EQ(sequential.results, c.results);
    EXPECT_EQ(streamed.results, sequential.results);
    EXPECT_EQ(streamed.condition, sequential.condition);
    EXPECT_EQ(streamed.message, sequential.message);
    EXPECT_EQ(streamed.output, sequential.output);
    // Compared after failed imports too, since what a failure leaves in the file must not depend
    // on the mode either.
    expectSameContent(path("sequential.h5ebsd"), path("streamed.h5ebsd"));
  }
}

TEST_F(H5SliceStreamingTest, FailedColumnWriteEndsTheImportWithTheArrayMessage)
{
  // A file-size limit makes the writes past it fail: the import must end
  // with -1 and a write message, never with success, a crash or a hang. Run
  // in a child process, which the limit applies to alone.
  AngScanLayout scan;
  scan.columns = 500;
  scan.rows = 400; // 800,000 bytes a column
  writeText(path("big.ang"), angText(scan));
  for(bool stream : {false, true})
  {
    SCOPED_TRACE(stream ? "streamed" : "sequential");
    const std::string h5 = path(stream ? "streamed.h5ebsd" : "sequential.h5ebsd");
    // Three columns of 800,000 bytes make 2,400,000 and fit below the limit; a fourth would reach
    // 3,200,000 and does not. SIGXFSZ is ignored because by default it kills the process, whereas
    // an ignored signal lets the write return an error. _Exit skips destructors and exit handlers,
    // which could try to write to the limited file again, and its code tells the parent whether
    // both the result and the message were right.
    EXPECT_EXIT(
        {
          std::signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit{};
          limit.rlim_cur = limit.rlim_max = 3000000; // past the third column
          setrlimit(RLIMIT_FSIZE, &limit);
          EbsdImporter::Pointer importer = makeImporter(true, stream);
          hid_t fileId = H5Utilities::createFile(h5);
          testing::internal::CaptureStdout();
          const int result = importer->importFile(fileId, 0, path("big.ang"));
          const std::string out = testing::internal::GetCapturedStdout();
          const bool reported = out.find("100% H5AngImporter Error: Could not write Ang ") != std::string::npos;
          std::_Exit(result == -1 && reported ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

namespace
{
// A reader of two float columns "a", "c" and an int column "b" (and any
// other name: none) that reports its points in the ranges it is given.
class RangeReader : public EbsdReader
{
public:
  RangeReader(size_t n, std::vector<std::pair<size_t, size_t>> ranges)
  : m_A(n)
  , m_B(n)
  , m_C(n)
  , m_Ranges(std::move(ranges))
  {
    // The columns follow different formulas, so a swapped column or a shifted range changes the
    // values. For 100,000 points the largest are 49,999.5, 699,993 and -99,999, which float and
    // int hold exactly, so the tests can compare with ==.
    for(size_t k = 0; k < n; ++k)
    {
      m_A[k] = static_cast<float>(k) * 0.5f;
      m_B[k] = static_cast<int>(k * 7);
      m_C[k] = -static_cast<float>(k);
    }
    setNumberOfElements(n);
  }
  int getXDimension() override { return 0; }
  void setXDimension(int) override {}
  int getYDimension() override { return 0; }
  void setYDimension(int) override {}
  void* getPointerByName(const std::string& name) override
  {
    // The pointers refer to the reader's own vectors, so the reader has to outlive a streamer that
    // uses them. "x/y" does have data, that of "c", so that the failure comes from creating a
    // dataset in a group "x" that does not exist, not from a null pointer.
    return name == "a" ? static_cast<void*>(m_A.data())
                       : name == "b" ? static_cast<void*>(m_B.data())
                                     : name == "c" || name == "x/y" ? static_cast<void*>(m_C.data()) : nullptr;
  }
  Ebsd::NumType getPointerType(const std::string& name) override
  {
    return name == "b" ? Ebsd::Int32 : Ebsd::Float;
  }
  int readFile() override
  {
    // Replays the chosen ranges as begin and end, the end not included, and does so even when they
    // leave gaps or run past the data. The values are there from the constructor on, and the
    // return value is 0 in any case; a failed read is simulated through the argument of finish().
    for(const auto& range : m_Ranges)
    {
      pointsReady(range.first, range.second);
    }
    return 0;
  }
  int readHeaderOnly() override { return 0; }
  void initPointers(size_t) override {}
  void deletePointers() override {}
  void transformData() override {}

  std::vector<float> m_A;
  std::vector<int> m_B;
  std::vector<float> m_C;

private:
  std::vector<std::pair<size_t, size_t>> m_Ranges;
};
} // namespace

TEST_F(H5SliceStreamingTest, StreamerKeepsOnlyCompleteColumns)
{
  const size_t n = 100000;
  struct Case
  {
    const char* name;
    std::vector<std::string> columns;
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t pointCount;
    bool readSucceeded;
    bool keepData;
    bool slice;                        // slice group in the file afterwards
    bool data;                         // its "Data" group
    size_t complete;                   // finish()
    std::vector<std::string> datasets; // in "Data", in name order
  };
  const std::vector<std::string> abc = {"a", "b", "c"};
  // Ranges of 1, 39,999, 1 and 59,999 points that join without a gap and add up to 100,000, so
  // both tiny and large ranges occur.
  const std::vector<std::pair<size_t, size_t>> inOrder = {{0, 1}, {1, 40000}, {40000, 40001}, {40001, n}};
  // The expected count covers the columns up to the first failure: with "x/y" in second place it
  // is 1, and "c" is not kept although it could be written. A column the reader does not hold
  // counts as done, hence 3 with two datasets. Incomplete points leave an empty "Data" group,
  // whereas a differing count or a failed read removes the slice itself.
  const Case cases[] = {
      {"every point in order", abc, inOrder, n, true, true, true, true, 3, {"a", "b", "c"}},
      {"a column the reader does not hold", {"a", "none", "b"}, inOrder, n, true, true, true, true, 3, {"a", "b"}},
      {"a column that cannot be created", {"a", "x/y", "c"}, inOrder, n, true, true, true, true, 1, {"a"}},
      {"a gap between ranges", abc, {{0, 10}, {20, n}}, n, true, true, true, true, 0, {}},
      {"a range past the end", abc, {{0, n + 1}}, n, true, true, true, true, 0, {}},
      {"points missing at the end", abc, {{0, n - 1}}, n, true, true, true, true, 0, {}},
      {"a header count that differs", abc, inOrder, n + 1, true, true, false, false, 0, {}},
      {"a failed read", abc, inOrder, n, false, false, false, false, 0, {}},
      {"data the importer did not take", abc, inOrder, n, true, false, true, false, 3, {}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string h5 = path("streamer.h5ebsd");
    RangeReader reader(n, c.ranges);
    hid_t fileId = H5Utilities::createFile(h5);
    size_t complete = 0;
    {
      const size_t count = c.pointCount;
      // The order matters: start() comes before the read so that the ranges reach the streamer,
      // finish() after it, and keepData() before the block ends. Without keepData() the "Data"
      // group is gone once the streamer has been destroyed, so the block closes before the file is
      // closed and examined.
      H5SliceWriting::SliceDataStreamer streamer(reader, c.columns, [count] { return count; });
      ASSERT_TRUE(streamer.start(fileId, 7));
      reader.readFile();
      complete = streamer.finish(c.readSucceeded);
      if(c.keepData)
      {
        streamer.keepData();
      }
    }
    H5Utilities::closeFile(fileId);
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(linkExists(h5, "7"), c.slice);
    EXPECT_EQ(linkExists(h5, "7/Data"), c.data);
    EXPECT_EQ(datasetsIn(h5, "7/Data"), c.datasets);
    if(!c.datasets.empty())
    {
      std::vector<float> a(n);
      std::vector<int> b(n);
      hid_t file = H5Utilities::openFile(h5, true);
      EXPECT_GE(Orvex::H5Lite::readPointerDataset(file, "7/Data/a", a.data(), n), 0);
      EXPECT_EQ(a, reader.m_A);
      // In the cases that keep data, a count of 3 goes with a dataset "b". The case with a count
      // of 1 has "a" alone, and reading "b" there would fail.
      if(c.complete == 3)
      {
        EXPECT_GE(Orvex::H5Lite::readPointerDataset(file, "7/Data/b", b.data(), n), 0);
        EXPECT_EQ(b, reader.m_B);
      }
      H5Utilities::closeFile(file);
    }
  }
}

TEST_F(H5SliceStreamingTest, StreamerLeavesAnExistingSliceAlone)
{
  const std::string h5 = path("existing.h5ebsd");
  hid_t fileId = H5Utilities::createFile(h5);
  // The group is made beforehand and left empty, so anything found in it later must come from the
  // streamer.
  H5Utilities::closeHDF5Object(H5Utilities::createGroup(fileId, "7"));
  RangeReader reader(10, {{0, 10}});
  {
    H5SliceWriting::SliceDataStreamer streamer(reader, {"a"}, [] { return size_t(10); });
    EXPECT_FALSE(streamer.start(fileId, 7));
    // The reader still reports its range after the refused start. That must neither write anything
    // nor disturb finish(), which then counts no column.
    reader.readFile();
    EXPECT_EQ(streamer.finish(true), 0u);
  }
  H5Utilities::closeFile(fileId);
  // The group was there before the streamer, so it must survive, unlike the slice group that a
  // failed read removes in the test above.
  EXPECT_TRUE(linkExists(h5, "7"));
  EXPECT_FALSE(linkExists(h5, "7/Data"));
}
