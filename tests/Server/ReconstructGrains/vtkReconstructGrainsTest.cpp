// vtkReconstructGrains on a generated .ang read by vtkAngReader in its
// "Image" layout: an aborted pass fails with an error and empty outputs, and
// the next pass gives every output again.

#include "Server/AngReader/vtkAngReader.h"
#include "Server/ReconstructGrains/vtkReconstructGrains.h"
#include "tests/Server/OrvexVtkTestUtils.h"
#include "tests/support/TempDir.h"
#include "tools/orvex/SampleScan.h"

#include "vtkCallbackCommand.h"
#include "vtkExecutive.h"
#include "vtkPolyData.h"
#include "vtkTable.h"

#include <gtest/gtest.h>

namespace
{
// Runs one reader and filter pair through two updates: an observer of the start event aborts the
// first, and the second runs with that observer removed, so recovery is checked on the very filter
// that failed.
TEST(ReconstructGrains, AbortedPassFailsWithAnErrorAndEmptyOutputs)
{
  OrvexTest::TempDir dir;
  Orvex::SampleScan::Options o;
  o.format = Orvex::SampleScan::Format::Ang;
  o.cols = 40;
  o.rows = 30;
  o.grainSize = 6;
  const std::string path = dir.path("scan.ang");
  std::string error;
  ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
  vtkNew<vtkAngReader> reader;
  reader->SetFileName(path.c_str());
  reader->SetOutputLayout(0);
  vtkNew<vtkReconstructGrains> grains;
  grains->SetInputConnection(reader->GetOutputPort());
  vtkNew<OrvexVtkTest::MessageCatcher> messages;
  messages->Observe(grains);
  // The executive is a separate object with its own observers, so a text reported there would not
  // reach the catcher through the filter.
  messages->Observe(grains->GetExecutive());
  // Abort as soon as the pass starts (the executive reports progress 0).
  vtkNew<vtkCallbackCommand> abortAtStart;
  // The cast holds because this callback is added to the filter alone.
  abortAtStart->SetCallback([](vtkObject* caller, unsigned long, void*, void*) {
    static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
  });
  grains->AddObserver(vtkCommand::StartEvent, abortAtStart);
  // The executive's Update() is called because it returns a status, while the filter's own returns
  // nothing.
  EXPECT_EQ(grains->GetExecutive()->Update(), 0);
  EXPECT_TRUE(messages->HasError("aborted")) << ::testing::PrintToString(messages->Errors);
  // The outputs are looked up at each call, so no pointer from the first pass is kept into the
  // second.
  auto image = [&]() { return vtkImageData::SafeDownCast(grains->GetOutputDataObject(0)); };
  auto boundaries = [&]() { return vtkPolyData::SafeDownCast(grains->GetOutputDataObject(1)); };
  auto table = [&]() { return vtkTable::SafeDownCast(grains->GetOutputDataObject(2)); };
  EXPECT_EQ(image()->GetNumberOfPoints(), 0);
  EXPECT_EQ(image()->GetPointData()->GetArray("GrainIds"), nullptr);
  EXPECT_EQ(boundaries()->GetNumberOfCells(), 0);
  EXPECT_EQ(table()->GetNumberOfRows(), 0);

  // Takes the abort callback off, without which the next start would set the flag again.
  grains->RemoveAllObservers();
  grains->SetAbortExecute(0);
  grains->Modified();
  EXPECT_EQ(grains->GetExecutive()->Update(), 1);
  // One point per scan position: 40 * 30 = 1200.
  EXPECT_EQ(image()->GetNumberOfPoints(), vtkIdType(o.cols) * o.rows);
  EXPECT_NE(image()->GetPointData()->GetArray("GrainIds"), nullptr);
  EXPECT_GT(boundaries()->GetNumberOfCells(), 0);
  EXPECT_GT(table()->GetNumberOfRows(), 1);
}
} // namespace
