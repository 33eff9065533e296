// The grain-reader panels in the real ParaView client: a grain file written
// by the test in the data-set layout is opened the way the GUI opens it, and
// the panel is driven through pqProxyWidget. Checks read the reader's
// property values and output after apply(), not only the widgets.

#include "PanelTestSupport.h"

#include "H5Support/H5Utilities.h"
#include "tests/Server/H5Vtk/H5VtkTestUtils.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPipelineSource.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "vtkPVDataInformation.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMSourceProxy.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace OrvexPanelTest;

namespace
{
struct GrainCase
{
  const char* Name;
  const char* Proxy;
  const char* Panel;
  const char* Extension;
  bool PolyData;
};

void PrintTo(const GrainCase& grains, std::ostream* out)
{
  *out << grains.Name;
}

const GrainCase GrainCases[] = {
  { "H5GrainReader", "H5GrainReader", "pqH5GrainReaderPanel", "h5grain", false },
  { "H5TiGrainReader", "H5TiGrainReader", "pqH5TiGrainReaderPanel", "h5ti", true },
};

class GrainReaderPanel : public ::testing::TestWithParam<GrainCase>
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Folder.isValid());
    const GrainCase& grains = GetParam();
    const QString file = this->Folder.filePath(QString("grains.") + grains.Extension);
    hid_t fileId = Orvex::H5Utilities::createFile(file.toStdString());
    ASSERT_GE(fileId, 0);
    // Grain 1 touches 2, 3 and 4; grain 2 touches 1 and 5.
    const std::vector<std::vector<int>> neighbors = { { 2, 3, 4 }, { 1, 5 }, { 1 }, { 1 }, { 2 } };
    std::vector<std::string> paths;
    for (int id = 1; id <= 5; ++id)
    {
      H5VtkTest::WriteGrain(fileId, id, grains.PolyData, neighbors[static_cast<size_t>(id - 1)]);
      paths.push_back("/" + std::to_string(id));
    }
    H5VtkTest::WriteObjectIndex(fileId, paths);
    ASSERT_GE(Orvex::H5Utilities::closeFile(fileId), 0);

    pqServer* session = pluginServer(); // makes the application core first
    this->Source = pqApplicationCore::instance()->getObjectBuilder()->createReader(
      "sources", grains.Proxy, { file }, session);
    ASSERT_NE(this->Source, nullptr);
    this->Reader = vtkSMSourceProxy::SafeDownCast(this->Source->getProxy());
    this->Widget = propertiesOf(this->Reader);
    ASSERT_NE(this->Widget->findChild<QWidget*>(grains.Panel), nullptr)
      << "the plugin's panel is not used";
    this->List = child<QListWidget>(this->Widget.get(), "SelectedNeighborList");
    this->GrainId = child<QLineEdit>(this->Widget.get(), "GrainId");
  }
  void TearDown() override
  {
    this->Widget.reset();
    if (this->Source)
    {
      pqApplicationCore::instance()->getObjectBuilder()->destroy(this->Source);
    }
  }
  // Apply as the properties panel does it: push, then run the passes.
  void apply()
  {
    this->Widget->apply();
    this->Reader->UpdatePipelineInformation();
    this->Reader->UpdatePipeline();
  }
  int loadedGrains() { return static_cast<int>(this->Reader->GetDataInformation()->GetNumberOfDataSets()); }

  QTemporaryDir Folder;
  pqPipelineSource* Source = nullptr;
  vtkSMSourceProxy* Reader = nullptr;
  std::unique_ptr<pqProxyWidget> Widget;
  QListWidget* List = nullptr;
  QLineEdit* GrainId = nullptr;
};
}

// The list shows grain 1's neighbours; two selected and applied become
// SelectedNeighborList and load with the grain; "All" and "None".
TEST_P(GrainReaderPanel, SelectedNeighborsReachTheReader)
{
  EXPECT_EQ(this->GrainId->text(), "1");
  EXPECT_EQ(itemTexts(this->List).join(" "), "2 3 4");
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
  EXPECT_TRUE(this->List->isEnabled());

  // A change of the selection is a change the properties panel offers to
  // apply (the host reports it after a short delay).
  QSignalSpy changes(this->Widget.get(), &pqProxyWidget::changeFinished);
  clickItem(this->List, "4");
  clickItem(this->List, "2");
  EXPECT_TRUE(changes.count() > 0 || changes.wait(2000));
  screenshot(this->Widget.get(), GetParam().Panel);
  this->apply();
  EXPECT_EQ(intElements(this->Reader, "SelectedNeighborList"), "2 4");
  EXPECT_EQ(this->loadedGrains(), 3);
  // The refresh after Apply keeps the list and the selection.
  EXPECT_EQ(itemTexts(this->List).join(" "), "2 3 4");
  EXPECT_EQ(selectedTexts(this->List).join(" "), "2 4");

  QTest::mouseClick(child<QPushButton>(this->Widget.get(), "m_SelectAllNeighbors"), Qt::LeftButton);
  EXPECT_EQ(selectedTexts(this->List).join(" "), "2 3 4");
  this->apply();
  EXPECT_EQ(intElements(this->Reader, "SelectedNeighborList"), "2 3 4");
  QTest::mouseClick(
    child<QPushButton>(this->Widget.get(), "m_ClearSelectedNeighbors"), Qt::LeftButton);
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
  this->apply();
  EXPECT_EQ(intElements(this->Reader, "SelectedNeighborList"), "");
  EXPECT_EQ(this->loadedGrains(), 1);
}

// A new grain number greys out the list; Apply refills it with the new
// grain's neighbours.
TEST_P(GrainReaderPanel, NewGrainGreysOutThenRefillsTheList)
{
  clickItem(this->List, "3");
  this->GrainId->selectAll();
  QTest::keyClicks(this->GrainId, "2");
  EXPECT_FALSE(this->List->isEnabled());
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
  this->apply();
  EXPECT_EQ(vtkSMPropertyHelper(this->Reader, "GrainId").GetAsInt(), 2);
  EXPECT_TRUE(this->List->isEnabled());
  EXPECT_EQ(itemTexts(this->List).join(" "), "1 5");
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
}

// "Load All Grains" greys out the grain field, the list and both buttons,
// and loads every grain of the file's index.
TEST_P(GrainReaderPanel, LoadAllGrainsDisablesTheGrainWidgets)
{
  auto* all = child<QCheckBox>(this->Widget.get(), "LoadAllGrains");
  const std::vector<QWidget*> widgets = { this->GrainId, this->List,
    child<QPushButton>(this->Widget.get(), "m_SelectAllNeighbors"),
    child<QPushButton>(this->Widget.get(), "m_ClearSelectedNeighbors") };
  click(all);
  for (QWidget* widget : widgets)
  {
    EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
  }
  this->apply();
  EXPECT_EQ(vtkSMPropertyHelper(this->Reader, "LoadAllGrains").GetAsInt(), 1);
  EXPECT_GE(this->loadedGrains(), 5);
  for (QWidget* widget : widgets)
  {
    EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
  }
  click(all);
  for (QWidget* widget : widgets)
  {
    EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothReaders, GrainReaderPanel, ::testing::ValuesIn(GrainCases),
  [](const ::testing::TestParamInfo<GrainCase>& param) { return std::string(param.param.Name); });
