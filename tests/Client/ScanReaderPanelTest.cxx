// The scan-reader panels in the real ParaView client: the built plugin is
// loaded into a built-in session, readers are made the way the GUI makes
// them, and each panel is driven through pqProxyWidget (the properties
// panel's widget). Checks read the proxies' property values after apply(),
// not only the widgets.

#include "PanelTestSupport.h"

#include "tools/orvex/SampleScan.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPipelineSource.h"
#include "pqPluginManager.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSMSourceProxy.h"
#include "vtkSmartPointer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <map>
#include <memory>
#include <sstream>

using namespace OrvexPanelTest;

namespace
{
// What Apply does after the panel wrote its values: push them and run the
// information and data passes.
void applyAndUpdate(pqProxyWidget& widget)
{
  widget.apply();
  auto* source = vtkSMSourceProxy::SafeDownCast(widget.proxy());
  source->UpdatePipelineInformation();
  source->UpdatePipeline();
}

struct ScanCase
{
  const char* Name;
  Orvex::SampleScan::Format Format;
  const char* Extension;
  const char* Proxy;
  const char* Panel;
  // Header key in the file -> information property, and whether the value
  // is a number.
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> Keys;
};

void PrintTo(const ScanCase& scan, std::ostream* out)
{
  *out << scan.Name;
}

const ScanCase ScanCases[] = {
  { "Ang", Orvex::SampleScan::Format::Ang, "ang", "AngReader", "pqAngReaderPanel",
    { { "TEM_PIXperUM", { "TEMpixPerum", true } }, { "x-star", { "XStar", true } },
      { "y-star", { "YStar", true } }, { "z-star", { "ZStar", true } },
      { "WorkingDistance", { "WorkingDistance", true } }, { "GRID", { "Grid", false } },
      { "XSTEP", { "XStep", true } }, { "YSTEP", { "YStep", true } },
      { "NCOLS_ODD", { "NumOddCols", true } }, { "NCOLS_EVEN", { "NumEvenCols", true } },
      { "NROWS", { "NumRows", true } }, { "OPERATOR", { "OIMOperator", false } },
      { "SAMPLEID", { "SampleID", false } }, { "SCANID", { "ScanID", false } } } },
  { "Ctf", Orvex::SampleScan::Format::Ctf, "ctf", "CtfReader", "pqCtfReaderPanel",
    { { "XStep", { "XStep", true } }, { "YStep", { "YStep", true } },
      { "XCells", { "NumOddCols", true } }, { "YCells", { "NumRows", true } } } },
};

// Header values of a generated scan as the panel should show them, by
// information property.
std::map<std::string, QString> expectedLabels(
  const ScanCase& scan, const Orvex::SampleScan::Generator& generator)
{
  std::map<std::string, QString> expected;
  std::istringstream header(generator.headerText());
  std::string line;
  while (std::getline(header, line))
  {
    QString text = QString::fromStdString(line).trimmed();
    if (text.startsWith('#'))
    {
      text = text.mid(1).trimmed();
    }
    for (const auto& key : scan.Keys)
    {
      const QString name = QString::fromStdString(key.first);
      if (!text.startsWith(name) || (text.size() > name.size() && text[name.size()] != ':' &&
                                      !text[name.size()].isSpace()))
      {
        continue;
      }
      QString value = text.mid(name.size());
      if (value.startsWith(':'))
      {
        value = value.mid(1);
      }
      value = value.trimmed().replace(',', '.');
      expected[key.second.first] =
        key.second.second ? QString::number(value.toDouble(), 'g', 6) : value;
    }
  }
  return expected;
}

class ScanReaderPanel : public ::testing::TestWithParam<ScanCase>
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Folder.isValid());
    Orvex::SampleScan::Options options;
    options.format = GetParam().Format;
    options.cols = 7;
    options.rows = 5;
    options.xStep = 0.25f;
    options.yStep = 0.5f;
    this->Generator = std::make_unique<Orvex::SampleScan::Generator>(options);
    this->File = this->Folder.filePath(QString("scan.") + GetParam().Extension);
    std::string error;
    ASSERT_TRUE(this->Generator->write(this->File.toStdString(), error)) << error;
  }
  QTemporaryDir Folder;
  QString File;
  std::unique_ptr<Orvex::SampleScan::Generator> Generator;
};
}

