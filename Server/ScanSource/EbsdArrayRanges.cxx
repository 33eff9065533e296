#include "EbsdArrayRanges.h"

#include "Server/Threading/ThreadBudget.h" // threads of the pass

#include "vtkAOSDataArrayTemplate.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkInformation.h"
#include "vtkInformationDoubleVectorKey.h"
#include "vtkInformationInformationVectorKey.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkSmartPointer.h"
#include "vtkTimerLog.h"
#include "vtkTypeTraits.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
// The tuples of one slice of the pass. The slices are reduced in their
// order, and a value replaces the one held only when strictly smaller
// (larger), so that among equal values (0 and -0) the first one stays, as in
// VTK's own single pass.
constexpr vtkIdType SliceTuples = vtkIdType(1) << 16;

const char* const RangesEvent = "Array ranges: the threaded pass";

template <typename T>
bool IsFinite(T value)
{
  if constexpr (std::is_floating_point<T>::value)
  {
    return std::isfinite(value);
  }
  else
  {
    return true;
  }
}

template <typename T>
void Widen(T range[2], T value)
{
  if (value < range[0])
  {
    range[0] = value;
  }
  if (range[1] < value)
  {
    range[1] = value;
  }
}

// Joins the range of a later slice into range.
template <typename T>
void Join(T range[2], const T next[2])
{
  if (next[0] < range[0])
  {
    range[0] = next[0];
  }
  if (range[1] < next[1])
  {
    range[1] = next[1];
  }
}

// The ranges of one slice: per component in the value type, as VTK keeps
// them (starting from the type's VTK limits), and the squared magnitude in
// double.
template <typename T>
struct Ranges
{
  explicit Ranges(int components)
    : All(2 * static_cast<size_t>(components))
    , Finite(2 * static_cast<size_t>(components))
  {
    for (size_t c = 0; c < All.size(); c += 2)
    {
      All[c] = Finite[c] = vtkTypeTraits<T>::Max();
      All[c + 1] = Finite[c + 1] = vtkTypeTraits<T>::Min();
    }
  }
  std::vector<T> All;
  std::vector<T> Finite;
  double Magnitude[2] = { vtkTypeTraits<double>::Max(), vtkTypeTraits<double>::Min() };
  double FiniteMagnitude[2] = { vtkTypeTraits<double>::Max(), vtkTypeTraits<double>::Min() };

  // One pass for the ranges (Widen passes NaN by: no comparison with NaN
  // holds) and, only where the slice holds an infinity, a second one for the
  // finite ranges; without infinities they see the same values in the same
  // order.
  void Scan(const T* values, int components, vtkIdType begin, vtkIdType end)
  {
    const size_t nc = static_cast<size_t>(components);
    if (nc == 1)
    {
      T range[2] = { All[0], All[1] };
      for (vtkIdType t = begin; t < end; ++t)
      {
        Widen(range, values[t]);
      }
      All[0] = range[0];
      All[1] = range[1];
    }
    else
    {
      for (vtkIdType t = begin; t < end; ++t)
      {
        Widen(Magnitude, Squared(values, nc, t));
      }
    }
    bool infinite = false;
    for (size_t c = 0; c < All.size(); ++c)
    {
      infinite = infinite || !IsFinite(All[c]);
    }
    if (!infinite)
    {
      Finite = All;
    }
    else
    {
      for (vtkIdType t = begin; t < end; ++t)
      {
        const T* tuple = values + static_cast<size_t>(t) * nc;
        for (size_t c = 0; c < nc; ++c)
        {
          if (IsFinite(tuple[c]))
          {
            Widen(&Finite[2 * c], tuple[c]);
          }
        }
      }
    }
    if (std::isfinite(Magnitude[1]))
    {
      std::copy(Magnitude, Magnitude + 2, FiniteMagnitude);
    }
    else
    {
      // A squared magnitude of infinity (an infinite component, or in double
      // arrays finite ones whose squares overflow).
      for (vtkIdType t = begin; t < end; ++t)
      {
        const double squared = SquaredOnly(values, nc, t);
        if (std::isfinite(squared))
        {
          Widen(FiniteMagnitude, squared);
        }
      }
    }
  }

