#pragma once
// Text header entry of a .ctf file: the value is the whole NUL-terminated
// text of the buffer (the .ctf parser hands over each value token as a
// buffer of its own, so start and length are not needed).

#include "ebsd/EbsdHeaderEntry.h"

class CtfStringHeaderEntry : public EbsdHeaderEntry
{
public:
  using Pointer = std::shared_ptr<CtfStringHeaderEntry>;

  static EbsdHeaderEntry::Pointer NewEbsdHeaderEntry(const std::string& key)
  {
    return EbsdHeaderEntry::Pointer(new CtfStringHeaderEntry(key));
  }

  ~CtfStringHeaderEntry() override = default;

  std::string getKey() override { return m_Key; }

  void parseValue(char* value, size_t /*start*/, size_t /*length*/) override
  {
    m_Value = value == nullptr ? std::string() : std::string(value);
  }

  void print(std::ostream& out) override { out << m_Key << "  " << m_Value << "\n"; }

  std::string getValue() { return m_Value; }
  void setValue(const std::string& value) { m_Value = value; }

protected:
  explicit CtfStringHeaderEntry(const std::string& key)
  : m_Key(key)
  {
  }

private:
  std::string m_Value;
  std::string m_Key;
};
