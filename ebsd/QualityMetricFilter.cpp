/*
 * Compares the values of one typed data column with a threshold and records each result as a bool
 * in a mask. A filter made from text goes through FromText, which splits and parses it, and then
 * FromParts, which checks operator and value and fills the object. The caller sets the input
 * pointer, its element type and the count before calling filter(), which picks one instantiation
 * of the comparison templates by type and operator and runs it over the buffer. The input is a
 * borrowed pointer, so the buffer has to live until that call is done.
 */
#include "ebsd/QualityMetricFilter.h"

#include "ebsd/EbsdStringUtils.h"

#include <cmath>
#include <sstream>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include <fast_float/fast_float.h>

namespace
{
// Values are compared as float, double columns as double.
template <typename T>
using CompareType = std::conditional_t<std::is_same<T, double>::value, double, float>;

template <typename T, typename Compare>
void compareEach(const T* data, float threshold, bool* mask, size_t count, Compare compare)
{
  // The float threshold is widened for a double column, so "=" with 0.1 compares against about
  // 0.1000000015 and a stored double 0.1 does not match. Integers are converted to float, so
  // 16777217 matches a threshold of 16777216.
  const CompareType<T> limit = static_cast<CompareType<T>>(threshold);
  for(size_t i = 0; i < count; ++i)
  {
    mask[i] = compare(static_cast<CompareType<T>>(data[i]), limit);
  }
}

template <typename T>
void filterDataLessThan(const void* data, float threshold, bool* mask, size_t count)
{
  compareEach(static_cast<const T*>(data), threshold, mask, count, std::less<CompareType<T>>());
}

template <typename T>
void filterDataGreaterThan(const void* data, float threshold, bool* mask, size_t count)
{
  compareEach(static_cast<const T*>(data), threshold, mask, count, std::greater<CompareType<T>>());
}

template <typename T>
void filterDataEqualTo(const void* data, float threshold, bool* mask, size_t count)
{
  compareEach(static_cast<const T*>(data), threshold, mask, count, std::equal_to<CompareType<T>>());
}

using FilterFunction = void (*)(const void*, float, bool*, size_t);

// The void pointer in the common signature lets the same function pointer type serve different
// element types. T must be the buffer's real type, because the chosen function casts to it
// unchecked.
template <typename T>
FilterFunction selectComparison(const std::string& op)
{
  if(op == "<")
  {
    return &filterDataLessThan<T>;
  }
  if(op == ">")
  {
    return &filterDataGreaterThan<T>;
  }
  if(op == "=")
  {
    return &filterDataEqualTo<T>;
  }
  return nullptr;
}

FilterFunction selectFilter(Ebsd::NumType type, const std::string& op)
{
  switch(type)
  {
  case Ebsd::Int8:
    return selectComparison<signed char>(op);
  case Ebsd::UInt8:
    return selectComparison<unsigned char>(op);
  case Ebsd::Int16:
    return selectComparison<short>(op);
  case Ebsd::UInt16:
    return selectComparison<unsigned short>(op);
  case Ebsd::Int32:
    return selectComparison<int>(op);
  case Ebsd::UInt32:
    return selectComparison<unsigned int>(op);
  case Ebsd::Int64:
    return selectComparison<long long>(op);
  case Ebsd::UInt64:
    return selectComparison<unsigned long long>(op);
  case Ebsd::Float:
    return selectComparison<float>(op);
  case Ebsd::Double:
    return selectComparison<double>(op);
  default:
    return nullptr;
  }
}
} // namespace

QualityMetricFilter::~QualityMetricFilter() = default;

int QualityMetricFilter::IsTypeOf(const char* type)
{
  return type != nullptr && std::strcmp("QualityMetricFilter", type) == 0 ? 1 : 0;
}

int QualityMetricFilter::filter()
{
  if(m_Output == nullptr)
  {
    m_Output = MaskType::CreateArray(0);
    if(m_Output == nullptr)
    {
      return 0;
    }
  }
  if(m_Output->Resize(m_NumValues) == 0)
  {
    // Allocation failed: the mask keeps its old size; leave it all false.
    m_Output->initializeWithZeros();
    return 0;
  }
  // The array is reused from call to call, so it is cleared before the early return and the
  // lookup: a null input, an unknown type or an unknown operator then leaves false throughout
  // instead of the previous run's results.
  m_Output->initializeWithZeros();
  if(m_NumValues == 0 || m_Input == nullptr)
  {
    return 0;
  }
  FilterFunction function = selectFilter(m_DataType, m_FieldOperator);
  if(function != nullptr)
  {
    function(m_Input, m_FieldValue, m_Output->GetPointer(0), m_NumValues);
  }
  return 0;
}

QualityMetricFilter::Pointer QualityMetricFilter::FromText(const std::string& text, std::string& reason)
{
  static const std::string operators = "<>=";
  const size_t op = text.find_first_of(operators);
  if(op == std::string::npos)
  {
    reason = "no operator (<, > or =)";
    return nullptr;
  }
  // The search stops at the first operator character, so a longer operator shows as a second one
  // right behind it: in "Bands>=5" op is 5 and text[6] is '=', which is refused.
  if(op + 1 < text.size() && operators.find(text[op + 1]) != std::string::npos)
  {
    reason = "the operator must be one of <, > and =";
    return nullptr;
  }
  const std::string name = EbsdStringUtils::trimmed(text.substr(0, op));
  const std::string value = EbsdStringUtils::trimmed(text.substr(op + 1));
  if(name.empty() || value.empty())
  {
    reason = "a column name and a value are needed";
    return nullptr;
  }
  float number = 0.0f;
  const char* first = value.data();
  const char* last = value.data() + value.size();
  // A leading '+' is taken as strtof takes it.
  const char* digits = (*first == '+' && last - first > 1 && first[1] != '-') ? first + 1 : first;
  // Parsing stops at the first character that cannot belong to the number, so the end pointer must
  // reach last: "5x" and "1,5" are refused. "+5" is parsed from the 5, while "+-5" keeps its plus
  // and fails.
  const fast_float::from_chars_result parsed = fast_float::from_chars(digits, last, number);
  if(parsed.ec != std::errc() || parsed.ptr != last)
  {
    reason = "'" + value + "' is not a number";
    return nullptr;
  }
  return FromParts(name, std::string(1, text[op]), number, reason);
}

QualityMetricFilter::Pointer QualityMetricFilter::FromParts(const std::string& column, const std::string& op, float value,
                                                            std::string& reason)
{
  if(op != "<" && op != ">" && op != "=")
  {
    reason = "the operator must be one of <, > and =";
    return nullptr;
  }
  // Texts such as "inf" and "nan" get through the parser in FromText, so they are stopped here,
  // for both ways of building a filter.
  if(!std::isfinite(value))
  {
    std::ostringstream text;
    text << "the value " << value << " is not a finite number";
    reason = text.str();
    return nullptr;
  }
  Pointer filter = New();
  filter->setFieldName(column);
  filter->setFieldOperator(op);
  filter->setFieldValue(value);
  return filter;
}
