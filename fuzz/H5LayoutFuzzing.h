#pragma once
// The work shared by the HDF5 fuzz targets and the regression test that
// replays their inputs: the fuzzer's bytes are decoded into an HDF5 layout
// (groups, numeric, string and compound datasets, numeric and string
// attributes, each with the element type, rank, extents and values the bytes
// give), which is written to a real file that our readers then open. The
// bytes never reach HDF5's own file parser: what is fuzzed is the structure
// our readers meet. `encodeFile` turns a file written by our own writers
// into such bytes, for the seed corpora.
//
// Byte layout: the target's own prefix (options, a path ...), then records
// until the input ends:
//   kind u8 (mod 6) 0 group | 1 numeric dataset | 2 string dataset |
//                   3 numeric attribute | 4 string attribute | 5 compound dataset
//   path            u8 length + bytes (relative to the root; parents are created)
//   [attributes]    attribute name: u8 length + bytes
//   numeric         type u8, rank u8 (mod 5; 0 is a scalar data space),
//                   extents u16 each, values: u16 count + bytes, repeated
//                   to fill the elements (zeros when the count is 0)
//   string          flags u8 (bit 0 variable length), size u16 (stored size
//                   with the terminating zero), bytes (u16 count + bytes)
//   compound        members u8 (mod 8, at least 1), each name + type u8,
//                   then rank, extents and values as for numeric
// Records whose element count exceeds kMaxElements, or the layout's total
// kMaxLayoutElements, are not written with values, so that a layout never
// costs more than a few megabytes to write: such a numeric dataset is made
// with its extents but no values (chunked, nothing stored), as a file may
// declare a size that its storage does not back; other records are skipped.

#include <hdf5.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"

