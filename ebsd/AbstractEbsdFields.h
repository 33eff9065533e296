#pragma once
// The names of a scan format's data columns, in file order.

#include <cstring>
#include <string>
#include <vector>

class AbstractEbsdFields
{
public:
  virtual const char* getNameOfClass() const { return "AbstractEbsdFields"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("AbstractEbsdFields", name) == 0 ? 1 : 0; }

  virtual ~AbstractEbsdFields() = default;

  virtual std::vector<std::string> getFieldNames() = 0;

protected:
  AbstractEbsdFields() = default;
};
