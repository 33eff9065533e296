// The .h5ebsd volume reader's panel in the real ParaView client: a volume is
// opened the way the GUI opens it (information pass before the panel is
// made), the panel's values are checked against the file, and the slice
// range and the quality filters typed into the panel reach the proxy on
// Apply and change the data.

#include "PanelTestSupport.h"

#include "tests/h5ebsd/VolumeFixtures.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPipelineSource.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "vtkPVArrayInformation.h"
#include "vtkPVDataInformation.h"
#include "vtkPVDataSetAttributesInformation.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMSourceProxy.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace OrvexPanelTest;

namespace
{
class VolumeReaderPanel : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Folder.isValid());
    VolumeLayout layout;
    layout.zStart = 2; // slices 2, 3, 4
    layout.stacking = Ebsd::HighToLow;
    this->File = QString::fromStdString(buildVolume(this->Folder.path().toStdString(), layout));
  }
  QTemporaryDir Folder;
  QString File;
};

std::vector<std::string> filterElements(vtkSMProxy* proxy)
{
  vtkSMPropertyHelper helper(proxy, "QualityFilters");
  std::vector<std::string> values;
  for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
  {
    values.emplace_back(helper.GetAsString(i));
  }
  return values;
}
} // namespace

TEST_F(VolumeReaderPanel, ShowsTheVolumeAndAppliesRangeAndFilters)
{
  pqServer* session = pluginServer();
  pqPipelineSource* source = pqApplicationCore::instance()->getObjectBuilder()->createReader(
    "sources", "H5EbsdVolumeReader", { this->File }, session);
  ASSERT_NE(source, nullptr);
  vtkSMProxy* reader = source->getProxy();
  auto widget = propertiesOf(reader);
  ASSERT_NE(widget->findChild<QWidget*>("pqH5EbsdVolumeReaderPanel"), nullptr)
    << "the plugin's panel is not used";

  const std::pair<const char*, const char*> shown[] = {
    { "m_Dimensions", "4 x 3 x 3" },
    { "m_Resolution", "0.5 x 0.75 x 2" },
    { "m_SliceRange", "2 to 4" },
    { "m_StackingOrder", "High To Low" },
    { "m_Manufacturer", "TSL" },
    { "m_RotateSlice", "0" },
    { "m_ReorderArray", "0" },
    { "m_AlignEulers", "0" },
    { "m_Phases", "1 Nickel (m-3m)\n2 Titanium (6/mmm)" },
  };
  for (const auto& value : shown)
  {
    EXPECT_EQ(child<QLabel>(widget.get(), value.first)->text().toStdString(), value.second)
      << value.first;
  }
  // The whole stack by default, and only the file's slices to choose from.
  auto* zStart = child<QSpinBox>(widget.get(), "ZStart");
  auto* zEnd = child<QSpinBox>(widget.get(), "ZEnd");
  EXPECT_EQ(zStart->value(), 2);
  EXPECT_EQ(zEnd->value(), 4);
  EXPECT_EQ(zStart->minimum(), 2);
  EXPECT_EQ(zEnd->maximum(), 4);

  zStart->setValue(3);
  auto* filters = child<QPlainTextEdit>(widget.get(), "QualityFilters");
  filters->setFocus();
  QTest::keyClicks(filters, "Confidence Index>0.05");
  QTest::keyClick(filters, Qt::Key_Return);
  QTest::keyClick(filters, Qt::Key_Return);
  QTest::keyClicks(filters, " Image Quality < 110 ");
  widget->apply();
  EXPECT_EQ(vtkSMPropertyHelper(reader, "ZStart").GetAsInt(), 3);
  EXPECT_EQ(vtkSMPropertyHelper(reader, "ZEnd").GetAsInt(), 4);
  EXPECT_EQ(filterElements(reader),
    (std::vector<std::string>{ "Confidence Index>0.05", "Image Quality < 110" }));

  auto* proxy = vtkSMSourceProxy::SafeDownCast(reader);
  proxy->UpdatePipeline();
  vtkPVDataInformation* info = proxy->GetDataInformation(0);
  // The default layout: one image of two slices, with the eight columns,
  // "Indexed" and "Good Voxels" as its point arrays.
  EXPECT_EQ(info->GetNumberOfPoints(), 4 * 3 * 2);
  EXPECT_EQ(info->GetPointDataInformation()->GetNumberOfArrays(), 10);
  ASSERT_NE(info->GetPointDataInformation()->GetArrayInformation("Good Voxels"), nullptr);

  // Values set on the proxy (a script, a loaded state) show in the panel.
  vtkSMPropertyHelper(reader, "QualityFilters").SetNumberOfElements(1);
  vtkSMPropertyHelper(reader, "QualityFilters").Set(0, "Fit>1");
  reader->UpdateVTKObjects();
  widget->reset();
  EXPECT_EQ(filters->toPlainText().toStdString(), "Fit>1");
  screenshot(widget.get(), "pqH5EbsdVolumeReaderPanel");

  pqApplicationCore::instance()->getObjectBuilder()->destroy(source);
}