namespace OrvexFuzz
{

constexpr size_t kMaxElements = size_t(1) << 18;
constexpr size_t kMaxLayoutElements = size_t(1) << 20;
constexpr size_t kMaxRecords = 512;

// Reads the fuzzer's bytes front to back; past the end every value is 0.
class ByteReader
{
public:
  ByteReader(const uint8_t* data, size_t size)
  : m_Data(data)
  , m_Size(size)
  {
  }
  bool atEnd() const { return m_Pos >= m_Size; }
  uint8_t u8() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
  uint16_t u16()
  {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  std::string bytes(size_t count)
  {
    const size_t n = std::min(count, m_Size - std::min(m_Pos, m_Size));
    std::string out(reinterpret_cast<const char*>(m_Data + m_Pos), n);
    m_Pos += n;
    return out;
  }
  std::string shortString() { return bytes(u8()); }
  std::string longString() { return bytes(u16()); }

private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};

// Appends little-endian values in the layout above (the seed encoder).
class ByteWriter
{
public:
  void u8(unsigned v) { m_Out.push_back(static_cast<uint8_t>(v)); }
  void u16(size_t v)
  {
    u8(static_cast<unsigned>(v & 0xFF));
    u8(static_cast<unsigned>((v >> 8) & 0xFF));
  }
  void shortString(const std::string& s)
  {
    const size_t n = std::min<size_t>(s.size(), 255);
    u8(static_cast<unsigned>(n));
    m_Out.insert(m_Out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
  void longString(const std::string& s)
  {
    const size_t n = std::min<size_t>(s.size(), 65535);
    u16(n);
    m_Out.insert(m_Out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::vector<uint8_t>& bytes() { return m_Out; }

private:
  std::vector<uint8_t> m_Out;
};

// Record writers for hand-made layouts (the regression tests' inputs).
// `code` is an element type of numericType: 4 int32, 8 float, 6 int64.
inline void putGroup(ByteWriter& out, const std::string& path)
{
  out.u8(0);
  out.shortString(path);
}

inline void putNumeric(ByteWriter& out, const std::string& path, const std::string* attrName, unsigned code,
                       const std::vector<uint16_t>& dims, const std::string& values)
{
  out.u8(attrName == nullptr ? 1 : 3);
  out.shortString(path);
  if(attrName != nullptr)
  {
    out.shortString(*attrName);
  }
  out.u8(code);
  out.u8(static_cast<unsigned>(dims.size()));
  for(uint16_t d : dims)
  {
    out.u16(d);
  }
  out.longString(values);
}

template <typename T>
std::string valueBytes(const std::vector<T>& values)
{
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

inline void putString(ByteWriter& out, const std::string& path, const std::string* attrName, bool variableLength,
                      size_t storedSize, const std::string& text)
{
  out.u8(attrName == nullptr ? 2 : 4);
  out.shortString(path);
  if(attrName != nullptr)
  {
    out.shortString(*attrName);
  }
  out.u8(variableLength ? 1 : 0);
  out.u16(storedSize);
  out.longString(text);
}

// The element types a record can choose (file and memory type are the same:
// the values are the raw bytes the input gives).
inline hid_t numericType(unsigned code)
{
  static const hid_t* const types[] = {
    &H5T_NATIVE_INT8_g,  &H5T_NATIVE_UINT8_g, &H5T_NATIVE_INT16_g, &H5T_NATIVE_UINT16_g, &H5T_NATIVE_INT32_g,
    &H5T_NATIVE_UINT32_g, &H5T_NATIVE_INT64_g, &H5T_NATIVE_UINT64_g, &H5T_NATIVE_FLOAT_g, &H5T_NATIVE_DOUBLE_g,
    &H5T_STD_I32BE_g,    &H5T_IEEE_F32BE_g,   &H5T_IEEE_F64BE_g,   &H5T_STD_U8BE_g,
  };
  H5open();
  return *types[code % (sizeof(types) / sizeof(types[0]))];
}

// The code of an atomic integer or float type, or -1.
inline int numericCode(hid_t type)
{
  for(unsigned code = 0; code < 14; ++code)
  {
    if(H5Tequal(type, numericType(code)) > 0)
    {
      return static_cast<int>(code);
    }
  }
  return -1;
}

struct Extents
{
  int rank = 0; // 0: scalar data space
  std::vector<hsize_t> dims;
  size_t elements = 1;
  bool tooLarge = false;
};

inline Extents readExtents(ByteReader& in)
{
  Extents e;
  e.rank = in.u8() % 5;
  for(int i = 0; i < e.rank; ++i)
  {
    e.dims.push_back(in.u16());
    e.elements *= static_cast<size_t>(e.dims.back());
    if(e.elements > kMaxElements)
    {
      e.tooLarge = true;
      e.elements = 0;
    }
  }
  return e;
}

// `count` elements of `elementSize` bytes, filled by repeating `pattern`.
inline std::vector<uint8_t> fillValues(const std::string& pattern, size_t count, size_t elementSize)
{
  std::vector<uint8_t> values(std::max<size_t>(count * elementSize, 1), 0);
  if(!pattern.empty())
  {
    for(size_t i = 0; i < values.size(); ++i)
    {
      values[i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
    }
  }
  return values;
}

inline hid_t createSpace(const Extents& e)
{
  return e.rank == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(e.rank, e.dims.data(), nullptr);
}

// A dataset of `type` and extents `e` whose values were never written:
// chunked, so that it costs a few bytes whatever it declares.
inline void declareData(hid_t file, const std::string& path, hid_t type, const Extents& e)
{
  if(e.rank == 0 || Orvex::H5Utilities::createGroupsForDataset(path, file) < 0)
  {
    return;
  }
  std::vector<hsize_t> chunk;
  for(hsize_t d : e.dims)
  {
    chunk.push_back(std::max<hsize_t>(1, std::min<hsize_t>(d, 64)));
  }
  const hid_t space = createSpace(e);
  const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
  if(space >= 0 && create >= 0 && H5Pset_chunk(create, e.rank, chunk.data()) >= 0)
  {
    const hid_t ds = H5Dcreate2(file, path.c_str(), type, space, H5P_DEFAULT, create, H5P_DEFAULT);
    if(ds >= 0)
    {
      H5Dclose(ds);
    }
  }
  if(create >= 0)
  {
    H5Pclose(create);
  }
  if(space >= 0)
  {
    H5Sclose(space);
  }
}

// Opens the object at `path` for an attribute ("/" and "" are the root).
inline hid_t openObject(hid_t file, const std::string& path)
{
  return H5Oopen(file, path.empty() ? "/" : path.c_str(), H5P_DEFAULT);
}

// A dataset or attribute of `type` and extents `e` holding `values`.
inline void writeData(hid_t file, const std::string& path, const std::string* attrName, hid_t type, const Extents& e,
                      const std::vector<uint8_t>& values)
{
  const hid_t space = createSpace(e);
  if(space < 0)
  {
    return;
  }
  if(attrName == nullptr)
  {
    if(Orvex::H5Utilities::createGroupsForDataset(path, file) >= 0)
    {
      const hid_t ds = H5Dcreate2(file, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      if(ds >= 0)
      {
        H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Dclose(ds);
      }
    }
  }
  else
  {
    const hid_t obj = openObject(file, path);
    if(obj >= 0)
    {
      if(H5Aexists(obj, attrName->c_str()) > 0)
      {
        H5Adelete(obj, attrName->c_str());
      }
      const hid_t attr = H5Acreate2(obj, attrName->c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
      if(attr >= 0)
      {
        H5Awrite(attr, type, values.data());
        H5Aclose(attr);
      }
      H5Oclose(obj);
    }
  }
  H5Sclose(space);
}

// A variable-length string dataset or attribute (scalar data space).
inline void writeVariableString(hid_t file, const std::string& path, const std::string* attrName,
                                const std::string& text)
{
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, H5T_VARIABLE);
  const std::string terminated = text.substr(0, text.find('\0'));
  const char* pointer = terminated.c_str();
  const hid_t space = H5Screate(H5S_SCALAR);
  if(attrName == nullptr)
  {
    if(Orvex::H5Utilities::createGroupsForDataset(path, file) >= 0)
    {
      const hid_t ds = H5Dcreate2(file, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      if(ds >= 0)
      {
        H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &pointer);
        H5Dclose(ds);
      }
    }
  }
  else
  {
    const hid_t obj = openObject(file, path);
    if(obj >= 0)
    {
      if(H5Aexists(obj, attrName->c_str()) > 0)
      {
        H5Adelete(obj, attrName->c_str());
      }
      const hid_t attr = H5Acreate2(obj, attrName->c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
      if(attr >= 0)
      {
        H5Awrite(attr, type, &pointer);
        H5Aclose(attr);
      }
      H5Oclose(obj);
    }
  }
  H5Sclose(space);
  H5Tclose(type);
}

inline void decodeRecord(ByteReader& in, hid_t file, size_t& budget)
{
  const unsigned kind = in.u8() % 6;
  const std::string path = in.shortString();
  switch(kind)
  {
  case 0:
    if(!path.empty() && path != "/")
    {
      Orvex::H5Utilities::createGroupsFromPath(path, file);
    }
    break;
  case 1:
  case 3: {
    const std::string attrName = kind == 3 ? in.shortString() : std::string();
    const hid_t type = numericType(in.u8());
    const Extents e = readExtents(in);
    const std::string pattern = in.longString();
    if(!e.tooLarge && e.elements <= budget)
    {
      budget -= e.elements;
      writeData(file, path, kind == 3 ? &attrName : nullptr, type, e, fillValues(pattern, e.elements, H5Tget_size(type)));
    }
    else if(e.tooLarge && kind == 1)
    {
      declareData(file, path, type, e);
    }
    break;
  }
  case 2:
  case 4: {
    const std::string attrName = kind == 4 ? in.shortString() : std::string();
    const unsigned flags = in.u8();
    const size_t size = in.u16();
    std::string text = in.longString();
    if((flags & 1U) != 0)
    {
      writeVariableString(file, path, kind == 4 ? &attrName : nullptr, text);
      break;
    }
    text.resize(size, '\0');
    if(kind == 2)
    {
      if(Orvex::H5Utilities::createGroupsForDataset(path, file) >= 0)
      {
        Orvex::H5Lite::writeStringDataset(file, path, size, text.data());
      }
    }
    else
    {
      Orvex::H5Lite::writeStringAttribute(file, path.empty() ? "/" : path, attrName, size, text.data());
    }
    break;
  }
  default: {
    const unsigned members = std::max(1U, in.u8() % 8U);
    std::vector<std::pair<std::string, hid_t>> fields;
    size_t offset = 0;
    for(unsigned i = 0; i < members; ++i)
    {
      std::string name = in.shortString();
      const hid_t type = numericType(in.u8());
      fields.emplace_back(name, type);
      offset += H5Tget_size(type);
    }
    const hid_t compound = H5Tcreate(H5T_COMPOUND, offset);
    offset = 0;
    for(const auto& field : fields)
    {
      H5Tinsert(compound, field.first.c_str(), offset, field.second);
      offset += H5Tget_size(field.second);
    }
    const Extents e = readExtents(in);
    const std::string pattern = in.longString();
    if(!e.tooLarge && e.elements <= budget && compound >= 0)
    {
      budget -= e.elements;
      writeData(file, path, nullptr, compound, e, fillValues(pattern, e.elements, H5Tget_size(compound)));
    }
    if(compound >= 0)
    {
      H5Tclose(compound);
    }
    break;
  }
  }
}

// Writes the layout the remaining bytes of `in` describe to `path` (held in
// memory while it is built, written once on close). False when the file
// cannot be created.
inline bool writeLayout(const std::string& path, ByteReader& in)
{
  const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  H5Pset_fapl_core(fapl, 64 * 1024, 1);
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
  H5Pclose(fapl);
  if(file < 0)
  {
    return false;
  }
  size_t budget = kMaxLayoutElements;
  for(size_t i = 0; i < kMaxRecords && !in.atEnd(); ++i)
  {
    decodeRecord(in, file, budget);
  }
  return H5Fclose(file) >= 0;
}

// The number of HDF5 objects (files, groups, datasets, attributes, types)
// still open: 0 after a reader has finished with a file.
inline ssize_t openIdentifiers()
{
  return H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
}

// Ends the run as a finding when a reader left HDF5 objects open.
inline void abortOnOpenIdentifiers()
{
  const ssize_t open = openIdentifiers();
  if(open != 0)
  {
    std::fprintf(stderr, "%zd HDF5 identifiers left open\n", open);
    std::abort();
  }
}

// Silences HDF5's automatic error printing (the fuzzer's inputs make errors
// on purpose).
inline void quietHdf5()
{
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

// ---- the seed encoder ------------------------------------------------------

namespace detail
{
struct EncodeState
{
  ByteWriter* out;
};

inline void encodeExtents(ByteWriter& out, hid_t space, size_t& elements)
{
  const int rank = H5Sget_simple_extent_ndims(space);
  std::vector<hsize_t> dims(static_cast<size_t>(std::max(rank, 0)));
  if(rank > 0)
  {
    H5Sget_simple_extent_dims(space, dims.data(), nullptr);
  }
  out.u8(static_cast<unsigned>(std::min(std::max(rank, 0), 4)));
  elements = 1;
  for(int i = 0; i < std::min(rank, 4); ++i)
  {
    out.u16(std::min<hsize_t>(dims[static_cast<size_t>(i)], 65535));
    elements *= static_cast<size_t>(dims[static_cast<size_t>(i)]);
  }
}

// Encodes one dataset (attrName null) or attribute; `read` reads the values
// into a buffer of the given memory type.
template <typename ReadFn>
void encodeValue(ByteWriter& out, const std::string& path, const std::string* attrName, hid_t type, hid_t space,
                 ReadFn read)
{
  const H5T_class_t cls = H5Tget_class(type);
  if(cls == H5T_STRING)
  {
    out.u8(attrName == nullptr ? 2 : 4);
    out.shortString(path);
    if(attrName != nullptr)
    {
      out.shortString(*attrName);
    }
    if(H5Tis_variable_str(type) > 0)
    {
      const hid_t mem = H5Tcopy(H5T_C_S1);
      H5Tset_size(mem, H5T_VARIABLE);
      const hssize_t n = H5Sget_simple_extent_npoints(space);
      std::vector<char*> strings(static_cast<size_t>(std::max<hssize_t>(n, 1)), nullptr);
      std::string text;
      if(read(mem, strings.data()) >= 0 && strings[0] != nullptr)
      {
        text = strings[0];
      }
      H5Dvlen_reclaim(mem, space, H5P_DEFAULT, strings.data());
      H5Tclose(mem);
      out.u8(1);
      out.u16(text.size() + 1);
      out.longString(text);
      return;
    }
    const size_t size = H5Tget_size(type);
    const hssize_t n = std::max<hssize_t>(H5Sget_simple_extent_npoints(space), 1);
    std::vector<char> buffer(size * static_cast<size_t>(n), '\0');
    read(type, buffer.data());
    out.u8(0);
    out.u16(size);
    out.longString(std::string(buffer.data(), size));
    return;
  }
  const bool compound = cls == H5T_COMPOUND;
  const int code = compound ? 0 : numericCode(type);
  if(!compound && code < 0)
  {
    return;
  }
  out.u8(compound ? 5 : (attrName == nullptr ? 1 : 3));
  out.shortString(path);
  hid_t memType = type;
  hid_t packed = -1;
  if(compound)
  {
    const int members = std::min(H5Tget_nmembers(type), 7);
    out.u8(static_cast<unsigned>(members));
    std::vector<std::pair<std::string, hid_t>> fields;
    size_t size = 0;
    for(int i = 0; i < members; ++i)
    {
      char* name = H5Tget_member_name(type, static_cast<unsigned>(i));
      const hid_t memberType = H5Tget_member_type(type, static_cast<unsigned>(i));
      const int memberCode = std::max(numericCode(memberType), 0);
      H5Tclose(memberType);
      out.shortString(name != nullptr ? name : "");
      out.u8(static_cast<unsigned>(memberCode));
      fields.emplace_back(name != nullptr ? name : "", numericType(static_cast<unsigned>(memberCode)));
      size += H5Tget_size(fields.back().second);
      H5free_memory(name);
    }
    packed = H5Tcreate(H5T_COMPOUND, std::max<size_t>(size, 1));
    size = 0;
    for(const auto& field : fields)
    {
      H5Tinsert(packed, field.first.c_str(), size, field.second);
      size += H5Tget_size(field.second);
    }
    memType = packed;
  }
  else
  {
    if(attrName != nullptr)
    {
      out.shortString(*attrName);
    }
    out.u8(static_cast<unsigned>(code));
  }
  size_t elements = 1;
  encodeExtents(out, space, elements);
  const size_t elementSize = H5Tget_size(memType);
  std::vector<char> buffer(std::max<size_t>(elements * elementSize, 1), '\0');
  read(memType, buffer.data());
  out.longString(std::string(buffer.data(), std::min(buffer.size(), elements * elementSize)));
  if(packed >= 0)
  {
    H5Tclose(packed);
  }
}

inline herr_t encodeAttribute(hid_t obj, const char* name, const H5A_info_t*, void* opData)
{
  auto* args = static_cast<std::pair<ByteWriter*, std::string>*>(opData);
  const hid_t attr = H5Aopen(obj, name, H5P_DEFAULT);
  if(attr < 0)
  {
    return 0;
  }
  const hid_t type = H5Aget_type(attr);
  const hid_t space = H5Aget_space(attr);
  const std::string attrName = name;
  encodeValue(*args->first, args->second, &attrName, type, space,
              [attr](hid_t mem, void* buffer) { return H5Aread(attr, mem, buffer); });
  H5Sclose(space);
  H5Tclose(type);
  H5Aclose(attr);
  return 0;
}

inline herr_t encodeObject(hid_t root, const char* name, const H5O_info_t* info, void* opData)
{
  ByteWriter& out = *static_cast<ByteWriter*>(opData);
  const std::string path = std::strcmp(name, ".") == 0 ? std::string("/") : std::string("/") + name;
  if(info->type == H5O_TYPE_GROUP)
  {
    if(path != "/")
    {
      out.u8(0);
      out.shortString(path);
    }
  }
  else if(info->type == H5O_TYPE_DATASET)
  {
    const hid_t ds = H5Dopen2(root, path.c_str(), H5P_DEFAULT);
    if(ds < 0)
    {
      return 0;
    }
    const hid_t type = H5Dget_type(ds);
    const hid_t space = H5Dget_space(ds);
    encodeValue(out, path, nullptr, type, space,
                [ds](hid_t mem, void* buffer) { return H5Dread(ds, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer); });
    H5Sclose(space);
    H5Tclose(type);
    H5Dclose(ds);
  }
  const hid_t obj = H5Oopen(root, path.c_str(), H5P_DEFAULT);
  if(obj >= 0)
  {
    std::pair<ByteWriter*, std::string> args(&out, path);
    hsize_t index = 0;
    H5Aiterate2(obj, H5_INDEX_NAME, H5_ITER_INC, &index, &encodeAttribute, &args);
    H5Oclose(obj);
  }
  return 0;
}
} // namespace detail

// Appends to `out` the records that rebuild the file at `path` (its groups,
// datasets and attributes in name order). False when it cannot be opened.
inline bool encodeFile(const std::string& path, ByteWriter& out)
{
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if(file < 0)
  {
    return false;
  }
  const herr_t status = H5Ovisit(file, H5_INDEX_NAME, H5_ITER_INC, &detail::encodeObject, &out);
  H5Fclose(file);
  return status >= 0;
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if(f == nullptr)
  {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace OrvexFuzz
