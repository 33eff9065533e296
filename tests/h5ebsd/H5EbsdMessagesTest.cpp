// The importers, slice readers and volume readers send their messages, and
// those of the HDF5 helpers they call, to the sink set on them; nothing of
// it reaches standard output.

#include "H5Support/H5Utilities.h"
#include "common/MessageSink.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/TSL/H5AngImporter.h"
#include "ebsd/TSL/H5AngReader.h"

#include "ScanFixtures.h"
#include "VolumeFixtures.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

using Orvex::H5Utilities;
using Orvex::MessageLevel;

namespace
{
// Gathers sink messages for later checks, with errors kept apart from every other level.
struct Collected
{
  std::vector<std::string> errors;
  std::vector<std::string> others;

  // The returned function captures this, so the object must stay where it is and outlive the last
  // message sent through it; a copy would leave the sink filling the original.
  Orvex::MessageSink sink()
  {
    return [this](MessageLevel level, const std::string& text) {
      (level == MessageLevel::Error ? errors : others).push_back(text);
    };
  }
  bool hasError(const std::string& part) const
  {
    for(const std::string& e : errors)
    {
      if(e.find(part) != std::string::npos)
      {
        return true;
      }
    }
    return false;
  }
};
} // namespace

using H5EbsdMessagesTest = TempDirTest;

TEST_F(H5EbsdMessagesTest, ImporterTakesTheMessagesOfItsHdf5Writes)
{
  writeText(path("a.ang"), angText(AngScanLayout()));
  H5AngImporter::Pointer importer = H5AngImporter::New();
  Collected got;
  importer->setMessageSink(got.sink());
  hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
  // This import has to succeed first, because it creates slice 1 and so sets up the collision for
  // the second call.
  ASSERT_EQ(importer->importFile(fileId, 1, path("a.ang")), 0);
  // The slice exists already: the first header value cannot be written.
  testing::internal::CaptureStdout();
  EXPECT_EQ(importer->importFile(fileId, 1, path("a.ang")), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  H5Utilities::closeFile(fileId);
  EXPECT_FALSE(got.errors.empty() && got.others.empty());
  bool named = false;
  // The text may arrive at error level or at another one, so both lists are searched; the test
  // fixes that the message arrives, not its level.
  for(const std::vector<std::string>* list : {&got.errors, &got.others})
  {
    for(const std::string& text : *list)
    {
      named = named || text.find("data set name 'TEM_PIXperUM'") != std::string::npos;
    }
  }
  EXPECT_TRUE(named) << "the write failure's message reached the importer's sink";
}

TEST_F(H5EbsdMessagesTest, SliceAndVolumeReadersTakeTheirMessages)
{
  VolumeLayout layout;
  const std::string volume = buildVolume(m_Dir, layout);

  H5AngReader::Pointer slice = H5AngReader::New();
  Collected sliceGot;
  slice->setMessageSink(sliceGot.sink());
  slice->setFileName(volume);
  // The default layout must hold no slice 7, since this read has to fail on the path and not on
  // the file.
  slice->setHDF5Path("7");
  testing::internal::CaptureStdout();
  EXPECT_LT(slice->readFile(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(sliceGot.hasError("H5AngReader Error: Could not open path '7'"));

  H5AngVolumeReader::Pointer reader = H5AngVolumeReader::New();
  Collected volumeGot;
  reader->setMessageSink(volumeGot.sink());
  reader->setFileName(path("absent.h5ebsd"));
  // Twelve values match the 4 x 3 x 1 volume requested below. One buffer can serve for all three
  // angles because the file does not exist, so the load fails before there is data to store.
  std::vector<float> e(12);
  std::vector<int> phases(12);
  testing::internal::CaptureStdout();
  EXPECT_LT(reader->loadData(e.data(), e.data(), e.data(), phases.data(), nullptr, 4, 3, 1, Ebsd::LowToHigh, {}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(volumeGot.hasError("Error Opening file '" + path("absent.h5ebsd") + "'"));
}
