// The panel pattern on probe proxies: each panel class is built directly on
// a proxy whose properties are chosen to show one behaviour (values and their
// formats, missing properties, properties of the wrong kind, the grain
// panel's selection logic), with the real server manager of ParaView.

#include "PanelTestSupport.h"

#include "pqAngReaderPanelImplementation.h"
#include "pqCrystalInterfaceColoringFilterPanel.h"
#include "pqCtfReaderPanel.h"
#include "pqAngReaderPanel.h"
#include "pqH5GrainReaderPanel.h"
#include "pqH5TiGrainReaderPanel.h"
#include "pqIPFFilterPanel.h"
#include "pqScanReaderPanel.h"
#include "pqServer.h"
#include "vtkCommand.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSmartPointer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace OrvexPanelTest;

namespace
{
// Each property is set up for one check. NumOddCols is a double where the scan panels look for an
// int, and OIMOperator is an int where they look for a string. NumRows, TEMpixPerum and Grid are
// left out altogether. SelectedNeighborList starts with no elements and can grow. AngReader is
// declared in both groups, and AngReaderCopy shares its beginning, for the factory test.
const char* const ProbeDefinitions = R"(
<ServerManagerConfiguration>
  <ProxyGroup name="sources">
    <SourceProxy name="OrvexScanProbe" class="vtkPVTrivialProducer">
      <IntVectorProperty name="UpperRight" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="UpperLeft" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="LowerLeft" number_of_elements="1" default_values="1" />
      <IntVectorProperty name="LowerRight" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="NoTransform" number_of_elements="1" default_values="0" />
      <DoubleVectorProperty name="XStep" number_of_elements="1" default_values="0.25" />
      <DoubleVectorProperty name="YStep" number_of_elements="1" default_values="1234567" />
      <DoubleVectorProperty name="NumOddCols" number_of_elements="1" default_values="3" />
      <IntVectorProperty name="NumEvenCols" number_of_elements="1" default_values="-1" />
      <StringVectorProperty name="ScanID" number_of_elements="1" default_values="scan 7" />
      <IntVectorProperty name="OIMOperator" number_of_elements="1" default_values="2" />
    </SourceProxy>
    <SourceProxy name="OrvexGrainProbe" class="vtkPVTrivialProducer">
      <IntVectorProperty name="GrainId" number_of_elements="1" default_values="1" />
      <IntVectorProperty name="NeighborList" number_of_elements="3" default_values="3 7 9" />
      <IntVectorProperty name="SelectedNeighborList" number_of_elements="0" repeat_command="1" />
      <IntVectorProperty name="LoadAllGrains" number_of_elements="1" default_values="0" />
    </SourceProxy>
    <SourceProxy name="AngReader" class="vtkPVTrivialProducer" />
    <SourceProxy name="AngReaderCopy" class="vtkPVTrivialProducer" />
  </ProxyGroup>
  <ProxyGroup name="filters">
    <SourceProxy name="OrvexDirectionProbe" class="vtkPVTrivialProducer">
      <IntVectorProperty name="UseGammaCorrection" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="NormalDirection" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="RollingDirection" number_of_elements="1" default_values="0" />
      <IntVectorProperty name="TransverseDirection" number_of_elements="1" default_values="1" />
    </SourceProxy>
    <SourceProxy name="AngReader" class="vtkPVTrivialProducer" />
  </ProxyGroup>
</ServerManagerConfiguration>
)";

// Returns a new proxy on each call, so property values changed by one test do not reach the next.
// The group has to be given because the same name can exist in both, as AngReader does.
vtkSmartPointer<vtkSMProxy> probe(const char* group, const char* name)
{
  // The definitions are registered once per process, on the first call; later calls go straight to
  // creating the proxy.
  static bool loaded = false;
  if (!loaded)
  {
    loadProxyDefinitions(ProbeDefinitions);
    loaded = true;
  }
  vtkSmartPointer<vtkSMProxy> proxy;
  // NewProxy hands over a reference that the caller owns. TakeReference adopts it without adding
  // another; a plain assignment would add a second one and leak the proxy.
  proxy.TakeReference(server()->proxyManager()->NewProxy(group, name));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. A failed creation is therefore reported here and the null pointer
  // still goes back to the caller.
  EXPECT_NE(proxy, nullptr) << group << "/" << name;
  return proxy;
}

// One diagnostic in the form the host's output shows.
QRegularExpression diagnostic(const QString& panel, const QString& message)
{
  // Only the source file's name and the line number are left open, so edits that move code in the
  // panels do not break the tests. The panel name and message are escaped because texts such as
  // "SMProperty [int] was NULL for NumRows" hold brackets, which would otherwise match as a
  // character class.
  return QRegularExpression("^Debug: In \\S+\\.cxx, line \\d+\\n" +
    QRegularExpression::escape(panel + " : " + message) + "\\n$");
}

