/*
 * Turns VTK arrays into HDF5 datasets for a subclass that supplies the file, the groups and the
 * order of the parts. Points, field data, and point or cell data pass through WriteArray, which
 * limits the tuple count to what the array holds and picks the C++ type, and then through
 * vtkWriteDataArray, which stores the values and their component count. Cell arrays take a
 * separate path in WriteCells. Success is reported in two ways: the array and attribute routines
 * return 0 on failure, while WritePoints, WriteCells and writeObjectIndex return a negative
 * number, so a caller has to test for the right one.
 */
#include "vtkH5DataWriter.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "vtkH5DataLayout.h"

#include "vtkBitArray.h"
#include "vtkCellArray.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkDataSetAttributes.h"
#include "vtkFieldData.h"
#include "vtkIdTypeArray.h"
#include "vtkLookupTable.h"
#include "vtkObjectFactory.h"
#include "vtkPoints.h"
#include "vtkScalarsToColors.h"
#include "vtkUnsignedCharArray.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

vtkStandardNewMacro(vtkH5DataWriter);

namespace
{
// The dataset name of a point-data or cell-data array: its own name, or, for
// an array without one, a name made from its index so that reading the file
// gives the array a name again.
std::string AttributeArrayName(vtkAbstractArray* array, int index)
{
  const char* name = array->GetName();
  if (name != nullptr && name[0] != '\0')
  {
    return name;
  }
  // An unnamed array at index 2 becomes "unknown_2". The index keeps two unnamed arrays of one
  // group apart.
  return "unknown_" + std::to_string(index);
}
}

//------------------------------------------------------------------------------
vtkH5DataWriter::vtkH5DataWriter() = default;
vtkH5DataWriter::~vtkH5DataWriter() = default;

//------------------------------------------------------------------------------
void vtkH5DataWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
void vtkH5DataWriter::WriteData()
{
  // Reached when a subclass does not override WriteData; it raises an error so that the omission
  // shows up at run time.
  vtkErrorMacro(<< "WriteData() should be implemented in concrete subclass");
}

//------------------------------------------------------------------------------
std::string vtkH5DataWriter::DatasetName(const char* name, const char* fallback)
{
  // The fallback is returned as it stands, without escaping, so callers pass names that are
  // already fit to be dataset names.
  if (name == nullptr || name[0] == '\0')
  {
    return fallback;
  }
  // With doubled percent signs every character can grow to four ("%%XX").
  std::vector<char> encoded(4 * std::char_traits<char>::length(name) + 1, '\0');
  // The extra byte in the buffer holds the terminator: a name of 3 characters gets 4 * 3 + 1 = 13
  // bytes. Returning encoded.data() builds the string up to the first zero, which drops the unused
  // rest of the buffer.
  this->EncodeString(encoded.data(), name, true);
  return encoded.data();
}

//------------------------------------------------------------------------------
template <typename T>
int vtkH5DataWriter::vtkWriteDataArray(
  hid_t locId, const T* data, const char* name, int numTuples, int numComponents)
{
  // Both branches depend on T, so the discarded one is not instantiated for a given type. The
  // nested call goes one level deep: Fixed is neither long nor unsigned long, so it takes the else
  // branch.
  if constexpr (std::is_same_v<T, long> || std::is_same_v<T, unsigned long>)
  {
    // long is 32 bits on some platforms and 64 on others: it is stored as
    // the fixed-size integer of its size.
    using Fixed = std::conditional_t<sizeof(T) == 8,
      std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>,
      std::conditional_t<std::is_signed_v<T>, int, unsigned int>>;
    // The cast below reinterprets the buffer in place without converting values, which works only
    // if both types have the same width.
    static_assert(sizeof(Fixed) == sizeof(T), "same size");
    return this->vtkWriteDataArray(
      locId, reinterpret_cast<const Fixed*>(data), name, numTuples, numComponents);
  }
  else
  {
    // The factors are widened before the multiplication, since the product can exceed a 32-bit
    // int: 1,000,000,000 tuples of 3 components are 3,000,000,000 values. The dataset is
    // one-dimensional, so the tuple structure is lost here and has to come from the attribute
    // written below.
    const hsize_t dims[1] = { static_cast<hsize_t>(static_cast<std::int64_t>(numTuples) *
      static_cast<std::int64_t>(numComponents)) };
    if (Orvex::H5Lite::writePointerDataset<T>(locId, name, 1, dims, data) < 0)
    {
      vtkErrorMacro(<< "Error writing array with name: " << name);
      return 0;
    }
    // The attribute is attached to the dataset by name, so the dataset has to exist first. With it
    // a reader can rebuild the tuples: 12 values with 3 components are 4 tuples. If this write
    // fails the method returns 0, although the dataset itself has already been written.
    if (Orvex::H5Lite::writeScalarAttribute<int>(
          locId, name, vtkH5DataLayout::NumComponentsAttribute, numComponents) < 0)
    {
      vtkErrorMacro(<< "Error writing the 'NumComponents' attribute of the array " << name);
      return 0;
    }
    return 1;
  }
}

