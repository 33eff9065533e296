// The filter panels in the real ParaView client: the built plugin is loaded
// into a built-in session and each panel is driven through pqProxyWidget
// (the properties panel's widget). Checks read the filter's property values
// after apply(), not only the widgets.

#include "PanelTestSupport.h"

#include "common/EbsdColoring.h"

#include "pqProxyWidget.h"
#include "pqServer.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSmartPointer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QtTest/QTest>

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

// The colour key comes from the plugin's resources: 120 x 120, red at the
// [001] corner (lower left), green at [101] (lower right), blue at [111]
// (top right).
TEST_F(IPFFilterPanel, LegendShowsTheStandardTriangle)
{
  auto widget = propertiesOf(this->Filter);
  auto* legend = child<QLabel>(widget.get(), "m_Legend");
  ASSERT_NE(legend, nullptr);
  const QPixmap pixmap = legend->pixmap(Qt::ReturnByValue);
  ASSERT_FALSE(pixmap.isNull());
  const QImage image = pixmap.toImage();
  EXPECT_EQ(image.size(), QSize(120, 120));
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_EQ(image, QImage(":/ClientPlugin/legend.png"));

  // Pixels just inside each corner of the triangle.
  struct Corner
  {
    const char* Name;
    QPoint Pixel;
    int Channel; // 0 red, 1 green, 2 blue
  };
  const Corner corners[] = { { "001", { 12, 104 }, 0 }, { "101", { 106, 104 }, 1 },
    { "111", { 96, 21 }, 2 } };
  for (const Corner& corner : corners)
  {
    const QColor colour = image.pixelColor(corner.Pixel);
    const int channels[3] = { colour.red(), colour.green(), colour.blue() };
    for (int c = 0; c < 3; ++c)
    {
      if (c != corner.Channel)
      {
        EXPECT_GT(channels[corner.Channel], channels[c] + 100)
          << corner.Name << " " << colour.name().toStdString();
      }
    }
  }
  // Outside the triangle: white.
  EXPECT_EQ(image.pixelColor(20, 30), QColor(255, 255, 255));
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