// Passes if at least one recorded text matches in full; the order of the diagnostics and repeats
// of the same one do not matter.
bool hasDiagnostic(const DebugTextRecorder& recorder, const QString& panel, const QString& message)
{
  const QRegularExpression pattern = diagnostic(panel, message);
  for (const QString& text : recorder.texts())
  {
    if (pattern.match(text).hasMatch())
    {
      return true;
    }
  }
  return false;
}
}

// Values, formats and the texts of missing or mistyped properties, in both
// scan-reader panels.
TEST(ScanReaderPanelPattern, ShowsValuesAndReportsMissingOrMistypedProperties)
{
  auto proxy = probe("sources", "OrvexScanProbe");
  struct Case
  {
    const char* Label;
    const char* Text;
    const char* Message; // nullptr: no diagnostic
  };
  // Doubles are expected with six significant digits, so 1234567 reads 1.23457e+06 while 0.25
  // stays as it is. A property of the wrong kind and an absent one show the same text in the label
  // and differ only in the diagnostic, where the bracketed word is the kind that was looked for.
  const Case cases[] = {
    { "m_XStep", "0.25", nullptr },
    { "m_YStep", "1.23457e+06", nullptr },
    { "m_NumEvenCols", "-1", nullptr },
    { "m_ScanID", "scan 7", nullptr },
    { "m_NumOddCols", "Property Not Found",
      "Could not SafeDownCase to vtkSMIntVectorProperty for property NumOddCols" },
    { "m_NumRows", "Property Not Found", "SMProperty [int] was NULL for NumRows" },
    { "m_TEMpixPerum", "Property Not Found", "SMProperty [double] was NULL for TEMpixPerum" },
    { "m_Grid", "Property Not Found", "SMProperty [string] was NULL for Grid" },
    { "m_OIMOperator", "Property Not Found",
      "Could not SafeDownCase to vtkSMStringVectorProperty for property OIMOperator" },
  };
  for (const bool ang : { true, false })
  {
    // Has to exist before the panel is built: nothing after the constructor triggers a refresh, so
    // the expected diagnostics are emitted during construction. A new recorder for each panel
    // keeps the two sets of messages apart.
    DebugTextRecorder recorder;
    std::unique_ptr<pqPropertyWidget> panel;
    if (ang)
    {
      panel.reset(new pqAngReaderPanel(proxy, nullptr));
    }
    else
    {
      panel.reset(new pqCtfReaderPanel(proxy, nullptr));
    }
    // The diagnostics start with the name of the concrete class, so the expected text is built
    // from the meta-object and the same table serves both panels.
    const QString className = panel->metaObject()->className();
    for (const Case& c : cases)
    {
      auto* label = panel->findChild<QLabel*>(c.Label);
      // Only the .ctf panel may lack a label. One missing from the .ang panel goes on to the
      // assertion below and fails the test.
      if (!ang && !label)
      {
        continue; // the .ctf form shows four values only
      }
      SCOPED_TRACE(className.toStdString() + " " + c.Label);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text().toStdString(), c.Text);
      if (c.Message)
      {
        EXPECT_TRUE(hasDiagnostic(recorder, className, c.Message));
      }
    }
    // The origin boxes follow their properties: LowerLeft is 1.
    EXPECT_TRUE(child<QCheckBox>(panel.get(), "LowerLeft")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(panel.get(), "UpperRight")->isChecked());
  }
}

namespace
{
// A scan-reader panel whose form does not exist: every widget is missing.
class ProbeScanPanel : public pqScanReaderPanel
{
  Q_OBJECT
public:
  explicit ProbeScanPanel(vtkSMProxy* proxy)
    : pqScanReaderPanel(":/ClientPlugin/NoSuchForm.ui",
        { { "XStep", ValueKind::Double }, { "NumRows", ValueKind::Int } }, proxy, nullptr, nullptr)
  {
    // These steps run in this constructor's body, where virtual calls already resolve to
    // ProbeScanPanel, the class name the test expects in the diagnostics.
    this->setupGui();
    this->linkServerManagerProperties();
    this->updateInformationAndDomains();
  }
  // Lets the test repeat the refresh that the constructor has already run once.
  void refresh() { this->updateInformationAndDomains(); }
};
}

