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
#include "vtkSMPTools.h"
#include "vtkSmartPointer.h"
#include "vtkTypeTraits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
// The tuples of one slice of the pass. The slices are reduced in their
// order, and a value replaces the one held only when strictly smaller
// (larger), so that among equal values (0 and -0) the first one stays, as in
// VTK's own single pass.
constexpr vtkIdType SliceTuples = vtkIdType(1) << 16;

template <typename T>
bool IsNan(T value)
{
  if constexpr (std::is_floating_point<T>::value)
  {
    return std::isnan(value);
  }
  else
  {
    return false;
  }
}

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

  void Scan(const T* values, int components, vtkIdType begin, vtkIdType end)
  {
    const size_t nc = static_cast<size_t>(components);
    for (vtkIdType t = begin; t < end; ++t)
    {
      const T* tuple = values + static_cast<size_t>(t) * nc;
      double squared = 0.0;
      for (size_t c = 0; c < nc; ++c)
      {
        const T value = tuple[c];
        if (!IsNan(value))
        {
          Widen(&All[2 * c], value);
        }
        if (IsFinite(value))
        {
          Widen(&Finite[2 * c], value);
        }
        squared += static_cast<double>(value) * static_cast<double>(value);
      }
      if (nc > 1)
      {
        if (!std::isnan(squared))
        {
          Widen(Magnitude, squared);
        }
        if (std::isfinite(squared))
        {
          Widen(FiniteMagnitude, squared);
        }
      }
    }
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

template <typename T>
void CacheOf(vtkAOSDataArrayTemplate<T>* array)
{
  const vtkIdType tuples = array->GetNumberOfTuples();
  const int components = array->GetNumberOfComponents();
  if (tuples <= 0 || components <= 0)
  {
    return; // VTK stores nothing for an array without tuples
  }
  const T* values = array->GetPointer(0);
  const vtkIdType slices = (tuples + SliceTuples - 1) / SliceTuples;
  std::vector<Ranges<T>> partial(static_cast<size_t>(slices), Ranges<T>(components));
  auto scan = [&](vtkIdType begin, vtkIdType end) {
    for (vtkIdType s = begin; s < end; ++s)
    {
      partial[static_cast<size_t>(s)].Scan(
        values, components, s * SliceTuples, std::min(tuples, (s + 1) * SliceTuples));
    }
  };
  if (slices == 1)
  {
    scan(0, 1);
  }
  else
  {
    ThreadBudget::RunThreaded([&]() { vtkSMPTools::For(0, slices, 1, scan); });
  }
  Ranges<T>& whole = partial.front();
  for (size_t s = 1; s < partial.size(); ++s)
  {
    whole.Merge(partial[s]);
  }

  vtkInformation* info = array->GetInformation();
  StoreComponents(info, vtkAbstractArray::PER_COMPONENT(), whole.All);
  StoreComponents(info, vtkAbstractArray::PER_FINITE_COMPONENT(), whole.Finite);
  if (components > 1)
  {
    // A one-component array's magnitude range is its component's range.
    const double magnitude[2] = { std::sqrt(whole.Magnitude[0]), std::sqrt(whole.Magnitude[1]) };
    const double finite[2] = { std::sqrt(whole.FiniteMagnitude[0]),
      std::sqrt(whole.FiniteMagnitude[1]) };
    info->Set(vtkDataArray::L2_NORM_RANGE(), magnitude, 2);
    info->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), finite, 2);
  }
}

template <typename T>
bool CacheIf(vtkDataArray* array)
{
  auto* typed = vtkAOSDataArrayTemplate<T>::FastDownCast(array);
  if (!typed)
  {
    return false;
  }
  CacheOf(typed);
  return true;
}

void CacheDataSet(vtkDataSet* data)
{
  vtkPointData* pointData = data ? data->GetPointData() : nullptr;
  if (!pointData)
  {
    return;
  }
  for (int a = 0; a < pointData->GetNumberOfArrays(); ++a)
  {
    EbsdArrayRanges::Cache(pointData->GetArray(a));
  }
}
} // namespace

void EbsdArrayRanges::Cache(vtkDataArray* array)
{
  if (array)
  {
    CacheIf<float>(array) || CacheIf<double>(array) || CacheIf<int>(array) ||
      CacheIf<unsigned char>(array);
  }
}

void EbsdArrayRanges::CachePointData(vtkDataObject* data)
{
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(composite->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
    {
      CacheDataSet(vtkDataSet::SafeDownCast(it->GetCurrentDataObject()));
    }
    return;
  }
  CacheDataSet(vtkDataSet::SafeDownCast(data));
}
