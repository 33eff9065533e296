#pragma once
// The ten data columns of a .ang file, in file order.

#include "ebsd/AbstractEbsdFields.h"

class AngFields : public AbstractEbsdFields
{
public:
  AngFields() = default;
  ~AngFields() override = default;

  std::vector<std::string> getFieldNames() override;
};