// A form that lacks the panel's widgets: one diagnostic per widget, and the
// refresh skips them.
TEST(ScanReaderPanelPattern, SkipsWidgetsTheFormLacks)
{
  auto proxy = probe("sources", "OrvexScanProbe");
  DebugTextRecorder recorder;
  ProbeScanPanel panel(proxy);
  // A second refresh with every widget missing; using one of the null widgets here would crash the
  // test.
  panel.refresh();
  // The first two names come from the value list given to the base class, with "m_" put before the
  // property name: XStep gives m_XStep. The other five are the origin boxes, which carry their
  // property's name unchanged.
  for (const char* name :
    { "m_XStep", "m_NumRows", "UpperRight", "UpperLeft", "LowerLeft", "LowerRight", "NoTransform" })
  {
    EXPECT_TRUE(hasDiagnostic(recorder, "ProbeScanPanel",
      QString("%1 is not the name of a QWidget in the ProbeScanPanel").arg(name)))
      << name;
  }
  EXPECT_TRUE(recorder.contains("NoSuchForm.ui does not exist"));
}

// The factories match by group and by the whole proxy name.
TEST(PanelFactory, MatchesGroupAndName)
{
  pqAngReaderPanelImplementation factory(nullptr);
  EXPECT_TRUE(factory.canCreatePanel(probe("sources", "AngReader")));
  // The right name in the wrong group has to be refused.
  EXPECT_FALSE(factory.canCreatePanel(probe("filters", "AngReader")));
  // This name begins with AngReader, so a factory that compared only the start of the name would
  // accept it.
  EXPECT_FALSE(factory.canCreatePanel(probe("sources", "AngReaderCopy")));
  EXPECT_FALSE(factory.canCreatePanel(nullptr));
}

// The IPF panel on a proxy without a gamma factor: the spin box shows 1.0;
// the direction boxes follow their properties.
TEST(IPFFilterPanelPattern, MissingFactorShowsOne)
{
  // This probe has UseGammaCorrection but no GammaCorrectionFactor, and TransverseDirection is its
  // only direction set to 1.
  auto proxy = probe("filters", "OrvexDirectionProbe");
  DebugTextRecorder recorder;
  pqIPFFilterPanel panel(proxy, nullptr);
  EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(&panel, "GammaCorrectionFactor")->value(), 1.0);
  EXPECT_TRUE(hasDiagnostic(
    recorder, "pqIPFFilterPanel", "SMProperty [double] was NULL for GammaCorrectionFactor"));
  EXPECT_TRUE(child<QCheckBox>(&panel, "TransverseDirection")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(&panel, "NormalDirection")->isChecked());
}

// The crystal-interface panel: an empty form is an empty panel, quietly.
TEST(CrystalInterfaceColoringFilterPanelPattern, EmptyFormIsAnEmptyPanel)
{
  auto proxy = probe("filters", "OrvexDirectionProbe");
  DebugTextRecorder recorder;
  pqCrystalInterfaceColoringFilterPanel panel(proxy, nullptr);
  EXPECT_EQ(panel.form(), nullptr);
  EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
  // Sends the event of an information update by hand, to show that a refresh neither adds widgets
  // nor reports anything.
  proxy->InvokeEvent(vtkCommand::UpdateInformationEvent);
  EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
  // Stricter than looking for one message: any recorded text fails the test, and the texts are
  // printed to show which.
  EXPECT_TRUE(recorder.texts().isEmpty()) << recorder.texts().join("").toStdString();
}

// The grain panels' selection logic on a probe proxy whose NeighborList the
// test sets, as an information pass of the reader would.
class GrainPanelPattern : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    this->Proxy = probe("sources", "OrvexGrainProbe");
    if (GetParam())
    {
      this->Panel.reset(new pqH5GrainReaderPanel(this->Proxy, nullptr));
    }
    else
    {
      this->Panel.reset(new pqH5TiGrainReaderPanel(this->Proxy, nullptr));
    }
    // The panel is given a size and shown so that the list's rows are laid out when the tests send
    // mouse clicks to them.
    this->Panel->resize(300, 400);
    this->Panel->show();
    this->List = child<QListWidget>(this->Panel.get(), "SelectedNeighborList");
    this->GrainId = child<QLineEdit>(this->Panel.get(), "GrainId");
  }
  // Plays the part of the reader: the values are written first and the event is sent last, because
  // the panel reads the property when the event arrives.
  void informationPass(std::initializer_list<int> neighbors)
  {
    std::vector<int> values(neighbors);
    vtkSMPropertyHelper helper(this->Proxy, "NeighborList");
    // Sets the length before the values, so that a shorter list leaves nothing behind: with { 4, 5
    // } over the default 3 7 9, the 9 would otherwise stay as a third element.
    helper.SetNumberOfElements(static_cast<unsigned int>(values.size()));
    for (unsigned int i = 0; i < values.size(); ++i)
    {
      helper.Set(i, values[i]);
    }
    this->Proxy->InvokeEvent(vtkCommand::UpdateInformationEvent);
  }
  vtkSmartPointer<vtkSMProxy> Proxy;
  // Declared after Proxy, so it is destroyed first and the panel never outlives the proxy it was
  // built on. List and GrainId point to widgets inside this panel and are not owned.
  std::unique_ptr<pqPropertyWidget> Panel;
  QListWidget* List = nullptr;
  QLineEdit* GrainId = nullptr;
};

