#pragma once
// ArdoArray<T>: a plain owning array of T with a run-time element count. The
// quality filters keep their good/bad masks in ArdoArray<bool>. Memory that
// the array does not own (releaseOwnership) is never freed by it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "common/MessageSink.h"

template <typename T>
class ArdoArray
{
public:
  using Pointer = std::shared_ptr<ArdoArray<T>>;

  static Pointer NullPointer() { return Pointer(); }

  // An owning array of n elements (one element when n is 0); an empty
  // pointer when the memory cannot be allocated.
  static Pointer CreateArray(size_t n)
  {
    Pointer array(new ArdoArray<T>(n, true));
    if(array->Allocate() < 0)
    {
      return NullPointer();
    }
    return array;
  }

  ArdoArray(size_t numElements, bool takeOwnership)
  : m_Size(numElements)
  , m_OwnsData(takeOwnership)
  {
  }

  ArdoArray(const ArdoArray&) = delete;
  ArdoArray& operator=(const ArdoArray&) = delete;

  virtual ~ArdoArray() { _deallocate(); }

  virtual void takeOwnership() { m_OwnsData = true; }
  virtual void releaseOwnership() { m_OwnsData = false; }

  // Frees owned memory and leaves an empty, owning array.
  virtual void initialize()
  {
    _deallocate();
    m_Array = nullptr;
    m_Size = 0;
    m_OwnsData = true;
  }

  virtual void initializeWithZeros()
  {
    if(m_Array != nullptr)
    {
      std::memset(static_cast<void*>(m_Array), 0, m_Size * sizeof(T));
    }
  }

  // 1 when the array holds n elements afterwards, else 0.
  virtual int Resize(size_t n) { return (ResizeAndExtend(n) != nullptr || n == 0) ? 1 : 0; }

  virtual void* GetVoidPointer(size_t i) { return i < m_Size ? static_cast<void*>(m_Array + i) : nullptr; }

  // Element access without a bounds check: the caller keeps i below the count.
  virtual T GetValue(size_t i) { return m_Array[i]; }
  void SetValue(size_t i, T value) { m_Array[i] = value; }
  virtual T* GetPointer(size_t i) { return m_Array + i; }

  virtual size_t GetNumberOfTuples() { return m_Size; }
  virtual int getTypeSize() { return static_cast<int>(sizeof(T)); }

  virtual void byteSwapElements()
  {
    if(sizeof(T) < 2)
    {
      return;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(m_Array);
    for(size_t i = 0; i < m_Size; ++i)
    {
      std::reverse(bytes + i * sizeof(T), bytes + (i + 1) * sizeof(T));
    }
  }

  virtual void printSelf(std::ostream& out, int indent)
  {
    const std::string p(static_cast<size_t>(2 * std::max(indent, 0)), ' ');
    const std::string q(static_cast<size_t>(2 * std::max(indent + 1, 0)), ' ');
    out << p << "ArdoArray<T>" << std::endl;
    out << q << "Number of Elements: " << m_Size << std::endl;
    out << q << "Begin Data" << std::endl;
    out << q << "{";
    for(size_t i = 0; i < m_Size; ++i)
    {
      out << q << asNumber(m_Array[i]) << " ";
      if(i % 10 == 0)
      {
        out << std::endl;
      }
    }
    out << q << "}" << std::endl;
  }

  virtual std::string valueToString(char delimiter) { return valueToString(std::string(1, delimiter)); }

  virtual std::string valueToString(const std::string& delimiter)
  {
    std::ostringstream text;
    for(size_t i = 0; i < m_Size; ++i)
    {
      if(i > 0)
      {
        text << delimiter;
      }
      text << asNumber(m_Array[i]);
    }
    return text.str();
  }

  // Changes the count to n and returns the memory (null for n = 0 or when
  // the allocation fails, which leaves the array as it was). Elements past
  // the old count are not initialised.
  virtual T* ResizeAndExtend(size_t n)
  {
    if(n == m_Size)
    {
      return m_Array;
    }
    if(n == 0)
    {
      initialize();
      return nullptr;
    }
    T* memory = nullptr;
    if(m_OwnsData || m_Array == nullptr)
    {
      memory = static_cast<T*>(std::realloc(static_cast<void*>(m_Array), n * sizeof(T)));
    }
    else
    {
      memory = static_cast<T*>(std::malloc(n * sizeof(T)));
      if(memory != nullptr)
      {
        std::memcpy(static_cast<void*>(memory), m_Array, std::min(m_Size, n) * sizeof(T));
      }
    }
    if(memory == nullptr)
    {
      printAllocationFailure(n);
      return nullptr;
    }
    m_Array = memory;
    m_Size = n;
    m_OwnsData = true;
    return m_Array;
  }

  // Replaces the memory by n uninitialised elements (one when the count is
  // 0). 1 on success, -1 after a message when the memory is not available.
  int Allocate()
  {
    _deallocate();
    m_Array = nullptr;
    m_OwnsData = true;
    const size_t n = m_Size == 0 ? 1 : m_Size;
    m_Array = static_cast<T*>(std::malloc(n * sizeof(T)));
    if(m_Array == nullptr)
    {
      m_Size = 0;
      printAllocationFailure(n);
      return -1;
    }
    m_Size = n;
    return 1;
  }

  void _deallocate()
  {
    if(m_OwnsData && m_Array != nullptr)
    {
      std::free(static_cast<void*>(m_Array));
    }
    m_Array = nullptr;
  }

private:
  template <typename V>
  static auto asNumber(V value)
  {
    if constexpr(sizeof(V) == 1 && std::is_integral<V>::value)
    {
      return static_cast<int>(value);
    }
    else
    {
      return value;
    }
  }

  static void printAllocationFailure(size_t n)
  {
    Orvex::reportError() << "Unable to allocate " << n << " elements of size " << sizeof(T) << " bytes. ";
  }

  T* m_Array = nullptr;
  size_t m_Size = 0;
  bool m_OwnsData = true;
};
