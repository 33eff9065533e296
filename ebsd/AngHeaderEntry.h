#pragma once
// Numeric header entry of a .ang file (T is float or int). The value text
// may begin with ':'; one T is read from the rest of the line by stream
// extraction, and a text without a T keeps the previous value.

#include "ebsd/EbsdHeaderEntry.h"
#include "ebsd/EbsdStringUtils.h"

template <typename T>
class AngHeaderEntry : public EbsdHeaderEntry
{
public:
  using Pointer = std::shared_ptr<AngHeaderEntry<T>>;

  static EbsdHeaderEntry::Pointer NewEbsdHeaderEntry(const std::string& key)
  {
    return EbsdHeaderEntry::Pointer(new AngHeaderEntry<T>(key));
  }

  ~AngHeaderEntry() override = default;

  std::string getKey() override { return m_Key; }

  void parseValue(char* value, size_t start, size_t length) override
  {
    size_t n = textLength(value, start, length);
    if(n > 0 && value[start] == ':')
    {
      ++start;
      --n;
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
  explicit AngHeaderEntry(const std::string& key)
  : m_Key(key)
  {
  }

private:
  T m_Value = T(0);
  std::string m_Key;
};
