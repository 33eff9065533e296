#pragma once
// Numeric header entry of a .ctf file (T is float or int). Every ',' of the
// value text is turned into '.' in place, so that a decimal comma reads as a
// decimal point; then one T is read by stream extraction. A text without a T
// keeps the previous value.

#include "ebsd/EbsdHeaderEntry.h"
#include "ebsd/EbsdStringUtils.h"

template <typename T>
class CtfHeaderEntry : public EbsdHeaderEntry
{
public:
  using Pointer = std::shared_ptr<CtfHeaderEntry<T>>;

  const char* getNameOfClass() const override { return "CtfHeaderEntry"; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  static int IsTypeOf(const char* name)
  {
    if(name != nullptr && std::strcmp("CtfHeaderEntry", name) == 0)
    {
      return 1;
    }
    return EbsdHeaderEntry::IsTypeOf(name);
  }

  static EbsdHeaderEntry::Pointer NewEbsdHeaderEntry(const std::string& key)
  {
    return EbsdHeaderEntry::Pointer(new CtfHeaderEntry<T>(key));
  }

  ~CtfHeaderEntry() override = default;

  std::string getKey() override { return m_Key; }

  void parseValue(char* value, size_t start, size_t length) override
  {
    const size_t n = textLength(value, start, length);
    for(size_t i = 0; i < n; ++i)
    {
      if(value[start + i] == ',')
      {
        value[start + i] = '.';
      }
    }
    if(n == 0)
    {
      return;
    }
    EbsdStringUtils::stringToNumKeep(m_Value, std::string(value + start, n));
  }

  void print(std::ostream& out) override { out << m_Key << "  " << m_Value << "\n"; }

  T getValue() { return m_Value; }
  void setValue(T value) { m_Value = value; }

protected:
  explicit CtfHeaderEntry(const std::string& key)
  : m_Key(key)
  {
  }

private:
  T m_Value = T(0);
  std::string m_Key;
};