TEST_P(GrainPanelPattern, SelectionReachesTheProxyInListOrder)
{
  EXPECT_EQ(this->GrainId->text(), "1");
  EXPECT_EQ(itemTexts(this->List).join(" "), "3 7 9");
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
  EXPECT_EQ(this->List->selectionMode(), QAbstractItemView::MultiSelection);

  QSignalSpy modified(this->Panel.get(), &pqPropertyWidget::changeAvailable);
  // Clicked in the order 9, 3, while the property is expected to hold "3 9": the values follow the
  // rows of the list, not the order of the clicks.
  clickItem(this->List, "9");
  clickItem(this->List, "3");
  // Exactly one change is announced per click.
  EXPECT_EQ(modified.count(), 2);
  this->Panel->apply();
  EXPECT_EQ(intElements(this->Proxy, "SelectedNeighborList"), "3 9");

  clickItem(this->List, "9"); // a click toggles
  clickItem(this->List, "3");
  // Applying an empty selection has to clear the property, not leave the earlier "3 9" in place.
  this->Panel->apply();
  EXPECT_EQ(intElements(this->Proxy, "SelectedNeighborList"), "");
}

TEST_P(GrainPanelPattern, AllNoneAndReset)
{
  QSignalSpy modified(this->Panel.get(), &pqPropertyWidget::changeAvailable);
  QTest::mouseClick(child<QPushButton>(this->Panel.get(), "m_SelectAllNeighbors"), Qt::LeftButton);
  EXPECT_EQ(selectedTexts(this->List).join(" "), "3 7 9");
  // At least one, since the number of signals a single "All" click sends is not fixed here.
  EXPECT_GE(modified.count(), 1);
  QTest::mouseClick(
    child<QPushButton>(this->Panel.get(), "m_ClearSelectedNeighbors"), Qt::LeftButton);
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());

  clickItem(this->List, "7");
  // The 7 was never applied, so the proxy's selection is still empty and reset() goes back to
  // that.
  this->Panel->reset();
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
}

TEST_P(GrainPanelPattern, NewGrainGreysOutThenRefillsTheList)
{
  clickItem(this->List, "7");
  // A refresh with the same grain and neighbours keeps the selection.
  this->Proxy->InvokeEvent(vtkCommand::UpdateInformationEvent);
  EXPECT_EQ(selectedTexts(this->List).join(" "), "7");

  // Selects the old text so that the typed digit replaces it; otherwise the 2 would be added to
  // the 1 already there.
  this->GrainId->selectAll();
  QTest::keyClicks(this->GrainId, "2");
  // Checked before apply(): the selection belonged to grain 1 and has to go as soon as the number
  // is edited.
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
  EXPECT_FALSE(this->List->isEnabled());

  this->Panel->apply();
  EXPECT_EQ(intElements(this->Proxy, "GrainId"), "2");
  // apply() only pushes the grain number. The probe has no reader behind it, so the test supplies
  // the new grain's neighbours, and their arrival enables the list again.
  this->informationPass({ 4, 5 });
  EXPECT_TRUE(this->List->isEnabled());
  EXPECT_EQ(itemTexts(this->List).join(" "), "4 5");
  EXPECT_TRUE(selectedTexts(this->List).isEmpty());
}

TEST_P(GrainPanelPattern, LoadAllGrainsDisablesTheGrainWidgets)
{
  auto* all = child<QCheckBox>(this->Panel.get(), "LoadAllGrains");
  const std::vector<QWidget*> widgets = { this->GrainId, this->List,
    child<QPushButton>(this->Panel.get(), "m_SelectAllNeighbors"),
    child<QPushButton>(this->Panel.get(), "m_ClearSelectedNeighbors") };
  click(all);
  ASSERT_TRUE(all->isChecked());
  for (QWidget* widget : widgets)
  {
    EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
  }
  this->Panel->apply();
  EXPECT_EQ(intElements(this->Proxy, "LoadAllGrains"), "1");
  // A refresh that brings new neighbours keeps the all-grains state.
  this->informationPass({ 8 });
  EXPECT_FALSE(this->List->isEnabled());
  // Nothing is applied after this click, so the property still holds 1: the widgets follow the box
  // itself, not the value on the proxy.
  click(all);
  for (QWidget* widget : widgets)
  {
    EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothGrainPanels, GrainPanelPattern, ::testing::Values(true, false),
  [](const ::testing::TestParamInfo<bool>& param) {
    // Used as the last part of the test's name, so a failure shows the panel concerned. The names
    // must be unique and hold only letters, digits and underscores.
    return param.param ? "H5GrainReader" : "H5TiGrainReader";
  });

#include "PanelPatternTest.moc"