  // The squared magnitude of tuple t, in double as VTK sums it, while the
  // components' ranges take its values in.
  double Squared(const T* values, size_t nc, vtkIdType t)
  {
    const T* tuple = values + static_cast<size_t>(t) * nc;
    double squared = 0.0;
    for (size_t c = 0; c < nc; ++c)
    {
      Widen(&All[2 * c], tuple[c]);
      squared += static_cast<double>(tuple[c]) * static_cast<double>(tuple[c]);
    }
    return squared;
  }

  static double SquaredOnly(const T* values, size_t nc, vtkIdType t)
  {
    const T* tuple = values + static_cast<size_t>(t) * nc;
    double squared = 0.0;
    for (size_t c = 0; c < nc; ++c)
    {
      squared += static_cast<double>(tuple[c]) * static_cast<double>(tuple[c]);
    }
    return squared;
  }

  void Merge(const Ranges& next)
  {
    for (size_t c = 0; c < All.size(); c += 2)
    {
      Join(&All[c], &next.All[c]);
      Join(&Finite[c], &next.Finite[c]);
    }
    Join(Magnitude, next.Magnitude);
    Join(FiniteMagnitude, next.FiniteMagnitude);
  }
};

// Per-component ranges under `key`: one information object per component
// holding COMPONENT_RANGE, as VTK stores them.
template <typename T>
void StoreComponents(vtkInformation* info, vtkInformationInformationVectorKey* key,
  const std::vector<T>& ranges)
{
  vtkNew<vtkInformationVector> components;
  const int count = static_cast<int>(ranges.size() / 2);
  components->SetNumberOfInformationObjects(count);
  for (int c = 0; c < count; ++c)
  {
    const double range[2] = { static_cast<double>(ranges[2 * c]),
      static_cast<double>(ranges[2 * c + 1]) };
    components->GetInformationObject(c)->Set(vtkDataArray::COMPONENT_RANGE(), range, 2);
  }
  info->Set(key, components);
}

// The ranges of one array: its slices scanned (on any thread), then merged
// in order and stored.
class ArrayJob
{
public:
  virtual ~ArrayJob() = default;
  virtual vtkIdType Slices() const = 0;
  virtual void ScanSlice(vtkIdType slice) = 0;
  virtual void Store() = 0;
};

template <typename T>
class TypedJob : public ArrayJob
{
public:
  explicit TypedJob(vtkAOSDataArrayTemplate<T>* array)
    : Array(array)
    , Tuples(array->GetNumberOfTuples())
    , Components(array->GetNumberOfComponents())
    , Partial(static_cast<size_t>((Tuples + SliceTuples - 1) / SliceTuples), Ranges<T>(Components))
  {
  }

  vtkIdType Slices() const override { return static_cast<vtkIdType>(this->Partial.size()); }

  void ScanSlice(vtkIdType slice) override
  {
    this->Partial[static_cast<size_t>(slice)].Scan(this->Array->GetPointer(0), this->Components,
      slice * SliceTuples, std::min(this->Tuples, (slice + 1) * SliceTuples));
  }

  void Store() override
  {
    Ranges<T>& whole = this->Partial.front();
    for (size_t s = 1; s < this->Partial.size(); ++s)
    {
      whole.Merge(this->Partial[s]);
    }
    vtkInformation* info = this->Array->GetInformation();
    StoreComponents(info, vtkAbstractArray::PER_COMPONENT(), whole.All);
    StoreComponents(info, vtkAbstractArray::PER_FINITE_COMPONENT(), whole.Finite);
    if (this->Components > 1)
    {
      // A one-component array's magnitude range is its component's range.
      const double magnitude[2] = { std::sqrt(whole.Magnitude[0]), std::sqrt(whole.Magnitude[1]) };
      const double finite[2] = { std::sqrt(whole.FiniteMagnitude[0]),
        std::sqrt(whole.FiniteMagnitude[1]) };
      info->Set(vtkDataArray::L2_NORM_RANGE(), magnitude, 2);
      info->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), finite, 2);
    }
  }

