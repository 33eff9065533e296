/*
 * Binds the form's widgets to the filter proxy's properties and paints the colour legend. The
 * constructor collects the widgets, links them and then refreshes; later, each information update
 * and each change of the symmetry box runs updateLegend. That reads Laue groups and phase names
 * from the proxy, lets legendEntries merge them into one entry per group, and has drawLegend lay
 * the entries out in a grid whose cells DrawKey paints. The two static steps work from their
 * arguments alone.
 */
#include "pqIPFFilterPanel.h"

#include "common/EbsdLaueGroup.h"    // group symbols
#include "common/EbsdLaueKeyImage.h" // the key pictures

#include "pqColorChooserButton.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{
// Size of one key picture, the room around it for the corner labels, the
// height of the caption under it, and the keys per row of the legend.
constexpr int KeySize = 120;
// Added on all four sides of a key, so a cell is 120 + 2 * 14 = 148 pixels wide and, with the
// caption, 178 high.
constexpr int Pad = 14;
constexpr int CaptionHeight = 30;
constexpr int KeysPerRow = 2;

// Sized in pixels, not points, so that the text keeps its proportion to the fixed cells at any
// screen resolution.
QFont LegendFont(int pixels)
{
  QFont font;
  font.setPixelSize(pixels);
  return font;
}

// Draws one key with its corner labels and caption at (left, top).
void DrawKey(QPainter& painter, const pqIPFFilterPanel::LegendEntry& entry, int left, int top)
{
  const EbsdKeyImage key = EbsdLaueKeyImage::Draw(entry.LaueGroup, KeySize);
  // Without a picture the cell stays blank, caption included.
  if (key.width <= 0)
  {
    return;
  }
  // The image uses the buffer of `key` without copying it, so `key` must outlive it. The stride is
  // passed because the rows are packed, while QImage would otherwise expect each to be padded to 4
  // bytes.
  const QImage image(key.rgb.data(), key.width, key.height, 3 * key.width, QImage::Format_RGB888);
  const int x0 = left + Pad;
  const int y0 = top + Pad;
  painter.drawImage(x0, y0, image);

  // Corner labels, pushed out from the corners' centre so that they sit
  // beside the sector rather than on it.
  painter.setFont(LegendFont(9));
  const QFontMetrics metrics(painter.font());
  for (size_t k = 0; k < key.corners.size(); ++k)
  {
    const EbsdKeyImage::Corner& corner = key.corners[k];
    double dx = 0.0;
    double dy = 0.0;
    key.outward(k, dx, dy);
    const QString text = QString::fromStdString(corner.label);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // The text box is centred 9 pixels out sideways and 8 vertically. With x0 = 14, corner.x =
    // 100, dx = 1 and w = 16, x is 14 + 100 + 9 - 8 = 115.
    int x = static_cast<int>(std::lround(x0 + corner.x + 9.0 * dx - w / 2.0));
    int y = static_cast<int>(std::lround(y0 + corner.y + 8.0 * dy - h / 2.0));
    // Keeps the label inside its own cell, clear of neighbouring keys; if the text were wider than
    // the cell, the left edge would win.
    x = std::max(left, std::min(x, left + KeySize + 2 * Pad - w));
    y = std::max(top, std::min(y, top + KeySize + 2 * Pad - h));
    painter.drawText(QRect(x, y, w, h), Qt::AlignCenter, text);
  }

  // The caption: the group, then its phases.
  QString caption = QString::fromLatin1(EbsdLaueGroup::Symbol(entry.LaueGroup));
  if (!EbsdLaueGroup::IsKnown(entry.LaueGroup))
  {
    caption = QStringLiteral("unknown (cubic key)");
  }
  const QRect box(left, top + KeySize + 2 * Pad, KeySize + 2 * Pad, CaptionHeight);
  painter.setFont(LegendFont(11));
  const QFontMetrics captionMetrics(painter.font());
  // Only the names are shortened to the cell width, never the group. Without names the second line
  // is dropped.
  const QString names = captionMetrics.elidedText(entry.Phases.join(", "), Qt::ElideRight, box.width());
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, names.isEmpty() ? caption : caption + "\n" + names);
}
} // namespace

