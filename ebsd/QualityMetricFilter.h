#pragma once
// QualityMetricFilter: turns one data column of a slice into a good/bad mask
// by comparing every value with a threshold ("<", ">" or "=").

#include "common/ArdoArray.h"
#include "ebsd/EbsdConstants.h"

#include <cstddef>
#include <memory>
#include <string>

class QualityMetricFilter
{
public:
  using Pointer = std::shared_ptr<QualityMetricFilter>;
  using MaskType = ArdoArray<bool>;

  static Pointer New() { return Pointer(new QualityMetricFilter); }

  // A filter from its text "COLUMN<VALUE", "COLUMN>VALUE" or "COLUMN=VALUE"
  // (blanks around the parts are ignored; the value is read in the C
  // locale's notation whatever the process's locale). Null, with the reason
  // in `reason`, for any other text. The column name is not checked here.
  static Pointer FromText(const std::string& text, std::string& reason);
  // A filter from its parts; null, with the reason, for an operator other
  // than "<", ">" and "=" or a value that is not a finite number (a NaN
  // would pass or fail every point alike).
  static Pointer FromParts(const std::string& column, const std::string& op, float value, std::string& reason);

  virtual const char* getNameOfClass() const { return "QualityMetricFilter"; }
  static int IsTypeOf(const char* type);
  virtual int IsA(const char* type) { return IsTypeOf(type); }
  virtual ~QualityMetricFilter();

  void setFieldName(const std::string& name) { m_FieldName = name; }
  std::string getFieldName() const { return m_FieldName; }
  void setFieldValue(float value) { m_FieldValue = value; }
  float getFieldValue() const { return m_FieldValue; }
  void setFieldOperator(const std::string& op) { m_FieldOperator = op; }
  std::string getFieldOperator() const { return m_FieldOperator; }
  void setInput(void* input) { m_Input = input; }
  void setNumValues(size_t count) { m_NumValues = count; }
  void setDataType(Ebsd::NumType type) { m_DataType = type; }

  // Builds the mask: one element per value, true where the comparison holds.
  // An unknown data type or operator, or a null input, gives an all-false
  // mask and reads nothing. Always returns 0.
  int filter();

  MaskType::Pointer getOutput() const { return m_Output; }

protected:
  QualityMetricFilter() = default;

private:
  std::string m_FieldName;
  float m_FieldValue = 0.0f;
  std::string m_FieldOperator;
  void* m_Input = nullptr;
  size_t m_NumValues = 0;
  Ebsd::NumType m_DataType = Ebsd::UnknownNumType;
  MaskType::Pointer m_Output;
};