private:
  vtkAOSDataArrayTemplate<T>* Array;
  vtkIdType Tuples;
  int Components;
  std::vector<Ranges<T>> Partial;
};

template <typename T>
bool AddJob(vtkDataArray* array, std::vector<std::unique_ptr<ArrayJob>>& jobs)
{
  auto* typed = vtkAOSDataArrayTemplate<T>::FastDownCast(array);
  if (!typed)
  {
    return false;
  }
  // VTK stores nothing for an array without tuples.
  if (typed->GetNumberOfTuples() > 0 && typed->GetNumberOfComponents() > 0)
  {
    jobs.push_back(std::make_unique<TypedJob<T>>(typed));
  }
  return true;
}

void AddJob(vtkDataArray* array, std::vector<std::unique_ptr<ArrayJob>>& jobs)
{
  if (array)
  {
    AddJob<float>(array, jobs) || AddJob<double>(array, jobs) || AddJob<int>(array, jobs) ||
      AddJob<unsigned char>(array, jobs);
  }
}

void AddJobs(vtkDataSet* data, std::vector<std::unique_ptr<ArrayJob>>& jobs)
{
  vtkPointData* pointData = data ? data->GetPointData() : nullptr;
  for (int a = 0; pointData && a < pointData->GetNumberOfArrays(); ++a)
  {
    AddJob(pointData->GetArray(a), jobs);
  }
}

// Scans the slices of all the arrays in one threaded loop (starting the
// threads costs as much as scanning some millions of values), then stores
// each array's ranges.
void Run(const std::vector<std::unique_ptr<ArrayJob>>& jobs)
{
  std::vector<vtkIdType> firstSlice(1, 0); // of each job, and the total
  for (const auto& job : jobs)
  {
    firstSlice.push_back(firstSlice.back() + job->Slices());
  }
  auto scan = [&](vtkIdType begin, vtkIdType end) {
    for (vtkIdType s = begin; s < end; ++s)
    {
      const auto after = std::upper_bound(firstSlice.begin(), firstSlice.end(), s);
      const size_t j = static_cast<size_t>(after - firstSlice.begin()) - 1;
      jobs[j]->ScanSlice(s - firstSlice[j]);
    }
  };
  const vtkIdType slices = firstSlice.back();
  if (slices == 0)
  {
    return;
  }
  // In VTK's timer log (when it logs), for the benchmarks.
  vtkTimerLog::MarkStartEvent(RangesEvent);
  if (slices == 1)
  {
    scan(0, 1);
  }
  else
  {
    ThreadBudget::For(0, slices, 1, scan);
  }
  for (const auto& job : jobs)
  {
    job->Store();
  }
  vtkTimerLog::MarkEndEvent(RangesEvent);
}
} // namespace

void EbsdArrayRanges::Cache(vtkDataArray* array)
{
  std::vector<std::unique_ptr<ArrayJob>> jobs;
  AddJob(array, jobs);
  Run(jobs);
}

void EbsdArrayRanges::Cache(std::initializer_list<vtkDataArray*> arrays)
{
  std::vector<std::unique_ptr<ArrayJob>> jobs;
  for (vtkDataArray* array : arrays)
  {
    AddJob(array, jobs);
  }
  Run(jobs);
}

void EbsdArrayRanges::CachePointData(vtkDataObject* data)
{
  std::vector<std::unique_ptr<ArrayJob>> jobs;
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(composite->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
    {
      AddJobs(vtkDataSet::SafeDownCast(it->GetCurrentDataObject()), jobs);
    }
  }
  else
  {
    AddJobs(vtkDataSet::SafeDownCast(data), jobs);
  }
  Run(jobs);
}
