#pragma once
// Small string helpers shared by the readers.

#include <sstream>
#include <string>
#include <vector>

class EbsdStringUtils
{
public:
  // A string of 2*n spaces.
  static std::string indent(int n);

  // text without the blanks, tabs and line ends around it (header text
  // values keep those the file put around them).
  static std::string trimmed(const std::string& text);

  // v in decimal, as a stream writes it.
  static std::string numToString(int v);

  // Cuts text at every delimiter: the pieces in order, empty ones included;
  // a delimiter at the very end of the text does not add an empty last
  // piece. An empty text gives one empty piece.
  static std::vector<std::string> tokenize(const std::string& text, char delimiter);

  // Extracts one T from the text by stream extraction (leading white space
  // skipped, stops at the first character that cannot belong to the value).
  // Returns true unless the extraction failed. This is the library's one
  // place for header numbers; data lines go through EbsdValueScanner.
  template <typename T>
  static bool stringToNum(T& t, const std::string& s)
  {
    std::istringstream iss(s);
    iss.imbue(std::locale::classic());
    return !(iss >> t).fail();
  }

  // Extracts into t only on success, so that t keeps its previous value when
  // the text holds no T.
  template <typename T>
  static bool stringToNumKeep(T& t, const std::string& s)
  {
    T value{};
    if(!stringToNum(value, s))
    {
      return false;
    }
    t = value;
    return true;
  }
};