//-----------------------------------------------------------------------------
pqIPFFilterPanel::pqIPFFilterPanel(vtkSMProxy* proxy, vtkSMPropertyGroup* group, QWidget* parent)
  : Superclass(":/ClientPlugin/pqIPFFilterPanel.ui", proxy, group, parent)
  , DirectionGroup(new QButtonGroup(this))
{
  this->DirectionGroup->setExclusive(true);
  // Must come first: the steps below use the widget pointers it fills.
  this->setupGui();
  this->linkServerManagerProperties();
  if (this->CrystalSymmetry)
  {
    if (vtkSMProperty* property = proxy->GetProperty("CrystalSymmetry"))
    {
      // The property's enumeration is linked by its texts, which are the
      // combo box's items.
      this->addPropertyLink(
        this->CrystalSymmetry, "currentText", SIGNAL(currentTextChanged(const QString&)), property);
    }
    // Follows the combo box itself, so the legend changes before the property is applied.
    QObject::connect(this->CrystalSymmetry, SIGNAL(currentIndexChanged(int)), this, SLOT(updateLegend()));
  }
  if (this->UnindexedColor)
  {
    if (vtkSMProperty* property = proxy->GetProperty("UnindexedColor"))
    {
      this->addPropertyLink(this->UnindexedColor, "chosenColorRgbF",
        SIGNAL(chosenColorChanged(const QColor&)), property);
    }
  }
  // Also draws the first legend.
  this->updateInformationAndDomains();
}

//-----------------------------------------------------------------------------
pqIPFFilterPanel::~pqIPFFilterPanel() = default;

//-----------------------------------------------------------------------------
void pqIPFFilterPanel::setupGui()
{
  this->UseGammaCorrection = this->findFormWidget<QCheckBox>("UseGammaCorrection");
  this->GammaCorrectionFactor = this->findFormWidget<QDoubleSpinBox>("GammaCorrectionFactor");
  this->NormalDirection = this->findFormWidget<QCheckBox>("NormalDirection");
  this->RollingDirection = this->findFormWidget<QCheckBox>("RollingDirection");
  this->TransverseDirection = this->findFormWidget<QCheckBox>("TransverseDirection");
  this->CrystalSymmetry = this->findFormWidget<QComboBox>("CrystalSymmetry");
  this->MaskUnindexedPoints = this->findFormWidget<QCheckBox>("MaskUnindexedPoints");
  // The form's name for this widget differs from the member's.
  this->Legend = this->findFormWidget<QLabel>("m_Legend");
  for (QCheckBox* box : { this->NormalDirection, this->RollingDirection, this->TransverseDirection })
  {
    if (box)
    {
      this->DirectionGroup->addButton(box);
    }
  }
  // The colour button is a ParaView widget, which the form loader does not
  // know: it takes the place the form keeps for it.
  if (QWidget* holder = this->findFormWidget<QWidget>("UnindexedColorHolder"))
  {
    // The holder owns the button. Without a holder the pointer stays null and the constructor
    // makes no colour link.
    this->UnindexedColor = new pqColorChooserButton(holder);
    this->UnindexedColor->setObjectName("UnindexedColor");
    this->UnindexedColor->setShowAlphaChannel(false);
    if (holder->layout())
    {
      holder->layout()->addWidget(this->UnindexedColor);
    }
  }
}

//-----------------------------------------------------------------------------
void pqIPFFilterPanel::updateInformationAndDomains()
{
  this->Superclass::updateInformationAndDomains();
  // UseGammaCorrection is kept in step by its link alone.
  this->updateDoubleValue(this->GammaCorrectionFactor, "GammaCorrectionFactor", 0);
  this->updateBoolValue(this->NormalDirection, "NormalDirection", 0);
  this->updateBoolValue(this->RollingDirection, "RollingDirection", 0);
  this->updateBoolValue(this->TransverseDirection, "TransverseDirection", 0);
  this->updateLegend();
}

