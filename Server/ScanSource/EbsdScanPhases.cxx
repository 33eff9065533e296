/*
 * Carries the phases of a scan to the filters downstream by two routes: keys on the output
 * information in the information pass, and an extra block with field-data arrays in the data pass.
 * PublishInformation and ReadInformation are the ends of the first route, AddToOutput and Read
 * those of the second; each pair meets only through the shared keys or array names. IndexedBlock
 * works from the reader's columns, so it belongs before EbsdScanSource::FillOutput, which can take
 * them from the reader. AddToOutput belongs after it, since FillOutput initializes the output and
 * would drop the added block and arrays.
 */
#include "EbsdScanPhases.h"

#include "Server/ScanSource/EbsdScanSource.h" // image blocks, column copies
#include "ebsd/HKL/CtfReader.h"               // the columns of the indexed flags
#include "ebsd/ScanPhases.h"                  // the phases of a scan
#include "ebsd/TSL/AngReader.h"               // the columns of the indexed flags

#include "vtkCompositeDataSet.h"            // NAME key of block metadata
#include "vtkDemandDrivenPipeline.h"        // REQUEST_INFORMATION
#include "vtkFieldData.h"                   // the phase arrays
#include "vtkImageData.h"                   // the indexed block
#include "vtkInformation.h"                 // output information
#include "vtkInformationIntegerKey.h"       // crystal frame key
#include "vtkInformationIntegerVectorKey.h" // Laue groups key
#include "vtkInformationStringVectorKey.h"  // phase names key
#include "vtkIntArray.h"                    // phase arrays
#include "vtkMultiBlockDataSet.h"           // output
#include "vtkNew.h"
#include "vtkPointData.h"                   // block scalars
#include "vtkStringArray.h"                 // phase names

#include <algorithm> // std::equal

namespace
{
// Keys that the pipeline passes downstream in each information pass, as it
// does the whole extent: through the host's own filter behind every source
// (which would otherwise end them) and through any filter between the source
// and the IPF filter.
template <typename Key>
class DownstreamKey : public Key
{
public:
  DownstreamKey(const char* name, const char* location)
    : Key(name, location)
  {
  }
  void CopyDefaultInformation(vtkInformation* request, vtkInformation* fromInfo, vtkInformation* toInfo) override
  {
    // The base keys copy nothing by default, so without this override the entry would stop at the
    // first filter. Other requests pass through here too and are left alone.
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_INFORMATION()))
    {
      this->ShallowCopy(fromInfo, toInfo);
    }
  }
};

// Read finds the arrays by these exact names, so changing one also makes data written earlier
// unreadable.
const char* const NamesArray = "Phase Names";
const char* const GroupsArray = "Phase Laue Groups";
const char* const TableArray = "Laue Group Of Phase Value";
const char* const FrameArray = "Crystal Frame";
const char* const PhaseBlockArray = "Phase Block";
const char* const NameOfValueArray = "Phase Name Of Value";

// Field data holds one array per name, so adding a name again replaces the earlier array. The
// field data keeps its own reference after vtkNew lets go.
void AddInts(vtkFieldData* fieldData, const char* name, const std::vector<int>& values)
{
  vtkNew<vtkIntArray> array;
  array->SetName(name);
  array->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
  {
    array->SetValue(static_cast<vtkIdType>(i), values[i]);
  }
  fieldData->AddArray(array);
}

void AddStrings(vtkFieldData* fieldData, const char* name, const std::vector<std::string>& values)
{
  vtkNew<vtkStringArray> array;
  array->SetName(name);
  array->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
  {
    array->SetValue(static_cast<vtkIdType>(i), values[i]);
  }
  fieldData->AddArray(array);
}

// Accepts only a vtkIntArray of one component, where tuples and values are the same count. On
// false, values is left as it was; an empty array is a success with no values.
bool ReadInts(vtkFieldData* fieldData, const char* name, std::vector<int>& values)
{
  vtkIntArray* array = vtkIntArray::SafeDownCast(fieldData->GetAbstractArray(name));
  if (!array || array->GetNumberOfComponents() != 1)
  {
    return false;
  }
  values.resize(static_cast<size_t>(array->GetNumberOfTuples()));
  for (size_t i = 0; i < values.size(); ++i)
  {
    values[i] = array->GetValue(static_cast<vtkIdType>(i));
  }
  return true;
}

bool ReadStrings(vtkFieldData* fieldData, const char* name, std::vector<std::string>& values)
{
  vtkStringArray* array = vtkStringArray::SafeDownCast(fieldData->GetAbstractArray(name));
  if (!array)
  {
    return false;
  }
  values.resize(static_cast<size_t>(array->GetNumberOfValues()));
  for (size_t i = 0; i < values.size(); ++i)
  {
    values[i] = array->GetValue(static_cast<vtkIdType>(i));
  }
  return true;
}

// Appends without clearing, so callers pass empty vectors. Entry i of both lists is the same
// phase, which the readers rely on.
void PhaseLists(const ScanPhases& phases, std::vector<std::string>& names, std::vector<int>& groups)
{
  for (const ScanPhase& phase : phases.getPhases())
  {
    names.push_back(phase.name);
    groups.push_back(phase.laueGroup);
  }
}
} // namespace

