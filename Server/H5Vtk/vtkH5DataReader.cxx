/*
 * Holds the HDF5 side shared by readers of stored VTK data objects. LoadIntoOutput fills the
 * output with one object, and LoadGrains builds a multi-block of a main grain and others; both
 * open the file, run a caller's load function on paths in it and close it again. The remaining
 * readers fetch the parts of an object, and points, cells, attributes and field data all pass
 * through ReadArray. Points and cells must be in place before the attribute groups are read,
 * because array lengths are checked against them. Raw pointers to new arrays or objects hand one
 * reference to the receiver.
 */
#include "vtkH5DataReader.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "vtkH5DataLayout.h"
#include "Server/Messages/AlgorithmMessages.h" // the HDF5 helpers' messages

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCharArray.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataObject.h"
#include "vtkDataSet.h"
#include "vtkDataSetAttributes.h"
#include "vtkDemandDrivenPipeline.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPointSet.h"
#include "vtkPoints.h"
#include "vtkShortArray.h"
#include "vtkSmartPointer.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkTypeInt64Array.h"
#include "vtkTypeUInt64Array.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnsignedIntArray.h"
#include "vtkUnsignedShortArray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

vtkStandardNewMacro(vtkH5DataReader);

namespace
{
// Hands the caller the reference of a new object held by `object`.
template <typename T>
T* ReleaseReference(vtkSmartPointer<T>& object)
{
  T* raw = object;
  if (raw != nullptr)
  {
    // The extra reference must be taken before the smart pointer lets go, or the count would reach
    // zero and delete the object. The net effect is one reference, now the caller's.
    raw->Register(nullptr);
  }
  object = nullptr;
  return raw;
}

// Member names inside the attribute groups are fetched up to this many bytes.
constexpr size_t kMemberNameBufferSize = 1024;


// The element type H5Lite reads for an array's value type: 64-bit values go
// through long long / unsigned long long, which have the same size.
template <typename T>
using H5ElementType = std::conditional_t<sizeof(T) == 8 && std::is_integral_v<T>,
  std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>, T>;

// Reads `count` values of the dataset into a new array of type ArrayT; the
// errors are self's.
template <typename ArrayT>
vtkAbstractArray* ReadNumericArray(vtkObject* self,
  hid_t locId, const std::string& name, int numComponents, vtkIdType count)
{
  using ValueT = typename ArrayT::ValueType;
  using StoredT = H5ElementType<ValueT>;
  // The read below writes through a reinterpreted pointer, which needs elements of equal width.
  static_assert(sizeof(StoredT) == sizeof(ValueT), "same element size");
  vtkSmartPointer<ArrayT> array = vtkSmartPointer<ArrayT>::New();
  array->SetNumberOfComponents(numComponents);
  // An empty dataset gives an empty array with its component count, not null, so callers can tell
  // it from a failure.
  if (count == 0)
  {
    return ReleaseReference(array);
  }
  // WritePointer allocates the values and also sets the array's length, so the read can fill the
  // memory directly.
  ValueT* values = array->WritePointer(0, count);
  if (values == nullptr)
  {
    vtkErrorWithObjectMacro(self, << "Could not allocate " << count << " values for the dataset " << name);
    return nullptr;
  }
  if (Orvex::H5Lite::readPointerDataset<StoredT>(
        locId, name, reinterpret_cast<StoredT*>(values), static_cast<size_t>(count)) < 0)
  {
    // The smart pointer deletes the partly filled array on this path.
    return nullptr;
  }
  return ReleaseReference(array);
}

// Reads a fixed-length string dataset of `count` strings of `size` bytes.
vtkAbstractArray* ReadStringArray(vtkObject* self,
  hid_t locId, const std::string& name, int numComponents, vtkIdType count, size_t size)
{
  vtkSmartPointer<vtkStringArray> array = vtkSmartPointer<vtkStringArray>::New();
  array->SetNumberOfComponents(numComponents);
  // Without bytes to read, the result is an array of `count` empty strings.
  if (count == 0 || size == 0)
  {
    array->SetNumberOfValues(count);
    return ReleaseReference(array);
  }
  // Dividing first avoids a product that wraps around. With a 64-bit size_t and strings of 32
  // bytes, 2^59 strings would come to 2^64 bytes, which wraps to 0.
  if (static_cast<size_t>(count) > std::numeric_limits<size_t>::max() / size)
  {
    vtkErrorWithObjectMacro(self, << "The string dataset " << name << " is too large to read");
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(count) * size;
  std::vector<char> buffer;
  try
  {
    // The size comes from the file, so a failed allocation is turned into an error message instead
    // of an exception that leaves the reader.
    buffer.assign(bytes, '\0');
  }
  catch (const std::exception&)
  {
    vtkErrorWithObjectMacro(self, << "Could not allocate " << bytes << " bytes for the dataset " << name);
    return nullptr;
  }
  if (Orvex::H5Lite::readStringDataset(locId, name, buffer.data(), bytes) < 0)
  {
    return nullptr;
  }
  array->SetNumberOfValues(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    const char* text = buffer.data() + static_cast<size_t>(i) * size;
    // A stored string may fill its whole slot without a terminator, so the search stops at the
    // slot's end. With slots of 4 bytes, "ab" padded with zeros has length 2 and "abcd" length 4.
    const void* end = std::memchr(text, '\0', size);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
    array->SetValue(i, vtkStdString(text, length));
  }
  return ReleaseReference(array);
}

// The VTK array type of a stored integer type; none for other integer types.
vtkAbstractArray* ReadIntegerArray(vtkObject* self,
  hid_t typeId, hid_t locId, const std::string& name, int numComponents, vtkIdType count)
{
  // H5Tequal returns a negative value on failure, so only a positive one counts as a match. Either
  // byte order selects the same array type.
  auto is = [typeId](hid_t bigEndian, hid_t littleEndian) {
    return H5Tequal(typeId, bigEndian) > 0 || H5Tequal(typeId, littleEndian) > 0;
  };
  if (is(H5T_STD_U8BE, H5T_STD_U8LE))
  {
    return ReadNumericArray<vtkUnsignedCharArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_U16BE, H5T_STD_U16LE))
  {
    return ReadNumericArray<vtkUnsignedShortArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_U32BE, H5T_STD_U32LE))
  {
    return ReadNumericArray<vtkUnsignedIntArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_U64BE, H5T_STD_U64LE))
  {
    return ReadNumericArray<vtkTypeUInt64Array>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_I8BE, H5T_STD_I8LE))
  {
    return ReadNumericArray<vtkCharArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_I16BE, H5T_STD_I16LE))
  {
    return ReadNumericArray<vtkShortArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_I32BE, H5T_STD_I32LE))
  {
    return ReadNumericArray<vtkIntArray>(self, locId, name, numComponents, count);
  }
  if (is(H5T_STD_I64BE, H5T_STD_I64LE))
  {
    return ReadNumericArray<vtkTypeInt64Array>(self, locId, name, numComponents, count);
  }
  // Integers of another width or precision match none of the pairs above and are refused rather
  // than squeezed into a near type.
  vtkErrorWithObjectMacro(
    self, << "The dataset " << name << " holds integers of a type that cannot be read as an array");
  return nullptr;
}
}

