#pragma once
// Text header entry of a .ang file: after an optional ':' and the spaces that
// follow it, the value is the rest of the buffer as it stands (a line end
// that the caller left in the buffer stays part of the value).

#include "ebsd/EbsdHeaderEntry.h"

class AngStringHeaderEntry : public EbsdHeaderEntry
{
public:
  using Pointer = std::shared_ptr<AngStringHeaderEntry>;

  static EbsdHeaderEntry::Pointer NewEbsdHeaderEntry(const std::string& key)
  {
    return EbsdHeaderEntry::Pointer(new AngStringHeaderEntry(key));
  }

  ~AngStringHeaderEntry() override = default;

  std::string getKey() override { return m_Key; }

  void parseValue(char* value, size_t start, size_t length) override
  {
    size_t n = textLength(value, start, length);
    size_t pos = 0;
    if(pos < n && value[start] == ':')
    {
      ++pos;
    }
    while(pos < n && value[start + pos] == ' ')
    {
      ++pos;
    }
    m_Value.assign(n == 0 ? "" : value + start + pos, n - pos);
  }

  void print(std::ostream& out) override { out << m_Key << "  " << m_Value << "\n"; }

  std::string getValue() { return m_Value; }
  void setValue(const std::string& value) { m_Value = value; }

protected:
  explicit AngStringHeaderEntry(const std::string& key)
  : m_Key(key)
  {
  }

private:
  std::string m_Value;
  std::string m_Key;
};