//------------------------------------------------------------------------------
vtkInformationIntegerVectorKey* EbsdScanPhases::LAUE_GROUPS()
{
  // Information entries are looked up by the key object, so every caller must get this one
  // instance. It is made on first use and kept until the process ends.
  static auto* key = new DownstreamKey<vtkInformationIntegerVectorKey>("LAUE_GROUPS", "EbsdScanPhases");
  return key;
}

vtkInformationStringVectorKey* EbsdScanPhases::PHASE_NAMES()
{
  static auto* key = new DownstreamKey<vtkInformationStringVectorKey>("PHASE_NAMES", "EbsdScanPhases");
  return key;
}

vtkInformationIntegerKey* EbsdScanPhases::CRYSTAL_FRAME()
{
  static auto* key = new DownstreamKey<vtkInformationIntegerKey>("CRYSTAL_FRAME", "EbsdScanPhases");
  return key;
}

//------------------------------------------------------------------------------
const char* EbsdScanPhases::IndexedBlockName()
{
  return "Indexed";
}

//------------------------------------------------------------------------------
void EbsdScanPhases::PublishInformation(vtkInformation* outInfo, const ScanPhases& phases)
{
  std::vector<std::string> names;
  std::vector<int> groups;
  PhaseLists(phases, names, groups);
  if (groups.empty())
  {
    // A vector key cannot hold no values: a scan without phases has none.
    outInfo->Remove(LAUE_GROUPS());
    outInfo->Remove(PHASE_NAMES());
  }
  else
  {
    outInfo->Set(LAUE_GROUPS(), groups.data(), static_cast<int>(groups.size()));
    // The names are set one by one by index, which never shortens the list: after a pass with
    // three phases, a pass with two would keep the old third name.
    outInfo->Remove(PHASE_NAMES());
    for (size_t i = 0; i < names.size(); ++i)
    {
      outInfo->Set(PHASE_NAMES(), names[i].c_str(), static_cast<int>(i));
    }
  }
  // Set even for a scan without phases, because ReadInformation takes this key as the sign that
  // phases were published.
  outInfo->Set(CRYSTAL_FRAME(), static_cast<int>(phases.getFrame()));
}

//------------------------------------------------------------------------------
namespace
{
// The indexed block for `count` reader points, mark(flags) writing the flag
// of each of them to flags[0 .. count - 1]: straight into the block when it
// holds exactly those points (the common case: no vector to fill and copy),
// otherwise into a vector whose flags of the extent are copied.
template <typename Mark>
vtkSmartPointer<vtkImageData> IndexedBlockOf(
  size_t count, const Mark& mark, const int extent[6], const int held[6], double xStep, double yStep)
{
  vtkSmartPointer<vtkImageData> block = EbsdScanSource::GeometryImage(extent, xStep, yStep);
  block->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  vtkDataArray* scalars = block->GetPointData()->GetScalars();
  // A null scalar pointer is normal for an empty extent, so it counts as a failed allocation only
  // when the block has points.
  if (!scalars || (!block->GetScalarPointer() && block->GetNumberOfPoints() > 0))
  {
    return nullptr;
  }
  EbsdScanSource::SetDataScalars(block, scalars);
  // mark writes count bytes, so the block must have exactly that many points, in the same row
  // order. A 100 x 50 block has 5000; with a count of 4990 the flags go through the vector, and
  // CopyColumnAs copies 90 values of the last row and fills its other 10 with 1.
  if (count > 0 && std::equal(extent, extent + 6, held) &&
    static_cast<size_t>(block->GetNumberOfPoints()) == count)
  {
    mark(static_cast<unsigned char*>(block->GetScalarPointer()));
    return block;
  }
  std::vector<unsigned char> indexed(count);
  mark(indexed.data());
  EbsdScanSource::CopyColumnAs<unsigned char>(
    indexed.empty() ? nullptr : indexed.data(), indexed.size(), held, block, static_cast<unsigned char>(1));
  return block;
}
} // namespace

vtkSmartPointer<vtkImageData> EbsdScanPhases::IndexedBlock(
  AngReader& reader, const int extent[6], const int held[6], double xStep, double yStep)
{
  // The buffer is sized by this count, so it must come from the same reader that MarkIndexed then
  // works on.
  const size_t count = reader.getNumberOfElements();
  return IndexedBlockOf(
    count,
    [&reader](unsigned char* flags) { ScanPhases::MarkIndexed(reader, flags); },
    extent, held, xStep, yStep);
}

vtkSmartPointer<vtkImageData> EbsdScanPhases::IndexedBlock(
  CtfReader& reader, const int extent[6], const int held[6], double xStep, double yStep)
{
  const size_t count = reader.getNumberOfElements();
  return IndexedBlockOf(
    count,
    [&reader](unsigned char* flags) { ScanPhases::MarkIndexed(reader, flags); },
    extent, held, xStep, yStep);
}