//------------------------------------------------------------------------------
vtkH5DataReader::vtkH5DataReader()
{
  // A source: it takes no input and has a single output.
  this->SetNumberOfInputPorts(0);
  this->SetNumberOfOutputPorts(1);
}

vtkH5DataReader::~vtkH5DataReader()
{
  this->SetFileName(nullptr);
  this->SetScalarsName(nullptr);
  this->SetVectorsName(nullptr);
  this->SetTensorsName(nullptr);
  this->SetNormalsName(nullptr);
  this->SetTCoordsName(nullptr);
  this->SetLookupTableName(nullptr);
  this->SetFieldDataName(nullptr);
}

//------------------------------------------------------------------------------
void vtkH5DataReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
vtkTypeBool vtkH5DataReader::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // Sends the three passes to virtual methods that subclasses override. Other requests, such as
  // the creation of the output object, go to the superclass.
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()))
  {
    return this->RequestData(request, inputVector, outputVector);
  }
  if (request->Has(vtkStreamingDemandDrivenPipeline::REQUEST_UPDATE_EXTENT()))
  {
    return this->RequestUpdateExtent(request, inputVector, outputVector);
  }
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_INFORMATION()))
  {
    return this->RequestInformation(request, inputVector, outputVector);
  }
  return this->Superclass::ProcessRequest(request, inputVector, outputVector);
}

// This and the next two are defaults that succeed without doing anything, so a subclass overrides
// just the passes it needs.
int vtkH5DataReader::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  return 1;
}

int vtkH5DataReader::RequestUpdateExtent(
  vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  return 1;
}

