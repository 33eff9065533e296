// The filter panels in the real ParaView client: the built plugin is loaded
// into a built-in session and each panel is driven through pqProxyWidget
// (the properties panel's widget). Checks read the filter's property values
// after apply(), not only the widgets.

#include "PanelTestSupport.h"

#include "common/EbsdColoring.h"
#include "common/EbsdLaueGroup.h"
#include "common/EbsdLaueKeyImage.h"
#include "tools/orvex/SampleScan.h"

#include "pqColorChooserButton.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSMSourceProxy.h"
#include "vtkSmartPointer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QtTest/QTest>

#include <array>
#include <memory>

using namespace OrvexPanelTest;

namespace
{
class IPFFilterPanel : public ::testing::Test
{
protected:
  void SetUp() override
  {
    this->Filter.TakeReference(pluginServer()->proxyManager()->NewProxy("filters", "IPFFilter"));
    ASSERT_NE(this->Filter, nullptr);
  }
  vtkSmartPointer<vtkSMProxy> Filter;
};
}

// Defaults, the exclusive directions and the factor, checked on the filter's
// properties after Apply.
TEST_F(IPFFilterPanel, DirectionsGammaAndFactorReachTheFilter)
{
  vtkSMProxy* filter = this->Filter;
  auto widget = propertiesOf(filter);
  ASSERT_NE(widget->findChild<QWidget*>("pqIPFFilterPanel"), nullptr);
  auto* normal = child<QCheckBox>(widget.get(), "NormalDirection");
  auto* rolling = child<QCheckBox>(widget.get(), "RollingDirection");
  auto* transverse = child<QCheckBox>(widget.get(), "TransverseDirection");
  auto* gamma = child<QCheckBox>(widget.get(), "UseGammaCorrection");
  auto* factor = child<QDoubleSpinBox>(widget.get(), "GammaCorrectionFactor");
  EXPECT_TRUE(normal->isChecked());
  EXPECT_FALSE(rolling->isChecked());
  EXPECT_FALSE(transverse->isChecked());
  EXPECT_FALSE(gamma->isChecked());
  EXPECT_DOUBLE_EQ(factor->value(), 0.7);
  EXPECT_DOUBLE_EQ(factor->singleStep(), 0.01);
  // Only factors the filter can use.
  EXPECT_GT(factor->minimum(), 0.0);
  EXPECT_LE(factor->maximum(), EbsdColoring::MaxGammaCorrectionFactor());
  screenshot(widget.get(), "pqIPFFilterPanel");

  click(rolling);
  EXPECT_FALSE(normal->isChecked());
  click(gamma);
  factor->selectAll();
  QTest::keyClicks(factor, "1.25");
  widget->apply();
  EXPECT_EQ(vtkSMPropertyHelper(filter, "RollingDirection").GetAsInt(), 1);
  EXPECT_EQ(vtkSMPropertyHelper(filter, "NormalDirection").GetAsInt(), 0);
  EXPECT_EQ(vtkSMPropertyHelper(filter, "TransverseDirection").GetAsInt(), 0);
  EXPECT_EQ(vtkSMPropertyHelper(filter, "UseGammaCorrection").GetAsInt(), 1);
  EXPECT_DOUBLE_EQ(vtkSMPropertyHelper(filter, "GammaCorrectionFactor").GetAsDouble(), 1.25);

  click(transverse);
  EXPECT_FALSE(rolling->isChecked());
  // The factor cannot go down to 0.
  factor->setValue(0.0);
  widget->apply();
  EXPECT_EQ(vtkSMPropertyHelper(filter, "TransverseDirection").GetAsInt(), 1);
  EXPECT_EQ(vtkSMPropertyHelper(filter, "RollingDirection").GetAsInt(), 0);
  EXPECT_GT(vtkSMPropertyHelper(filter, "GammaCorrectionFactor").GetAsDouble(), 0.0);
}

// The crystal symmetry, the mask and its colour: defaults, and the values
// the filter gets after Apply.
TEST_F(IPFFilterPanel, SymmetryMaskAndUnindexedColourReachTheFilter)
{
  vtkSMProxy* filter = this->Filter;
  auto widget = propertiesOf(filter);
  auto* symmetry = child<QComboBox>(widget.get(), "CrystalSymmetry");
  auto* mask = child<QCheckBox>(widget.get(), "MaskUnindexedPoints");
  auto* colour = child<pqColorChooserButton>(widget.get(), "UnindexedColor");
  ASSERT_TRUE(symmetry && mask && colour);
  EXPECT_EQ(symmetry->currentText(), "From Phase");
  EXPECT_EQ(symmetry->count(), 2);
  EXPECT_TRUE(mask->isChecked());
  EXPECT_EQ(colour->chosenColor(), QColor(0, 0, 0));

  symmetry->setCurrentIndex(symmetry->findText("Cubic"));
  click(mask);
  colour->setChosenColor(QColor(255, 0, 255));
  widget->apply();
  EXPECT_EQ(vtkSMPropertyHelper(filter, "CrystalSymmetry").GetAsInt(), 1);
  EXPECT_EQ(vtkSMPropertyHelper(filter, "MaskUnindexedPoints").GetAsInt(), 0);
  vtkSMPropertyHelper rgb(filter, "UnindexedColor");
  EXPECT_EQ((std::array<double, 3>{ rgb.GetAsDouble(0), rgb.GetAsDouble(1), rgb.GetAsDouble(2) }),
    (std::array<double, 3>{ 1.0, 0.0, 1.0 }));
}

