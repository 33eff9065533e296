#pragma once
// The number parsing of data lines: scans a line as the C library's sscanf
// would with a format made only of "%f" and "%d" conversions separated by
// white space (".ang": "%f %f %f %f %f %f %f %d %f %f", ".ctf":
// "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d"; a white-space directive of a
// format matches any run of white space, none included, so the separators do
// not matter).
//
// Results are those of the formatted scan, bit for bit, including a scan that
// stops early: the return value is the number of values converted, or -1
// when the text ends (or holds only white space) before the first
// conversion; conversion stops at the first field that does not convert, and
// only the values before it are written. The text ends at end or at the
// first NUL, whichever comes first.
//
// Plain decimal fields that end in white space or at the end of the text
// ("-12", "0.5", "123.", ".25") are converted directly: ints of up to nine
// digits by their digits; floats as the quotient of their digits and a power
// of ten, in float arithmetic when both are exact floats (at most 2^24 and
// 10^10: one correctly rounded division), otherwise in double arithmetic
// when both are exact doubles, rounded once more to float unless that second
// rounding could differ from a single correct rounding (then, and for longer
// digit runs, the correctly rounded fast_float parser decides); either way
// the value is the one strtof and "%f" give. Every other form (signs '+',
// exponents, "nan", "inf", hex floats, glued or malformed fields, ints of ten
// digits or more) goes to the C library's own sscanf for that one field,
// which decides what it takes. That sscanf runs in the "C" locale whatever
// LC_NUMERIC the process has (a host application may set one with a decimal
// comma), so that a field reads the same on both paths and in every locale.

#include <cstddef>
#include <cstdint>

class EbsdValueScanner
{
public:
  enum class Kind : uint8_t
  {
    Float, // "%f" into a 32-bit float
    Int    // "%d" into a 32-bit int
  };

  union Value
  {
    float f;
    int32_t i;
  };

  // Scans up to count values of the given kinds from [begin, end) into
  // values; see above for the result.
  static int scan(const char* begin, const char* end, const Kind* kinds, int count, Value* values);

  // The same scan for a pattern fixed at compile time (the fields K..., as
  // many values): unrolled for its fields. Instantiated for the patterns of
  // the two formats, ".ang" <F,F,F,F,F,F,F,I,F,F> (and its first eight,
  // <F,F,F,F,F,F,F,I>) and ".ctf" <I,F,F,I,I,F,F,F,F,I,I>.
  template <Kind... K>
  static int scanAs(const char* begin, const char* end, Value* values);

  // scanAs on the text with every ',' read as '.' (decimal commas), as if
  // the scan were given a copy with the commas replaced. Instantiated for
  // the ".ctf" pattern.
  template <Kind... K>
  static int scanCommaAsPointAs(const char* begin, const char* end, Value* values);

  // The text after the first count fields of [begin, end) when each of them
  // is a plain decimal of the kind (an optional '-', then digits, for Float
  // at most one '.', at least one digit; for Int at most nine digits)
  // followed by white space: fields that a scan converts whole, so that a
  // scan from the result gives the values a scan of the whole text gives
  // for the fields after them. Null when a field is of another form (the
  // caller then scans from the start). White space before a field is
  // skipped.
  static const char* skipPlainFields(const char* begin, const char* end, Kind kind, int count);

  // The values of the count fields after the first skip fields of
  // [begin, end), read straight from the text without a copy, when those
  // skip + count fields are plain decimals of their kinds (skipKind for the
  // skipped ones; forms as for skipPlainFields) separated by white space,
  // the skipped ones each followed by white space and the last one by white
  // space or the end of the text. The values are those a scan of the whole
  // text gives for those fields, bit for bit; with commaAsPoint a ',' in a
  // Float field reads as '.' (as scanCommaAsPointAs reads it; a ',' or '.'
  // in an Int field is another form). False when a field has another form,
  // a NUL comes before the last field's end, or the text ends before it:
  // the caller then scans the usual way (values may then be partly
  // written). For reading only some columns of many lines cheaply (the
  // positions of rows read for their positions alone).
  static bool plainFieldsAfter(const char* begin, const char* end, Kind skipKind, int skip, const Kind* kinds,
                               int count, bool commaAsPoint, Value* values);

  // The text up to the first NUL in [begin, end).
  static const char* textEnd(const char* begin, const char* end);
};