int vtkH5DataReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  return 1;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::RequestedPiece(vtkInformationVector* outputVector)
{
  // A request that names no piece counts as piece 0, the piece that LoadGrains gives the data.
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  if (outInfo == nullptr || !outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
  {
    return 0;
  }
  return outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
}

//------------------------------------------------------------------------------
int vtkH5DataReader::LoadIntoOutput(vtkInformationVector* outputVector, const char* path,
  int& hdfError, const std::function<vtkDataObject*(hid_t, const std::string&)>& load)
{
  // The name, path and output are checked before the file is opened; each of these failures
  // returns 0 and leaves hdfError as it was.
  vtkDataObject* output = vtkDataObject::GetData(outputVector, 0);
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: nothing read.");
    return 0;
  }
  if (path == nullptr || path[0] == '\0')
  {
    vtkErrorMacro(<< "No HDFPath set: nothing read.");
    return 0;
  }
  if (output == nullptr)
  {
    return 0;
  }

  // Both guards are declared before the file and so outlive it: messages raised while it closes
  // are still handled by them.
  Orvex::H5ErrorPrintingGuard quiet;
  const Orvex::ScopedMessageSink messages(AlgorithmMessages::Of(this));
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(this->FileName, true);
  if (!file.valid())
  {
    hdfError = static_cast<int>(file.get());
    vtkErrorMacro(<< "Cannot open " << this->FileName << " as an HDF5 file: nothing read.");
    return 0;
  }
  vtkSmartPointer<vtkDataObject> data;
  // Takes over the reference that `load` returns; an ordinary assignment would add a second one
  // and leak the object.
  data.TakeReference(load(file.get(), path));
  // When `load` yields nothing the output stays untouched and the method still returns 1.
  if (data != nullptr)
  {
    output->ShallowCopy(data);
  }
  // Closed by hand, not left to the destructor, so that the result reaches the caller.
  hdfError = file.close();
  return 1;
}

//------------------------------------------------------------------------------
std::vector<std::string> vtkH5DataReader::ReadObjectIndex(hid_t fileId)
{
  // Each dataset in the index group holds one path as a string, and the paths are returned in the
  // order in which the group's entries are listed.
  std::vector<std::string> paths;
  hid_t group = H5Gopen2(fileId, vtkH5DataLayout::ObjectIndexGroup, H5P_DEFAULT);
  std::vector<std::string> entries;
  // A missing index is reported by the failed group query.
  Orvex::H5Utilities::getGroupObjects(group, Orvex::H5Utilities::Datasets, entries);
  for (const std::string& entry : entries)
  {
    std::string path;
    Orvex::H5Lite::readStringDataset(group, entry, path);
    paths.push_back(path);
  }
  // The group id is negative when there is no index; the list is then empty and nothing needs
  // closing.
  if (group >= 0)
  {
    H5Gclose(group);
  }
  return paths;
}