// The template body lives in this source file, so the types it serves are instantiated explicitly
// here for use from other source files. A new element type needs a line here as well as a case in
// WriteArray.
template int vtkH5DataWriter::vtkWriteDataArray<char>(hid_t, const char*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<unsigned char>(
  hid_t, const unsigned char*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<short>(hid_t, const short*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<unsigned short>(
  hid_t, const unsigned short*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<int>(hid_t, const int*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<unsigned int>(
  hid_t, const unsigned int*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<long>(hid_t, const long*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<unsigned long>(
  hid_t, const unsigned long*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<long long>(
  hid_t, const long long*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<unsigned long long>(
  hid_t, const unsigned long long*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<float>(hid_t, const float*, const char*, int, int);
template int vtkH5DataWriter::vtkWriteDataArray<double>(
  hid_t, const double*, const char*, int, int);

//------------------------------------------------------------------------------
int vtkH5DataWriter::WriteArray(hid_t locId, int vtkDataType, vtkAbstractArray* array,
  const char* name, int numTuples, int numComponents)
{
  // This returns failure without a message, so it is up to the caller to say what could not be
  // written.
  if (array == nullptr || name == nullptr)
  {
    return 0;
  }
  // Never read past the array's end: an array holding fewer tuples than the
  // data set asks for is stored with the tuples it has.
  const vtkIdType ownTuples = array->GetNumberOfTuples();
  // A negative count would turn into a huge unsigned dataset size further down, so it is treated
  // as zero tuples.
  if (numTuples < 0)
  {
    numTuples = 0;
  }
  if (ownTuples < numTuples)
  {
    // The narrowing cast loses nothing, because ownTuples has just been found smaller than an int.
    numTuples = static_cast<int>(ownTuples);
  }
  if (array->GetNumberOfComponents() < numComponents)
  {
    // Fewer values per tuple than asked for: only whole stored tuples fit.
    const std::int64_t values = array->GetNumberOfValues();
    // An array of 10 tuples with 1 component, asked for as 3 components, has 10 values: 10 / 3
    // gives 3 whole tuples, so 9 values are read and the last one is left out. The minimum keeps
    // the earlier limit in force, and the test on numComponents avoids a division by zero.
    numTuples = static_cast<int>(
      std::min<std::int64_t>(numTuples, numComponents > 0 ? values / numComponents : 0));
  }
  // The switch below casts this untyped pointer according to vtkDataType, not according to the
  // array itself, so a caller has to pass the type the array really has.
  void* ptr = array->GetVoidPointer(0);

  switch (vtkDataType)
  {
    case VTK_BIT:
    {
      // The packed bit bytes, (n - 1) / 8 + 1 of them for n bits.
      const std::int64_t bits = static_cast<std::int64_t>(numTuples) * array->GetNumberOfComponents();
      // For 10 bits this is 9 / 8 + 1 = 2 bytes. For no bits, -1 / 8 truncates to 0 in C++, so the
      // result is 1, which matches the single zero byte written below.
      const int bytes = static_cast<int>((bits - 1) / 8 + 1);
      if (bits == 0)
      {
        // No bit to store: one zero byte keeps the stored length.
        const char zero = 0;
        return this->vtkWriteDataArray(locId, &zero, name, bytes, 1);
      }
      // The packed bytes go out as a char array with one component, so the dataset length counts
      // bytes and not bits.
      return this->vtkWriteDataArray(locId, static_cast<const char*>(ptr), name, bytes, 1);
    }
    case VTK_CHAR:
      return this->vtkWriteDataArray(locId, static_cast<const char*>(ptr), name, numTuples, numComponents);
    case VTK_UNSIGNED_CHAR:
      return this->vtkWriteDataArray(
        locId, static_cast<const unsigned char*>(ptr), name, numTuples, numComponents);
    case VTK_SHORT:
      return this->vtkWriteDataArray(locId, static_cast<const short*>(ptr), name, numTuples, numComponents);
    case VTK_UNSIGNED_SHORT:
      return this->vtkWriteDataArray(
        locId, static_cast<const unsigned short*>(ptr), name, numTuples, numComponents);
    case VTK_INT:
      return this->vtkWriteDataArray(locId, static_cast<const int*>(ptr), name, numTuples, numComponents);
    case VTK_UNSIGNED_INT:
      return this->vtkWriteDataArray(
        locId, static_cast<const unsigned int*>(ptr), name, numTuples, numComponents);
    case VTK_LONG:
      return this->vtkWriteDataArray(locId, static_cast<const long*>(ptr), name, numTuples, numComponents);
    case VTK_UNSIGNED_LONG:
      return this->vtkWriteDataArray(
        locId, static_cast<const unsigned long*>(ptr), name, numTuples, numComponents);
    case VTK_FLOAT:
      return this->vtkWriteDataArray(locId, static_cast<const float*>(ptr), name, numTuples, numComponents);
    case VTK_DOUBLE:
      return this->vtkWriteDataArray(locId, static_cast<const double*>(ptr), name, numTuples, numComponents);
    case VTK_ID_TYPE:
    {
      // Ids are stored as 32-bit integers when every value fits, so that
      // readers of 32-bit id arrays keep working; otherwise as 64-bit
      // integers, never truncated.
      const std::int64_t count = static_cast<std::int64_t>(numTuples) * numComponents;
      const vtkIdType* ids = static_cast<const vtkIdType*>(ptr);
      // One value outside the range decides for the whole array: 2147483647 still fits, 2147483648
      // makes the array 64-bit. For an empty array all_of returns true, so it is stored as 32-bit.
      // The stored type thus depends on the values, and a reader has to accept both widths for the
      // same array.
      const bool fits = std::all_of(ids, ids + count, [](vtkIdType v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
      });
      if (fits)
      {
        // The range constructor converts value by value into a temporary copy, which is needed
        // because the source elements may be wider than int. The copy lives until the write has
        // returned.
        std::vector<int> narrow(ids, ids + count);
        return this->vtkWriteDataArray(locId, narrow.data(), name, numTuples, numComponents);
      }
      std::vector<long long> wide(ids, ids + count);
      return this->vtkWriteDataArray(locId, wide.data(), name, numTuples, numComponents);
    }
    case VTK_LONG_LONG:
      return this->vtkWriteDataArray(
        locId, static_cast<const long long*>(ptr), name, numTuples, numComponents);
    case VTK_UNSIGNED_LONG_LONG:
      return this->vtkWriteDataArray(
        locId, static_cast<const unsigned long long*>(ptr), name, numTuples, numComponents);
    // Types without a case, such as string and signed char arrays, end here. The 0 makes
    // WriteDatasetArrays stop, whereas WriteFieldData goes on with its remaining arrays.
    default:
      vtkErrorMacro(<< "Type currently not supported");
      return 0;
  }
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::WritePoints(hid_t locId, vtkPoints* points)
{
  // Missing points are not an error: no dataset is created and the caller sees success.
  if (points == nullptr)
  {
    return 1;
  }
  // WriteArray signals failure with 0, but callers of this method test for a negative result, so
  // the value is translated here.
  if (this->WriteArray(locId, points->GetDataType(), points->GetData(), "POINTS",
        static_cast<int>(points->GetNumberOfPoints()), 3) == 0)
  {
    return -1;
  }
  // The status of this attribute write becomes the result, so success means "not negative" and
  // callers should not compare it with 1.
  return Orvex::H5Lite::writeScalarAttribute<int>(locId, "POINTS", vtkH5DataLayout::NumComponentsAttribute, 3);
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::WriteCells(hid_t locId, vtkCellArray* cells, const char* name)
{
  // An empty cell array leaves no dataset behind, so a reader has to treat a missing one as "no
  // cells of this kind".
  if (cells == nullptr || cells->GetNumberOfCells() == 0)
  {
    return 1;
  }
  vtkNew<vtkIdTypeArray> legacy;
  // The legacy layout puts the point count of a cell in front of its point ids. Two triangles (0,
  // 1, 2) and (2, 1, 3) become 3 0 1 2 3 2 1 3, which is 8 values.
  cells->ExportLegacyFormat(legacy);
  // The id buffer is handed over as long long without a cast or copy, so a VTK build with another
  // id type has to stop at compile time.
  static_assert(std::is_same<vtkIdType, long long>::value, "cell entries are 64-bit");
  const hsize_t dims[1] = { static_cast<hsize_t>(legacy->GetNumberOfValues()) };
  if (Orvex::H5Lite::writePointerDataset<long long>(locId, name, 1, dims, legacy->GetPointer(0)) < 0)
  {
    vtkErrorMacro(<< "Error writing array with name: " << name);
    return -1;
  }
  // The dataset length does not give the number of cells, because cells differ in size; in the
  // two-triangle case it is 8 while this attribute holds 2. As in WritePoints, the status of the
  // attribute write is the result.
  return Orvex::H5Lite::writeScalarAttribute<int>(
    locId, name, vtkH5DataLayout::NumberOfCellsAttribute, static_cast<int>(cells->GetNumberOfCells()));
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::vtkIsInTheList(int value, int* list, int count)
{
  // A linear search is enough for the short attribute lists passed in. Unset entries of -1 do not
  // match, because the callers look up array indices, which start at 0.
  for (int i = 0; i < count; ++i)
  {
    if (list[i] == value)
    {
      return 1;
    }
  }
  return 0;
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::WriteFieldData(hid_t locId, vtkFieldData* fieldData)
{
  if (fieldData == nullptr)
  {
    return 1;
  }
  const int numArrays = fieldData->GetNumberOfArrays();
  int attributeIndices[vtkDataSetAttributes::NUM_ATTRIBUTES];
  // Plain field data has no active attributes, so the list stays at -1 and no array is left out.
  // If the object is in fact a vtkDataSetAttributes, the cast below succeeds and the real indices
  // replace these values.
  std::fill(std::begin(attributeIndices), std::end(attributeIndices), -1);
  if (auto* dsa = vtkDataSetAttributes::SafeDownCast(fieldData))
  {
    dsa->GetAttributeIndices(attributeIndices);
  }

  // The arrays are counted before the group is created, so that field data made up solely of
  // active attributes does not leave an empty group in the file.
  int toWrite = 0;
  for (int i = 0; i < numArrays; ++i)
  {
    if (!this->vtkIsInTheList(i, attributeIndices, vtkDataSetAttributes::NUM_ATTRIBUTES))
    {
      ++toWrite;
    }
  }
  if (toWrite == 0)
  {
    return 1;
  }

  // H5Gcreate2 fails when the name already exists under locId, so this expects a data-object group
  // without field data in it.
  hid_t group = H5Gcreate2(locId, vtkH5DataLayout::FieldDataGroup, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  if (group < 0)
  {
    vtkErrorMacro(<< "Error creating group with name " << vtkH5DataLayout::FieldDataGroup);
    return 0;
  }
  vtkDebugMacro(<< "Created Group with name '" << vtkH5DataLayout::FieldDataGroup << "' with hdf5 id=" << group);
  // A failure here is remembered rather than returned, so the arrays are still attempted and the
  // final result reports it.
  bool written =
    Orvex::H5Lite::writeStringAttribute(locId, vtkH5DataLayout::FieldDataGroup, "NAME", "FieldData") >= 0;

  for (int i = 0; i < numArrays; ++i)
  {
    if (this->vtkIsInTheList(i, attributeIndices, vtkDataSetAttributes::NUM_ATTRIBUTES))
    {
      continue;
    }
    vtkAbstractArray* array = fieldData->GetAbstractArray(i);
    if (array == nullptr)
    {
      continue;
    }
    // Names are escaped here, unlike in WriteDatasetArrays, which stores them unchanged; the two
    // groups therefore follow different naming rules.
    const std::string name = this->DatasetName(array->GetName(), "unknown");
    // The array's own tuple count is used, because field arrays need not match each other or the
    // number of points or cells.
    if (this->WriteArray(group, array->GetDataType(), array, name.c_str(),
          static_cast<int>(array->GetNumberOfTuples()), array->GetNumberOfComponents()) == 0)
    {
      written = false; // the other arrays are still written
    }
  }
  // H5Gclose stands first in the condition so that it runs even when an array has failed; with the
  // operands swapped, the short circuit would leave the group open.
  return H5Gclose(group) >= 0 && written ? 1 : 0;
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::WriteDatasetArrays(hid_t locId, vtkDataSet* vtkNotUsed(dataSet),
  vtkDataSetAttributes* attributes, int numTuples, const char* groupName)
{
  vtkDebugMacro(<< "Writing " << groupName << " data...");
  // The group is created before the arrays are looked at, so it exists even when there are no
  // attributes or no arrays.
  hid_t group = H5Gcreate2(locId, groupName, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  if (group < 0)
  {
    vtkErrorMacro(<< "Error creating group with name " << groupName);
    return 0;
  }
  vtkDebugMacro(<< "Created Group with name '" << groupName << "' with hdf5 id=" << group);

  // Holds one entry per array index, with an empty string for a null array. Without that
  // placeholder, later names would shift and the active attributes below would point at the wrong
  // datasets.
  std::vector<std::string> storedNames;
  const int numArrays = attributes != nullptr ? attributes->GetNumberOfArrays() : 0;
  for (int i = 0; i < numArrays; ++i)
  {
    vtkAbstractArray* array = attributes->GetAbstractArray(i);
    storedNames.push_back(array != nullptr ? AttributeArrayName(array, i) : std::string());
    if (array == nullptr)
    {
      continue;
    }
    const std::string& name = storedNames.back();
    // The first array that fails ends the method, after closing the group; arrays written before
    // it stay in the file.
    if (this->WriteArray(group, array->GetDataType(), array, name.c_str(), numTuples,
          array->GetNumberOfComponents()) == 0)
    {
      vtkErrorMacro(<< "Error writing data set attribute " << name);
      H5Gclose(group);
      return 0;
    }
  }

  if (attributes != nullptr)
  {
    int attributeIndices[vtkDataSetAttributes::NUM_ATTRIBUTES];
    // Gives the array index for each attribute type, or -1 where none is active. That index leads
    // to the name in storedNames.
    attributes->GetAttributeIndices(attributeIndices);
    for (const vtkH5DataLayout::ActiveAttribute& active : vtkH5DataLayout::ActiveAttributes)
    {
      vtkAbstractArray* array = attributes->GetAbstractAttribute(active.Type);
      const int index = attributeIndices[active.Type];
      // An active array without tuples is not recorded as active, although its dataset was written
      // above. The index is checked against storedNames before it is used as a subscript.
      if (array == nullptr || array->GetNumberOfTuples() < 1 || index < 0 ||
        index >= static_cast<int>(storedNames.size()))
      {
        continue;
      }
      // The stored name is used instead of the array's own, so that an unnamed array can be found
      // again: active scalars at index 2 without a name are recorded as "unknown_2", the name of
      // their dataset. The attribute sits on the group itself, which is why it is addressed from
      // locId by groupName.
      if (Orvex::H5Lite::writeStringAttribute(
            locId, groupName, active.AttributeName, storedNames[static_cast<size_t>(index)]) < 0)
      {
        vtkErrorMacro(<< "Error writing the attribute " << active.AttributeName << " of " << groupName);
        H5Gclose(group);
        return 0;
      }
    }
  }
  return H5Gclose(group) >= 0 ? 1 : 0;
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::WriteAttributeData(hid_t locId, vtkAbstractArray* array, int numTuples,
  const char* defaultName, int numComponents)
{
  // A missing array is a failure here, in contrast to WritePoints and WriteCells, so callers
  // should check that the attribute exists first.
  if (array == nullptr)
  {
    return 0;
  }
  const std::string name = this->DatasetName(array->GetName(), defaultName);
  return this->WriteArray(locId, array->GetDataType(), array, name.c_str(), numTuples,
    numComponents > 0 ? numComponents : array->GetNumberOfComponents());
}

int vtkH5DataWriter::WriteScalarData(hid_t locId, vtkDataArray* scalars, int numTuples)
{
  if (scalars == nullptr)
  {
    return 0;
  }
  // The default name matters only for scalars without a name; unsigned char scalars get a
  // different one from the other types.
  const char* defaultName =
    scalars->GetDataType() == VTK_UNSIGNED_CHAR ? "COLOR_SCALARS" : "SCALARS";
  if (this->WriteAttributeData(locId, scalars, numTuples, defaultName, 0) == 0)
  {
    return 0;
  }
  // The cast yields null both when there is no table and when the colour map is another kind of
  // vtkScalarsToColors. In either case the scalars are stored alone and the method still succeeds.
  if (auto* table = vtkLookupTable::SafeDownCast(scalars->GetLookupTable()))
  {
    vtkUnsignedCharArray* colors = table->GetTable();
    if (colors != nullptr && colors->GetNumberOfTuples() > 0)
    {
      // Table entries are RGBA, hence 4 components: a table of 256 colours is stored as 1024
      // values. The dataset name is fixed, so one location has room for one table.
      if (this->WriteArray(locId, VTK_UNSIGNED_CHAR, colors, "LOOKUP_TABLE",
            static_cast<int>(colors->GetNumberOfTuples()), 4) == 0)
      {
        return 0;
      }
    }
  }
  return 1;
}

int vtkH5DataWriter::WriteVectorData(hid_t locId, vtkDataArray* vectors, int numTuples)
{
  return this->WriteAttributeData(locId, vectors, numTuples, "vectors", 3);
}

int vtkH5DataWriter::WriteNormalData(hid_t locId, vtkDataArray* normals, int numTuples)
{
  return this->WriteAttributeData(locId, normals, numTuples, "normals", 3);
}

int vtkH5DataWriter::WriteTCoordData(hid_t locId, vtkDataArray* tcoords, int numTuples)
{
  // Texture coordinates may have one, two or three components, so 0 is passed to keep the array's
  // own count.
  return this->WriteAttributeData(locId, tcoords, numTuples, "tcoords", 0);
}

int vtkH5DataWriter::WriteTensorData(hid_t locId, vtkDataArray* tensors, int numTuples)
{
  return this->WriteAttributeData(locId, tensors, numTuples, "tensors", 9);
}

int vtkH5DataWriter::WriteGlobalIdData(hid_t locId, vtkDataArray* globalIds, int numTuples)
{
  return this->WriteAttributeData(locId, globalIds, numTuples, "global_ids", 1);
}

// Takes vtkAbstractArray rather than vtkDataArray because pedigree ids may be strings; WriteArray
// refuses those, and the result is then 0.
int vtkH5DataWriter::WritePedigreeIdData(hid_t locId, vtkAbstractArray* pedigreeIds, int numTuples)
{
  return this->WriteAttributeData(locId, pedigreeIds, numTuples, "pedigree_ids", 1);
}

//------------------------------------------------------------------------------
int vtkH5DataWriter::writeObjectIndex(hid_t fileId, std::vector<std::string>& paths)
{
  // A failure is reported but does not return: whether the group can be opened below decides if
  // the index can be written.
  if (Orvex::H5Utilities::createGroupsFromPath(vtkH5DataLayout::ObjectIndexGroup, fileId) < 0)
  {
    vtkErrorMacro(<< "Error creating HDF Group " << vtkH5DataLayout::ObjectIndexGroup);
  }
  hid_t group = H5Gopen2(fileId, vtkH5DataLayout::ObjectIndexGroup, H5P_DEFAULT);
  if (group < 0)
  {
    vtkErrorMacro(<< "Error writing string attribute to HDF Group " << vtkH5DataLayout::ObjectIndexGroup);
    return group;
  }
  herr_t status = 0;
  for (size_t i = 0; i < paths.size(); ++i)
  {
    // The dataset name is the position in `paths`, so the order of the vector is what the file
    // records. A failed entry does not stop the loop; the later ones keep their own numbers.
    if (Orvex::H5Lite::writeStringDataset(group, std::to_string(i), paths[i]) < 0)
    {
      vtkErrorMacro(<< "Error writing VTK Object Index");
      status = -1;
    }
  }
  const herr_t closed = H5Gclose(group);
  // The group is closed in either case, and an entry that could not be written takes precedence
  // over the result of closing.
  return status < 0 ? status : closed;
}
