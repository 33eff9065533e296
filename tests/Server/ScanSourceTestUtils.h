#pragma once
// Running a scan source (vtkAngReader, vtkCtfReader) in the tests: both
// passes with their errors caught and standard output captured.

#include "tests/Server/OrvexVtkTestUtils.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include "vtkExecutive.h"
#include "vtkStreamingDemandDrivenPipeline.h"

#include <array>
#include <functional>
#include <string>

namespace OrvexVtkTest
{
template <typename Source>
struct SourceRun
{
  vtkSmartPointer<Source> Reader = vtkSmartPointer<Source>::New();
  vtkSmartPointer<MessageCatcher> Messages = vtkSmartPointer<MessageCatcher>::New();
  int Information = 0; // 1 when the information pass reported no error
  int Data = 0;        // the data pass's result
  std::string Stdout;

  vtkMultiBlockDataSet* Output() { return vtkMultiBlockDataSet::SafeDownCast(Reader->GetOutputDataObject(0)); }
  vtkImageData* Block(unsigned int b) { return vtkImageData::SafeDownCast(Output()->GetBlock(b)); }
  float Value(unsigned int b, vtkIdType i)
  {
    return static_cast<float>(Block(b)->GetPointData()->GetScalars()->GetTuple1(i));
  }
};

// Sets the file name (unless empty), lets configure set more, and runs both
// passes.
template <typename Source>
SourceRun<Source> RunSource(const std::string& path, const std::function<void(Source*)>& configure = {})
{
  SourceRun<Source> run;
  run.Messages->Observe(run.Reader);
  run.Messages->Observe(run.Reader->GetExecutive());
  if (!path.empty())
  {
    run.Reader->SetFileName(path.c_str());
  }
  if (configure)
  {
    configure(run.Reader);
  }
  run.Stdout = EbsdTest::captureStdout([&] {
    run.Reader->UpdateInformation();
    run.Information = run.Messages->Errors.empty();
    run.Data = run.Reader->GetExecutive()->Update();
  });
  return run;
}

inline std::array<int, 6> WholeExtent(vtkAlgorithm* source)
{
  std::array<int, 6> e{};
  source->GetOutputInformation(0)->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), e.data());
  return e;
}

inline std::array<int, 6> ExtentOf(vtkImageData* image)
{
  const int* e = image->GetExtent();
  return { e[0], e[1], e[2], e[3], e[4], e[5] };
}
} // namespace OrvexVtkTest