//------------------------------------------------------------------------------
vtkAbstractArray* vtkH5DataReader::ReadArray(hid_t locId, const std::string& name)
{
  if (locId < 0)
  {
    return nullptr;
  }
  // Opening the dataset once shows whether it exists, so a missing one returns null before the
  // calls below can run into it.
  const hid_t probe = H5Dopen2(locId, name.c_str(), H5P_DEFAULT);
  if (probe < 0)
  {
    return nullptr;
  }
  H5Dclose(probe);

  int numComponents = 1;
  if (Orvex::H5Lite::readScalarAttribute<int>(locId, name, vtkH5DataLayout::NumComponentsAttribute, numComponents) < 0)
  {
    vtkDebugMacro(<< "Error reading 'NumComponents' attribute from the dataset " << name);
    // An absent attribute is no error: the values are then read as single components.
    numComponents = 1;
  }
  // A stored count of zero or less is refused, not corrected, since the values could not be
  // grouped into tuples.
  if (numComponents < 1)
  {
    vtkErrorMacro(<< "The dataset " << name << " has 'NumComponents' " << numComponents
              << "; at least 1 is needed");
    return nullptr;
  }

  std::vector<hsize_t> dims;
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  if (Orvex::H5Lite::getDatasetInfo(locId, name, dims, classType, typeSize) < 0)
  {
    return nullptr;
  }
  int rank = 0;
  if (classType == H5T_STRING && Orvex::H5Lite::getDatasetNDims(locId, name, rank) >= 0 &&
    rank == 0)
  {
    // A scalar string dataset holds one string; its reported extent is the
    // string size.
    dims.assign(1, 1);
  }
  // With no extents the product below would stay 1 and claim a value, so this case ends here.
  if (dims.empty())
  {
    vtkDebugMacro(<< "vtkH5DataReader::ReadArray(): dims.size() == 0. This is REALLY BAD.");
    return nullptr;
  }
  // Multiplies the extents into a count of single values, components included: 100 x 3 gives 300.
  hsize_t count = 1;
  for (hsize_t d : dims)
  {
    // The limit is divided by the extent before multiplying, so the product cannot overflow
    // vtkIdType. The test for zero guards that division, and an extent of zero makes the whole
    // count 0.
    if (d != 0 && count > static_cast<hsize_t>(std::numeric_limits<vtkIdType>::max()) / d)
    {
      vtkErrorMacro(<< "The dataset " << name << " holds too many values to read");
      return nullptr;
    }
    count *= d;
  }
  const vtkIdType numValues = static_cast<vtkIdType>(count);
  // Two values with 'NumComponents' 3 are refused, while a dataset of no values passes and gives
  // an empty array of 3 components.
  if (numValues > 0 && numComponents > numValues)
  {
    // Not even one tuple; VTK would still allocate a whole tuple of that
    // many components.
    vtkErrorMacro(<< "The dataset " << name << " has 'NumComponents' " << numComponents
              << " but holds only " << numValues << " values");
    return nullptr;
  }

  // Nothing is allocated for values that the file cannot hold.
  if (Orvex::H5Lite::checkDatasetFitsFile(locId, name) < 0)
  {
    return nullptr;
  }
  const hid_t typeId = Orvex::H5Lite::getDatasetType(locId, name);
  if (typeId < 0)
  {
    return nullptr;
  }
  vtkAbstractArray* array = nullptr;
  // Every case breaks instead of returning, so that the datatype is closed below. After a failure
  // `array` is null.
  switch (classType)
  {
    case H5T_FLOAT:
      if (typeSize == 4)
      {
        array = ReadNumericArray<vtkFloatArray>(this, locId, name, numComponents, numValues);
      }
      else if (typeSize == 8)
      {
        array = ReadNumericArray<vtkDoubleArray>(this, locId, name, numComponents, numValues);
      }
      else
      {
        vtkErrorMacro(<< "The dataset " << name << " holds floating-point values of " << typeSize
                      << " bytes, which cannot be read as an array");
      }
      break;
    case H5T_INTEGER:
      array = ReadIntegerArray(this, typeId, locId, name, numComponents, numValues);
      break;
    case H5T_STRING:
      // For strings the type size is the length of one string slot in bytes.
      array = ReadStringArray(this, locId, name, numComponents, numValues, typeSize);
      break;
    default:
      vtkErrorMacro(<< "The dataset " << name << " is of the class "
                    << Orvex::H5Utilities::HDFClassTypeAsStr(classType)
                    << ", which cannot be read as an array");
      break;
  }
  if (H5Tclose(typeId) < 0)
  {
    vtkErrorMacro(<< "Could not close the datatype of the dataset " << name);
  }
  // The array has no name yet and its reference belongs to the caller, who adopts it with
  // TakeReference and names it.
  return array;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::ReadDataHelper(
  vtkDataSetAttributes* attributes, vtkIdType numTuples, hid_t groupId, const char* name)
{
  int result = 0;
  vtkSmartPointer<vtkAbstractArray> array;
  array.TakeReference(this->ReadArray(groupId, name));
  // String arrays fail this cast, so they are not accepted as point or cell data.
  vtkDataArray* data = vtkDataArray::SafeDownCast(array);
  // One tuple per point or cell is required: for 8 points, 24 values of 3 components fit, 24
  // single values do not.
  if (data != nullptr && data->GetNumberOfTuples() == numTuples)
  {
    data->SetName(name);
    attributes->AddArray(data);
    result = 1;
  }
  const double progress = this->GetProgress();
  // The number of arrays still to come is not known here, so each one takes half of what remains:
  // from 0 the progress goes to 0.5, 0.75, 0.875.
  this->UpdateProgress(progress + 0.5 * (1.0 - progress));
  return result;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::ReadDataSetArrays(vtkDataSet* vtkNotUsed(dataSet),
  vtkDataSetAttributes* attributes, vtkIdType numTuples, hid_t parentId, hid_t groupId,
  const char* groupName)
{
  hsize_t numMembers = 0;
  if (H5Gget_num_objs(groupId, &numMembers) < 0)
  {
    // A group whose size cannot be queried is treated as empty, not as a failure.
    numMembers = 0;
  }
  char name[kMemberNameBufferSize];
  for (hsize_t i = 0; i < numMembers; ++i)
  {
    std::memset(name, 0, sizeof(name));
    if (H5Gget_objname_by_idx(groupId, i, name, sizeof(name)) < 0 ||
      this->ReadDataHelper(attributes, numTuples, groupId, name) == 0)
    {
      vtkErrorMacro(<< "Could not successfully read data set attribute array with name '" << name
                    << "'");
      // One unreadable or ill-fitting member ends the whole group. Arrays added before it stay in
      // the attributes, but the caller is told of the failure.
      return 0;
    }
  }
  // Runs after all arrays were added, because an attribute is made active by looking its name up
  // among them.
  for (const vtkH5DataLayout::ActiveAttribute& active : vtkH5DataLayout::ActiveAttributes)
  {
    std::string arrayName;
    if (Orvex::H5Lite::readStringAttribute(parentId, groupName, active.AttributeName, arrayName) <
        0 ||
      arrayName.empty())
    {
      // An absent attribute just means that no array was active in that role.
      continue;
    }
    attributes->SetActiveAttribute(arrayName.c_str(), active.Type);
  }
  return 1;
}

// The points must already be set on the data set, as their number is what each array's tuple count
// is compared with.
int vtkH5DataReader::ReadPointData(vtkDataSet* dataSet, hid_t parentId, hid_t groupId)
{
  vtkDebugMacro(<< "Reading vtk point data");
  return this->ReadDataSetArrays(dataSet, dataSet->GetPointData(), dataSet->GetNumberOfPoints(),
    parentId, groupId, vtkH5DataLayout::PointDataGroup);
}

// Likewise needs the cells in place first; with none set, every array that holds tuples would be
// refused.
int vtkH5DataReader::ReadCellData(vtkDataSet* dataSet, hid_t parentId, hid_t groupId)
{
  vtkDebugMacro(<< "Reading vtk cell data");
  return this->ReadDataSetArrays(dataSet, dataSet->GetCellData(), dataSet->GetNumberOfCells(),
    parentId, groupId, vtkH5DataLayout::CellDataGroup);
}

//------------------------------------------------------------------------------
vtkFieldData* vtkH5DataReader::ReadFieldData(hid_t parentId, hid_t groupId)
{
  // The whole stored name is read and compared, whatever its length.
  std::string storedName;
  Orvex::H5Lite::readStringAttribute(parentId, vtkH5DataLayout::FieldDataGroup, "NAME", storedName);
  // Without a FieldDataName any stored name is accepted; with one, the match must be exact.
  const bool accepted = this->FieldDataName == nullptr || storedName == this->FieldDataName;

  hsize_t numMembers = 0;
  if (H5Gget_num_objs(groupId, &numMembers) < 0)
  {
    return nullptr;
  }
  vtkSmartPointer<vtkFieldData> fieldData = vtkSmartPointer<vtkFieldData>::New();
  // Only an initial allocation. The cap keeps a huge member count within int and from reserving
  // much memory, and further arrays still fit because the list grows.
  fieldData->AllocateArrays(static_cast<int>(std::min<hsize_t>(numMembers, 1024)));
  char name[kMemberNameBufferSize];
  for (hsize_t i = 0; i < numMembers; ++i)
  {
    std::memset(name, 0, sizeof(name));
    if (H5Gget_objname_by_idx(groupId, i, name, sizeof(name)) < 0)
    {
      return nullptr;
    }
    // Passed over before ReadArray, so that a member of this name cannot fail the whole group.
    if (std::strcmp(name, "NULL_ARRAY") == 0)
    {
      continue;
    }
    vtkSmartPointer<vtkAbstractArray> array;
    array.TakeReference(this->ReadArray(groupId, name));
    // One unreadable array discards the field data as a whole; the smart pointer frees what was
    // gathered.
    if (array == nullptr)
    {
      return nullptr;
    }
    // Unlike point and cell data, field data may hold strings and arrays of any length, so neither
    // is checked.
    array->SetName(name);
    if (accepted)
    {
      fieldData->AddArray(array);
    }
  }
  return accepted ? ReleaseReference(fieldData) : nullptr;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::ReadAttributeGroups(vtkDataSet* dataSet, hid_t objectId)
{
  // Field data are optional: if the group is missing or unreadable, the data set keeps what it had
  // and reading goes on.
  hid_t fieldGroup = H5Gopen2(objectId, vtkH5DataLayout::FieldDataGroup, H5P_DEFAULT);
  if (fieldGroup > 0)
  {
    vtkSmartPointer<vtkFieldData> fieldData;
    fieldData.TakeReference(this->ReadFieldData(objectId, fieldGroup));
    if (fieldData != nullptr)
    {
      dataSet->SetFieldData(fieldData);
    }
    H5Gclose(fieldGroup);
  }
  using GroupReader = int (vtkH5DataReader::*)(vtkDataSet*, hid_t, hid_t);
  // Cell data come before point data, and a failure in the first leaves the second unread.
  const std::pair<const char*, GroupReader> groups[] = {
    { vtkH5DataLayout::CellDataGroup, &vtkH5DataReader::ReadCellData },
    { vtkH5DataLayout::PointDataGroup, &vtkH5DataReader::ReadPointData },
  };
  for (const auto& group : groups)
  {
    // A missing group is skipped, while one that exists must be read in full.
    hid_t groupId = H5Gopen2(objectId, group.first, H5P_DEFAULT);
    if (groupId > 0)
    {
      const int ok = (this->*group.second)(dataSet, objectId, groupId);
      // Closed before the result is examined, so the early return leaks no id.
      H5Gclose(groupId);
      if (ok == 0)
      {
        return 0;
      }
    }
  }
  return 1;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::ReadPoints(hid_t locId, const std::string& name, vtkPointSet* pointSet)
{
  vtkSmartPointer<vtkAbstractArray> array;
  array.TakeReference(this->ReadArray(locId, name));
  vtkDataArray* data = vtkDataArray::SafeDownCast(array);
  if (data == nullptr)
  {
    return 0;
  }
  // A dataset without 'NumComponents' counts as single components in ReadArray and is therefore
  // refused here, even when its values come in threes.
  if (data->GetNumberOfComponents() != 3)
  {
    vtkErrorMacro(<< "The dataset " << name << " has " << data->GetNumberOfComponents()
              << " components; points need 3");
    return 0;
  }
  vtkNew<vtkPoints> points;
  // The points take their own reference to the array, so it survives the release of the local one.
  points->SetData(data);
  pointSet->SetPoints(points);
  vtkDebugMacro(<< "Read " << points->GetNumberOfPoints() << " points");
  return 1;
}

//------------------------------------------------------------------------------
namespace
{
// The number of cells that count-then-ids entries describe when they are
// whole cells whose ids lie below `numPoints`; -1 otherwise.
template <typename T>
vtkIdType CountCells(const T* entries, vtkIdType numEntries, vtkIdType numPoints)
{
  // Walks the entries from count to count. With 4 points, 3 0 1 2 2 1 3 reads as a cell of 3 ids,
  // then at position 4 one of 2 ids, and ends at position 7 with 2 cells. With only 3 points the
  // last id, 3, gives -1. No entries at all give 0 cells.
  vtkIdType numCells = 0;
  for (vtkIdType pos = 0; pos < numEntries; ++numCells)
  {
    const T size = entries[pos];
    // The size is compared with the entries that are left before it is used, so neither the loop
    // below nor the step to the next cell can pass the end. A size of 0 is allowed and counts as a
    // cell.
    if (size < 0 || static_cast<long long>(size) > static_cast<long long>(numEntries - pos - 1))
    {
      return -1;
    }
    for (vtkIdType k = pos + 1; k <= pos + static_cast<vtkIdType>(size); ++k)
    {
      if (entries[k] < 0 || static_cast<long long>(entries[k]) >= static_cast<long long>(numPoints))
      {
        return -1;
      }
    }
    pos += 1 + static_cast<vtkIdType>(size);
  }
  return numCells;
}
}

// Checks the whole dataset before `cells` is touched, so a return of 0 leaves the cell array as it
// was. The ids are held against `numPoints`, so the number of points must be known first.
int vtkH5DataReader::ReadCellArray(
  hid_t locId, const std::string& name, vtkIdType numPoints, vtkCellArray* cells)
{
  vtkSmartPointer<vtkAbstractArray> array;
  array.TakeReference(this->ReadArray(locId, name));
  if (array == nullptr)
  {
    return 0;
  }
  const vtkIdType numEntries = array->GetNumberOfValues();
  auto* ints = vtkIntArray::SafeDownCast(array);
  auto* longs = vtkTypeInt64Array::SafeDownCast(array);
  // The 64-bit entries are handed to the cell array without conversion further down, which needs
  // both types to have the same width.
  static_assert(sizeof(vtkTypeInt64) == sizeof(vtkIdType), "64-bit ids");
  vtkIdType numCells = -1;
  if (ints != nullptr)
  {
    numCells = CountCells(ints->GetPointer(0), numEntries, numPoints);
  }
  else if (longs != nullptr)
  {
    numCells = CountCells(longs->GetPointer(0), numEntries, numPoints);
  }
  else
  {
    vtkWarningMacro(<< "The cell dataset " << name
              << " is not stored as 32-bit or 64-bit signed integers; its cells are not read");
    return 0;
  }
  if (numCells < 0)
  {
    vtkWarningMacro(<< "The cell dataset " << name << " does not describe whole cells of the "
              << numPoints << " points; its cells are not read");
    return 0;
  }
  // The stored count is a cross-check and may be absent. If it is present it must agree: entries
  // that describe 2 cells under a stored count of 3 are refused.
  int storedCount = 0;
  if (Orvex::H5Lite::readScalarAttribute<int>(locId, name, vtkH5DataLayout::NumberOfCellsAttribute, storedCount) >= 0 &&
    storedCount != numCells)
  {
    vtkWarningMacro(<< "The cell dataset " << name << " holds " << numCells
              << " cells but its 'Number Of Cells' is " << storedCount
              << "; its cells are not read");
    return 0;
  }
  if (longs != nullptr)
  {
    cells->ImportLegacyFormat(longs->GetPointer(0), numEntries);
  }
  else
  {
    // The import takes vtkIdType values, so 32-bit entries are widened into a temporary array
    // first.
    vtkNew<vtkIdTypeArray> ids;
    ids->SetNumberOfValues(numEntries);
    std::copy(ints->GetPointer(0), ints->GetPointer(0) + numEntries, ids->GetPointer(0));
    cells->ImportLegacyFormat(ids);
  }
  return 1;
}

//------------------------------------------------------------------------------
vtkSmartPointer<vtkIntArray> vtkH5DataReader::ReadNeighborIds(hid_t grainId)
{
  // Stays null when the grain has no field data, when ReadFieldData rejects them (also for a
  // FieldDataName that does not match), or when the list is absent or not an int array.
  vtkSmartPointer<vtkIntArray> neighbors;
  hid_t fieldGroup = H5Gopen2(grainId, vtkH5DataLayout::FieldDataGroup, H5P_DEFAULT);
  if (fieldGroup > 0)
  {
    vtkSmartPointer<vtkFieldData> fieldData;
    fieldData.TakeReference(this->ReadFieldData(grainId, fieldGroup));
    if (fieldData != nullptr)
    {
      // The smart pointer adds its own reference, which keeps the list alive when the field data
      // are released at the end of this block.
      neighbors = vtkIntArray::SafeDownCast(fieldData->GetAbstractArray(vtkH5DataLayout::NeighborListArray));
    }
    H5Gclose(fieldGroup);
  }
  return neighbors;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::RefreshNeighborList(const char* path, vtkIntArray* neighbors)
{
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: no neighbour list read.");
    return 0;
  }
  Orvex::H5ErrorPrintingGuard quiet;
  const Orvex::ScopedMessageSink messages(AlgorithmMessages::Of(this));
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(this->FileName, true);
  if (!file.valid())
  {
    return 0;
  }
  Orvex::H5ScopedId grain(
    Orvex::H5Utilities::openHDF5Object(file.get(), path), &Orvex::H5Utilities::closeHDF5Object);
  // The result tells whether the grain itself could be opened, not whether it stores a neighbour
  // list.
  if (!grain.valid())
  {
    return 0;
  }
  if (vtkSmartPointer<vtkIntArray> stored = this->ReadNeighborIds(grain.get()))
  {
    // The values are copied into the caller's array, so pointers to that array held elsewhere stay
    // valid.
    neighbors->DeepCopy(stored);
  }
  // The object goes before the file, since an object left open can keep an HDF5 file open.
  grain.close();
  file.close();
  return 1;
}

//------------------------------------------------------------------------------
int vtkH5DataReader::LoadGrains(vtkInformationVector* outputVector, const char* path,
  bool loadAllGrains, vtkIntArray* selection, int& hdfError, const char* storedType,
  const std::function<vtkDataObject*(hid_t, const std::string&)>& load,
  const std::function<vtkDataObject*()>& newEmpty)
{
  vtkMultiBlockDataSet* output = vtkMultiBlockDataSet::GetData(outputVector, 0);
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: no grains read.");
    return 0;
  }
  if (output == nullptr || path == nullptr)
  {
    return 0;
  }
  // Grains cannot be split: piece 0 gets the data, other pieces empty data
  // objects in the same block structure.
  const bool structureOnly = RequestedPiece(outputVector) > 0;

  Orvex::H5ErrorPrintingGuard quiet;
  const Orvex::ScopedMessageSink messages(AlgorithmMessages::Of(this));
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(this->FileName, true);
  if (!file.valid())
  {
    hdfError = static_cast<int>(file.get());
    vtkErrorMacro(<< "Cannot open " << this->FileName << " as an HDF5 file: no grains read.");
    return 0;
  }
  const hid_t fileId = file.get();
  // Loads one grain, or on the other pieces makes an empty object for it. There the stored type is
  // checked in place of a load, so that a path without an object of this type adds no block on
  // those pieces.
  auto loadGrain = [&](const std::string& grainPath) {
    vtkSmartPointer<vtkDataObject> grain;
    if (!structureOnly)
    {
      grain.TakeReference(load(fileId, grainPath));
    }
    else
    {
      std::string type;
      if (Orvex::H5Lite::readStringAttribute(fileId, grainPath, vtkH5DataLayout::DataObjectAttribute, type) >= 0 &&
        type == storedType)
      {
        grain.TakeReference(newEmpty());
      }
    }
    return grain;
  };
  auto appendBlock = [output](vtkDataObject* block, const std::string& name) {
    // The current count is the index one past the last block, so setting it grows the output by
    // one.
    const unsigned int index = output->GetNumberOfBlocks();
    output->SetBlock(index, block);
    output->GetMetaData(index)->Set(vtkCompositeDataSet::NAME(), name.c_str());
  };

  // Drops the blocks of an earlier pass, then reserves block 0 for the main grain.
  output->Initialize();
  output->SetNumberOfBlocks(1);
  vtkSmartPointer<vtkDataObject> mainGrain = loadGrain(path);
  // Without the main grain, block 0 holds an empty object, neither neighbours nor index are
  // visited, and the method still returns 1.
  if (mainGrain == nullptr)
  {
    vtkSmartPointer<vtkDataObject> empty;
    empty.TakeReference(newEmpty());
    output->SetBlock(0, empty);
  }
  else
  {
    output->SetBlock(0, mainGrain);
    if (loadAllGrains)
    {
      // The index is taken as it stands: if it lists the main grain, that grain comes again as a
      // block named by its path.
      for (const std::string& grainPath : this->ReadObjectIndex(fileId))
      {
        // A grain that gives no object is left out, and the following ones move up by one block.
        if (vtkSmartPointer<vtkDataObject> grain = loadGrain(grainPath))
        {
          appendBlock(grain, grainPath);
        }
      }
    }
    else
    {
      vtkSmartPointer<vtkIntArray> neighbors;
      // Piece 0 finds the list in the grain it has loaded. The other pieces loaded no data, so
      // they read it from the file and get the same blocks in the same order.
      if (!structureOnly)
      {
        vtkFieldData* fieldData = mainGrain->GetFieldData();
        neighbors = vtkIntArray::SafeDownCast(
          fieldData != nullptr ? fieldData->GetAbstractArray(vtkH5DataLayout::NeighborListArray) : nullptr);
      }
      else
      {
        hid_t grainId = H5Gopen2(fileId, path, H5P_DEFAULT);
        if (grainId >= 0)
        {
          neighbors = this->ReadNeighborIds(grainId);
          H5Gclose(grainId);
        }
      }
      const vtkIdType count = neighbors != nullptr ? neighbors->GetNumberOfValues() : 0;
      // The order is that of the grain's list, not of the selection: a list of 4, 9, 12 with 12
      // and 4 selected gives block 1 "4" and block 2 "12". A selected number that is not a
      // neighbour has no effect.
      for (vtkIdType i = 0; i < count; ++i)
      {
        const int value = neighbors->GetValue(i);
        if (HasValue(selection, value) == 1)
        {
          // Grains are stored at the root under their numbers, so neighbour 12 is found at "/12".
          if (vtkSmartPointer<vtkDataObject> grain = loadGrain("/" + std::to_string(value)))
          {
            appendBlock(grain, std::to_string(value));
          }
        }
      }
    }
  }
  vtkDebugMacro(<< "PolyData: Number of Points: " << output->GetNumberOfBlocks());
  hdfError = file.close();
  return 1;
}

//------------------------------------------------------------------------------
bool vtkH5DataReader::ResizeSelection(vtkIntArray* selection, vtkIdType count)
{
  // Returns true only when the count changes. From 7, 9 a count of 4 gives 7, 9, 0, 0 and a count
  // of 1 gives 7.
  if (count < 0)
  {
    count = 0;
  }
  const vtkIdType old = selection->GetNumberOfValues();
  if (count == old)
  {
    return false;
  }
  // With one component per tuple, the number of values equals the number of entries.
  selection->SetNumberOfComponents(1);
  selection->SetNumberOfValues(count);
  // Values gained by growing are not initialised by VTK, so they are set to 0; when shrinking the
  // loop does not run.
  for (vtkIdType i = old; i < count; ++i)
  {
    selection->SetValue(i, 0);
  }
  return true;
}

// An index outside the list changes nothing and returns false. The test is needed because SetValue
// does not check its index, and the list must be sized with ResizeSelection beforehand.
bool vtkH5DataReader::SetSelectionValue(vtkIntArray* selection, vtkIdType index, int value)
{
  if (index < 0 || index >= selection->GetNumberOfValues())
  {
    return false;
  }
  selection->SetValue(index, value);
  return true;
}

// A null list holds no value. For an empty one both pointers are equal, so the search ends at once
// with 0.
int vtkH5DataReader::HasValue(vtkIntArray* list, int value)
{
  if (list == nullptr)
  {
    return 0;
  }
  const int* begin = list->GetPointer(0);
  const int* end = begin + list->GetNumberOfValues();
  return std::find(begin, end, value) != end ? 1 : 0;
}

// With a null `out` only the count is returned, which lets a caller size its buffer before asking
// again. A buffer that is given must have room for all values; the list itself must not be null.
int vtkH5DataReader::CopyValues(vtkIntArray* list, int* out)
{
  const vtkIdType count = list->GetNumberOfValues();
  if (count > 0 && out != nullptr)
  {
    std::copy(list->GetPointer(0), list->GetPointer(0) + count, out);
  }
  return static_cast<int>(count);
}
