#pragma once
// Reads one HKL .ctf channel text file: tab-separated header lines (key and
// value; the "Phases" line followed by one line per phase; the
// "Euler angles refer to Sample Coordinate system (CS0)!" line with six
// key/value pairs or more, each kept), the column header line (11 fields,
// "Phase" first, "BC" tenth), then one line per point, YCells rows of XCells
// points. Data go into eleven column arrays, which are then reordered
// according to the orientation options of EbsdReader.
//
// Lines hold at most 1023 characters (a longer line keeps its first 1023,
// the rest of it is dropped); a final line without a line break is data. A
// header line loses one trailing control character (such as '\r'). Numbers
// may use a decimal comma. A data line is scanned as
// "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d"; a line that yields fewer
// than 11 values keeps those it yields, 0 for the rest, and the reader says
// which line on standard output.
//
// A header line without a tab is split at its first blank ("Prj unnamed"),
// except the first line of the file. Header lines that lack fields are read
// as far as they go: a key without a
// value leaves its entry unchanged (a "Phases" line without a count reads no
// phase lines), a "Phases" count larger than the lines that follow reads the
// lines there are, a CS0 line takes the complete key/value pairs it holds.
// At most MaxHeaderLines header lines are kept; a file whose column header
// line does not come within them is still searched for it, but the lines
// beyond are neither parsed nor kept in the original header.
//
// Results of readFile (messages on standard output):
//    0  success (also for a file with fewer data lines than points: the
//       premature-end report is printed and the missing points stay 0)
// -100  the file cannot be opened (or is not a regular file)
//   -1  XCells or YCells missing, zero or negative, or the columns could not
//       be allocated
// -600  XCells x YCells points cannot be in the file (more points than the
//       file has bytes)

#include <ostream>
#include <string>
#include <vector>

#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdLineReader.h"
#include "ebsd/EbsdReader.h"
#include "ebsd/HKL/CtfPhase.h"

class CtfReader : public EbsdReader
{
public:
  static constexpr size_t MaxHeaderLines = 10000;
  static constexpr int NumColumns = 11;