// Before a header was read the labels show the properties' "-1"; after
// Apply (information pass) they show the file's header values, text values
// without the tab and line end the file put around them ("# OPERATOR: \tname").
TEST_P(ScanReaderPanel, LabelsShowMinusOneThenTheFileHeader)
{
  const ScanCase& scan = GetParam();
  vtkSmartPointer<vtkSMProxy> reader;
  reader.TakeReference(pluginServer()->proxyManager()->NewProxy("sources", scan.Proxy));
  ASSERT_NE(reader, nullptr);
  auto widget = propertiesOf(reader);
  ASSERT_NE(widget->findChild<QWidget*>(scan.Panel), nullptr) << "the plugin's panel is not used";

  const auto expected = expectedLabels(scan, *this->Generator);
  ASSERT_EQ(expected.size(), scan.Keys.size());
  for (const auto& value : expected)
  {
    EXPECT_EQ(child<QLabel>(widget.get(), QString::fromStdString("m_" + value.first))->text(), "-1")
      << value.first;
  }

  vtkSMPropertyHelper(reader, "FileName").Set(this->File.toLocal8Bit().constData());
  applyAndUpdate(*widget);
  for (const auto& value : expected)
  {
    EXPECT_EQ(
      child<QLabel>(widget.get(), QString::fromStdString("m_" + value.first))->text().toStdString(),
      value.second.toStdString())
      << value.first;
  }
  screenshot(widget.get(), scan.Panel);
}

// Opening a file the way the GUI does: the information pass runs before the
// panel is made, so the panel shows the header at once. "No Transform"
// clears "Upper Right" and reaches the reader on Apply.
TEST_P(ScanReaderPanel, NoTransformReachesTheReader)
{
  const ScanCase& scan = GetParam();
  pqServer* session = pluginServer(); // makes the application core first
  pqPipelineSource* source = pqApplicationCore::instance()->getObjectBuilder()->createReader(
    "sources", scan.Proxy, { this->File }, session);
  ASSERT_NE(source, nullptr);
  vtkSMProxy* reader = source->getProxy();
  auto widget = propertiesOf(reader);
  EXPECT_EQ(child<QLabel>(widget.get(), "m_NumOddCols")->text(), "7");
  EXPECT_EQ(child<QLabel>(widget.get(), "m_NumRows")->text(), "5");

  auto* upperRight = child<QCheckBox>(widget.get(), "UpperRight");
  auto* noTransform = child<QCheckBox>(widget.get(), "NoTransform");
  EXPECT_TRUE(upperRight->isChecked());
  click(noTransform);
  EXPECT_TRUE(noTransform->isChecked());
  EXPECT_FALSE(upperRight->isChecked());
  applyAndUpdate(*widget);

  const std::pair<const char*, int> origins[] = { { "NoTransform", 1 }, { "UpperRight", 0 },
    { "UpperLeft", 0 }, { "LowerLeft", 0 }, { "LowerRight", 0 } };
  for (const auto& origin : origins)
  {
    EXPECT_EQ(vtkSMPropertyHelper(reader, origin.first).GetAsInt(), origin.second)
      << origin.first;
  }
  // The boxes still show the applied choice after the refresh.
  EXPECT_TRUE(noTransform->isChecked());
  EXPECT_FALSE(upperRight->isChecked());

  pqApplicationCore::instance()->getObjectBuilder()->destroy(source);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ScanReaderPanel, ::testing::ValuesIn(ScanCases),
  [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.Name); });