namespace
{
// The legend as an image, and the key of a group as the library draws it.
QImage LegendImage(const pqProxyWidget* widget)
{
  auto* legend = child<QLabel>(widget, "m_Legend");
  return legend ? legend->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB888) : QImage();
}

// True when the picture holds the key of the group (the library's
// picture of it) at (left, top): the pixels of the key's sector, away from
// its edge and its corners' labels, are the library's.
bool HoldsKey(const QImage& picture, int group, int left, int top)
{
  const EbsdKeyImage key = EbsdLaueKeyImage::Draw(group, 120);
  int same = 0;
  int inside = 0;
  for (int y = 20; y < key.height - 20; y += 3)
  {
    for (int x = 20; x < key.width - 20; x += 3)
    {
      const unsigned char* p = &key.rgb[3 * (static_cast<size_t>(y) * key.width + x)];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255)
      {
        continue; // outside the sector
      }
      ++inside;
      same += picture.pixelColor(left + x, top + y) == QColor(p[0], p[1], p[2]);
    }
  }
  return inside > 50 && same > inside * 9 / 10;
}

// The legend's keys sit in cells of 148 pixels, the key 14 pixels in.
constexpr int Cell = 148;
constexpr int Inset = 14;
}

// Without input (no phases) the legend is the cubic key; after the
// information pass of a two-phase scan (m-3m and 6/mmm) it shows both keys,
// side by side; with Cubic chosen, the cubic key alone again, before Apply.
TEST_F(IPFFilterPanel, LegendShowsTheKeyOfEachLaueGroupOfTheInput)
{
  QTemporaryDir folder;
  Orvex::SampleScan::Options options;
  options.cols = 8;
  options.rows = 6;
  options.phases = 2;
  const QString file = folder.filePath("two.ang");
  std::string error;
  ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(options, file.toStdString(), error)) << error;

  auto widget = propertiesOf(this->Filter);
  QImage legend = LegendImage(widget.get());
  EXPECT_EQ(legend.width(), Cell);
  EXPECT_TRUE(HoldsKey(legend, EbsdLaueGroup::CubicHigh, Inset, Inset));
  screenshot(widget.get(), "pqIPFFilterPanel-nophases");

  vtkSmartPointer<vtkSMProxy> reader;
  reader.TakeReference(pluginServer()->proxyManager()->NewProxy("sources", "AngReader"));
  vtkSMPropertyHelper(reader, "FileName").Set(file.toLocal8Bit().constData());
  reader->UpdateVTKObjects();
  vtkSMPropertyHelper(this->Filter, "Input").Set(reader);
  this->Filter->UpdateVTKObjects();
  vtkSMSourceProxy::SafeDownCast(this->Filter)->UpdatePipelineInformation();
  legend = LegendImage(widget.get());
  EXPECT_EQ(legend.width(), 2 * Cell);
  EXPECT_TRUE(HoldsKey(legend, EbsdLaueGroup::CubicHigh, Inset, Inset));
  EXPECT_TRUE(HoldsKey(legend, EbsdLaueGroup::HexagonalHigh, Cell + Inset, Inset));
  EXPECT_FALSE(HoldsKey(legend, EbsdLaueGroup::CubicHigh, Cell + Inset, Inset));
  screenshot(widget.get(), "pqIPFFilterPanel");

  auto* symmetry = child<QComboBox>(widget.get(), "CrystalSymmetry");
  symmetry->setCurrentIndex(symmetry->findText("Cubic"));
  legend = LegendImage(widget.get());
  EXPECT_EQ(legend.width(), Cell);
  EXPECT_TRUE(HoldsKey(legend, EbsdLaueGroup::CubicHigh, Inset, Inset));
}

// The crystal-interface filter has no settings: its panel is there and
// empty, before and after an information update.
TEST(CrystalInterfaceColoringFilterPanel, IsEmpty)
{
  vtkSmartPointer<vtkSMProxy> filter;
  filter.TakeReference(
    pluginServer()->proxyManager()->NewProxy("filters", "CrystalInterfaceColoringFilter"));
  ASSERT_NE(filter, nullptr);
  auto widget = propertiesOf(filter);
  auto* panel = widget->findChild<QWidget*>("pqCrystalInterfaceColoringFilterPanel");
  ASSERT_NE(panel, nullptr) << "the plugin's panel is not used";
  EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());
  filter->UpdatePropertyInformation();
  EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());
  screenshot(widget.get(), "pqCrystalInterfaceColoringFilterPanel");
}