  const char* getNameOfClass() const override { return "CtfReader"; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  static int IsTypeOf(const char* name)
  {
    if(name != nullptr && std::strcmp("CtfReader", name) == 0)
    {
      return 1;
    }
    return EbsdReader::IsTypeOf(name);
  }

  CtfReader();
  ~CtfReader() override;

  int getXDimension() override;          // XCells
  void setXDimension(int xdim) override; // XCells
  int getYDimension() override;          // YCells
  void setYDimension(int ydim) override; // YCells

  void* getPointerByName(const std::string& fieldName) override;
  Ebsd::NumType getPointerType(const std::string& fieldName) override;

  // Gives up the column fieldName (a name of getPointerByName): returns its
  // array and leaves null in the reader, which then neither uses nor frees
  // it; the caller frees it with EbsdReader::freeReleasedArray. Null for an
  // unknown name or a column not held. The number of elements is unchanged;
  // the next read allocates the column anew.
  void* releasePointerByName(const std::string& fieldName);

  int readFile() override;
  int readHeaderOnly() override;

  void initPointers(size_t count) override;
  void deletePointers() override;
  void transformData() override;

  // Writes the header values and the phases to out (and two rulers to
  // standard output).
  virtual void printHeader(std::ostream& out);

  std::string getChannel() const;
  std::string getPrj() const;
  std::string getAuthor() const;
  std::string getJobMode() const;
  std::string getEuler() const;
  int getXCells() const;
  int getYCells() const;
  int getMag() const;
  int getCoverage() const;
  int getDevice() const;
  int getKV() const;
  int getNumPhases() const;
  float getXStep() const;
  float getYStep() const;
  float getAcqE1() const;
  float getAcqE2() const;
  float getAcqE3() const;
  float getTiltAngle() const;
  float getTiltAxis() const;

  void setXCells(int value);
  void setYCells(int value);

  int* getPhasePointer() { return m_Phase; }
  float* getXPointer() { return m_X; }
  float* getYPointer() { return m_Y; }
  int* getBandCountPointer() { return m_BandCount; }
  int* getErrorPointer() { return m_Error; }
  float* getEuler1Pointer() { return m_Euler1; }
  float* getEuler2Pointer() { return m_Euler2; }
  float* getEuler3Pointer() { return m_Euler3; }
  float* getMeanAngularDeviationPointer() { return m_MAD; }
  int* getBandContrastPointer() { return m_BandContrast; }
  int* getBandSlopePointer() { return m_BandSlope; }

  // Each setter frees the held array if ptr differs from it, then owns ptr
  // (which must come from allocateArray).
  void setPhasePointer(int* ptr) { replaceArray(m_Phase, ptr); }
  void setBandCountPointer(int* ptr) { replaceArray(m_BandCount, ptr); }
  void setErrorPointer(int* ptr) { replaceArray(m_Error, ptr); }
  void setEuler1Pointer(float* ptr) { replaceArray(m_Euler1, ptr); }
  void setEuler2Pointer(float* ptr) { replaceArray(m_Euler2, ptr); }
  void setEuler3Pointer(float* ptr) { replaceArray(m_Euler3, ptr); }
  void setMeanAngularDeviationPointer(float* ptr) { replaceArray(m_MAD, ptr); }
  void setBandContrastPointer(int* ptr) { replaceArray(m_BandContrast, ptr); }
  void setBandSlopePointer(int* ptr) { replaceArray(m_BandSlope, ptr); }

  std::vector<CtfPhase::Pointer> getPhaseVector() const { return m_PhaseVector; }

  // The steps of a read.
  int getHeaderLines(EbsdLineReader& in, std::vector<std::vector<std::string>>& headerLines);
  int parseHeaderLines(std::vector<std::vector<std::string>>& headerLines);
  bool isDataHeaderLine(std::vector<std::string>& columns);
  std::vector<std::string> tokenize(char* text, char delimiter);
  int readData(EbsdLineReader& in);
  // Scans one data line into point index (only index is used).
  void parseDataLine(const std::string& line, size_t row, size_t column, size_t index, size_t columns);
  // lineNumber (1-based, 0 if unknown) only names the line in the report of
  // a short line.
  void parseDataLine(const char* text, size_t length, size_t index, size_t lineNumber);

protected:
  // For readers of other files of the same quantities (the Oxford binary
  // and HDF5 maps): the phases in file order, and the eleven columns for
  // count points, all or none (zeroed with zero).
  void setPhaseVector(const std::vector<CtfPhase::Pointer>& phases) { m_PhaseVector = phases; }
  bool allocateColumns(size_t count, bool zero);

private:
  bool dataLinePosition(const char* text, size_t length, float& x, float& y) const override;
  // Stores the X and Y of a data line (as scanDataLine would) and nothing
  // else.
  void parsePositions(const char* text, size_t length, size_t index);
  // The data loop of a row range (setRowRange) on a grid of rows x cols.
  int readRowRange(EbsdLineReader& in, size_t rows, size_t cols);
  // The reports of short lines and of a premature end (when counter points
  // of numPoints were in the file).
  void finishData(size_t counter, size_t numPoints);
  bool openFile(EbsdLineReader& in);
  void* columnByName(const std::string& fieldName, bool release);
  // True while all eleven columns are held (a caller may have released some
  // of them).
  bool holdsEveryColumn() const
  {
    return m_Phase != nullptr && m_X != nullptr && m_Y != nullptr && m_BandCount != nullptr && m_Error != nullptr &&
           m_Euler1 != nullptr && m_Euler2 != nullptr && m_Euler3 != nullptr && m_MAD != nullptr &&
           m_BandContrast != nullptr && m_BandSlope != nullptr;
  }
  // Zeroes points [first, end) of every column (but X and Y unless
  // positions).
  void zeroColumns(size_t first, size_t end, bool positions = true);
  // True when nothing after the data loop changes what it parsed (align
  // Euler angles has no effect on .ctf data).
  bool dataLoopValuesAreFinal() const { return !getRotateSlice() && !getReorderArray(); }
  // Scans one data line into point index without printing; returns the
  // number of values (0 or more) when the line held fewer than 11, else -1.
  int scanDataLine(const char* text, size_t length, size_t index);
  void reportShortLine(size_t index, size_t lineNumber, int values);
  int readHeader(EbsdLineReader& in);
  void parseEntry(const std::string& key, const std::string& value);
  void reportUnknownKey(const std::string& key);

  std::vector<CtfPhase::Pointer> m_PhaseVector;
  // Header entries made for keys of the CS0 line beyond the known ones.
  std::vector<std::string> m_LineKeys;
  int* m_Phase = nullptr;
  float* m_X = nullptr;
  float* m_Y = nullptr;
  int* m_BandCount = nullptr;
  int* m_Error = nullptr;
  float* m_Euler1 = nullptr;
  float* m_Euler2 = nullptr;
  float* m_Euler3 = nullptr;
  float* m_MAD = nullptr;
  int* m_BandContrast = nullptr;
  int* m_BandSlope = nullptr;

  size_t m_ShortLines = 0; // data lines with fewer than 11 values in this read
};