//-----------------------------------------------------------------------------
void pqIPFFilterPanel::updateLegend()
{
  if (!this->Legend)
  {
    return;
  }
  vtkSMProxy* smProxy = this->proxy();
  std::vector<int> groups;
  QStringList names;
  // If the property is missing the list stays empty, which leads to the cubic key alone.
  if (vtkSMProperty* property = smProxy->GetProperty("LaueGroupsInfo"))
  {
    vtkSMPropertyHelper helper(property);
    for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
    {
      groups.push_back(helper.GetAsInt(i));
    }
  }
  if (vtkSMProperty* property = smProxy->GetProperty("PhaseNamesInfo"))
  {
    vtkSMPropertyHelper helper(property);
    for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
    {
      names << QString::fromUtf8(helper.GetAsString(i));
    }
  }
  // The symmetry shown in the panel, applied or not yet.
  const bool cubic = this->CrystalSymmetry && this->CrystalSymmetry->currentIndex() == 1;
  // Index 1 is the combo box's second item, Cubic; without a combo box the phases decide.
  const QPixmap picture = drawLegend(legendEntries(groups, names, cubic));
  this->Legend->setPixmap(picture);
  // The picture's size varies with the number of groups, so the minimum is set anew each time to
  // keep the label from cropping it.
  this->Legend->setMinimumSize(picture.size());
}

//-----------------------------------------------------------------------------
std::vector<pqIPFFilterPanel::LegendEntry> pqIPFFilterPanel::legendEntries(
  const std::vector<int>& laueGroups, const QStringList& names, bool cubic)
{
  std::vector<LegendEntry> entries;
  if (!cubic)
  {
    for (size_t i = 0; i < laueGroups.size(); ++i)
    {
      // Unrecognised numbers all become Unknown and so share one entry.
      const int group = EbsdLaueGroup::IsKnown(laueGroups[i]) ? laueGroups[i] : EbsdLaueGroup::Unknown;
      auto same = std::find_if(
        entries.begin(), entries.end(), [group](const LegendEntry& e) { return e.LaueGroup == group; });
      if (same == entries.end())
      {
        entries.push_back({ group, {} });
        // push_back may move the elements and invalidates the end iterator, so `same` has to be
        // fetched again.
        same = entries.end() - 1;
      }
      // There may be fewer names than groups; a phase without a name still gets its group's key.
      // Groups {a, b, a} with names {"P", "Q"} give a with P and b with Q.
      const QString name = i < static_cast<size_t>(names.size()) ? names[static_cast<int>(i)] : QString();
      if (!name.isEmpty())
      {
        same->Phases << name;
      }
    }
  }
  if (entries.empty())
  {
    // Reached with `cubic` set or no phases, so the result always holds at least one entry.
    entries.push_back({ EbsdLaueGroup::CubicHigh, {} });
  }
  return entries;
}

//-----------------------------------------------------------------------------
QPixmap pqIPFFilterPanel::drawLegend(const std::vector<LegendEntry>& entries)
{
  const int cellWidth = KeySize + 2 * Pad;
  const int cellHeight = KeySize + 2 * Pad + CaptionHeight;
  const int count = static_cast<int>(entries.size());
  // At least 1, so that an empty list does not divide by zero below.
  const int columns = std::max(1, std::min(count, KeysPerRow));
  // Rounds up: three entries in two columns give (3 + 2 - 1) / 2 = 2 rows, a picture of 296 x 356
  // pixels.
  const int rows = (count + columns - 1) / columns;
  QImage picture(columns * cellWidth, std::max(1, rows) * cellHeight, QImage::Format_RGB888);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  for (int e = 0; e < count; ++e)
  {
    // Fills row by row: the third entry (e = 2) of three goes to column 0, row 1, at (0, 178).
    DrawKey(painter, entries[static_cast<size_t>(e)], (e % columns) * cellWidth, (e / columns) * cellHeight);
  }
  // Ends painting before the image is converted, as the painter would otherwise stay active on it
  // until the function returns.
  painter.end();
  return QPixmap::fromImage(picture);
}
