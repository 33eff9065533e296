#pragma once
// One typed value of a scan-file header, stored under its header key. The
// concrete entry classes (AngHeaderEntry<T>, AngStringHeaderEntry,
// CtfHeaderEntry<T>, CtfStringHeaderEntry) each know how to take their value
// from a line buffer of their format.

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

class EbsdHeaderEntry
{
public:
  using Pointer = std::shared_ptr<EbsdHeaderEntry>;

  virtual const char* getNameOfClass() const { return "EbsdHeaderEntry"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("EbsdHeaderEntry", name) == 0 ? 1 : 0; }

  virtual ~EbsdHeaderEntry() = default;

  // The header key of the entry.
  virtual std::string getKey() = 0;

  // Takes the entry's value from value, a writable NUL-terminated buffer of
  // usable length length, starting at position start.
  virtual void parseValue(char* value, size_t start, size_t length) = 0;

  // Writes key, two spaces, the value and a line end.
  virtual void print(std::ostream& out) = 0;

  EbsdHeaderEntry(const EbsdHeaderEntry&) = delete;
  EbsdHeaderEntry& operator=(const EbsdHeaderEntry&) = delete;

protected:
  EbsdHeaderEntry() = default;

  // Length of the text from start up to the terminating NUL, never looking
  // beyond length; 0 when start lies outside the text.
  static size_t textLength(const char* value, size_t start, size_t length)
  {
    if(value == nullptr || start >= length)
    {
      return 0;
    }
    const void* nul = std::memchr(value + start, '\0', length - start);
    return nul == nullptr ? length - start : static_cast<size_t>(static_cast<const char*>(nul) - (value + start));
  }
};
