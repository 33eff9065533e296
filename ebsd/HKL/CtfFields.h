#pragma once
// The eleven data columns of a .ctf file, in file order.

#include "ebsd/AbstractEbsdFields.h"

class CtfFields : public AbstractEbsdFields
{
public:
  const char* getNameOfClass() const override { return "CtfFields"; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  static int IsTypeOf(const char* name)
  {
    if(name != nullptr && std::strcmp("CtfFields", name) == 0)
    {
      return 1;
    }
    return AbstractEbsdFields::IsTypeOf(name);
  }

  CtfFields() = default;
  ~CtfFields() override = default;

  std::vector<std::string> getFieldNames() override;
};