//------------------------------------------------------------------------------
void EbsdScanPhases::AddToOutput(vtkMultiBlockDataSet* output, const ScanPhases& phases,
  const std::string& phaseBlock, vtkImageData* indexedBlock)
{
  // Appending keeps the indices of the existing blocks: after eight column blocks the flags become
  // block 8.
  const unsigned int at = output->GetNumberOfBlocks();
  output->SetNumberOfBlocks(at + 1);
  output->SetBlock(at, indexedBlock);
  output->GetMetaData(at)->Set(vtkCompositeDataSet::NAME(), IndexedBlockName());

  std::vector<std::string> names;
  std::vector<int> groups;
  PhaseLists(phases, names, groups);
  vtkFieldData* fieldData = output->GetFieldData();
  AddStrings(fieldData, NamesArray, names);
  AddInts(fieldData, GroupsArray, groups);
  AddInts(fieldData, TableArray, phases.getLaueGroupTable());
  // Read accepts the frame and the phase block name only as arrays of exactly one value.
  AddInts(fieldData, FrameArray, { static_cast<int>(phases.getFrame()) });
  AddStrings(fieldData, PhaseBlockArray, { phaseBlock });
  // Has one entry per phase value, like the Laue group table; Read discards it when the lengths
  // differ. A value for which phaseOf is negative keeps the empty name, while a result of 1 takes
  // names[1], the second phase in the order of PhaseLists.
  std::vector<std::string> nameOfValue(phases.getLaueGroupTable().size());
  for (size_t v = 0; v < nameOfValue.size(); ++v)
  {
    const int phase = phases.phaseOf(static_cast<int>(v));
    if (phase >= 0)
    {
      nameOfValue[v] = names[static_cast<size_t>(phase)];
    }
  }
  AddStrings(fieldData, NameOfValueArray, nameOfValue);
}

//------------------------------------------------------------------------------
bool EbsdScanPhases::Read(vtkDataObject* data, Phases& phases)
{
  phases = Phases();
  vtkFieldData* fieldData = data ? data->GetFieldData() : nullptr;
  std::vector<int> frame;
  std::vector<std::string> phaseBlock;
  // These three arrays are required, and the tests stop at the first that fails.
  if (!fieldData || !ReadInts(fieldData, TableArray, phases.LaueOfValue) ||
    !ReadInts(fieldData, FrameArray, frame) || frame.size() != 1 ||
    !ReadStrings(fieldData, PhaseBlockArray, phaseBlock) || phaseBlock.size() != 1)
  {
    // The table may already have been read when a later array fails, so the struct is reset again
    // and the caller gets no partial result.
    phases = Phases();
    return false;
  }
  phases.Frame = frame[0];
  phases.PhaseBlock = phaseBlock[0];
  // The results are ignored on purpose of the format: without these arrays the lists stay empty
  // and the read still succeeds.
  ReadStrings(fieldData, NamesArray, phases.Names);
  ReadInts(fieldData, GroupsArray, phases.LaueGroups);
  if (!ReadStrings(fieldData, NameOfValueArray, phases.NameOfValue) ||
    phases.NameOfValue.size() != phases.LaueOfValue.size())
  {
    phases.NameOfValue.assign(phases.LaueOfValue.size(), std::string());
    // With the names A and B and a table of four entries, the values 0 to 3 get "", A, B and "".
    for (size_t v = 0; v < phases.NameOfValue.size(); ++v)
    {
      // v >= 1 is tested first because v - 1 would wrap round to a huge number for v = 0.
      if (v >= 1 && v - 1 < phases.Names.size())
      {
        phases.NameOfValue[v] = phases.Names[v - 1];
      }
      else if (v == 0 && phases.Frame == 0 && phases.Names.size() == 1)
      {
        // Here the values 0 and 1 both name the single phase.
        phases.NameOfValue[v] = phases.Names[0];
      }
    }
  }
  return true;
}

//------------------------------------------------------------------------------
bool EbsdScanPhases::ReadInformation(vtkInformation* info, Phases& phases)
{
  phases = Phases();
  // The frame key alone decides; names and groups may be absent. LaueOfValue, NameOfValue and
  // PhaseBlock are not published in this pass and stay empty.
  if (!info || !info->Has(CRYSTAL_FRAME()))
  {
    return false;
  }
  phases.Frame = info->Get(CRYSTAL_FRAME());
  if (info->Has(LAUE_GROUPS()))
  {
    const int* groups = info->Get(LAUE_GROUPS());
    // Copied, because the pointer refers to storage that belongs to the information object.
    phases.LaueGroups.assign(groups, groups + info->Length(LAUE_GROUPS()));
  }
  if (info->Has(PHASE_NAMES()))
  {
    for (int i = 0; i < info->Length(PHASE_NAMES()); ++i)
    {
      const char* name = info->Get(PHASE_NAMES(), i);
      // A std::string must not be built from a null pointer, so a missing name becomes an empty
      // one.
      phases.Names.emplace_back(name ? name : "");
    }
  }
  // Makes the names run parallel to the groups: three groups with two names get an empty third
  // name, and surplus names are dropped.
  phases.Names.resize(phases.LaueGroups.size());
  return true;
}
