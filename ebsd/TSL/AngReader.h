#pragma once
// Reads one TSL/OIM .ang scan file: a header of '#' lines (scan geometry,
// microscope values and one block per phase) followed by one text line per
// scan point, into ten column arrays, then reorders the arrays according to
// the orientation options of EbsdReader.
//
// The file: lines of at most 1023 characters (a longer line keeps its first
// 1023 and the rest of it is dropped); the header is the run of lines that
// begin with '#'; the first other line ends the header and is the first data
// line; then one line per point, row by row. A final line without a line
// break is data. A data line is scanned as "%f %f %f %f %f %f %f %d %f %f"
// into Phi1, Phi, Phi2, X, Y, Image Quality, Confidence Index, Phase, SEM
// Signal, Fit; values the scan does not reach take the defaults 0 (angles),
// -1.0 (positions, quality values) and -1 (phase); SEM Signal and Fit stay 0
// unless the line supplies them (files of 8, 9 or 10 columns).
//
// A "Phase" header line starts a phase block only when its value begins with
// an integer; other "Phase" lines (such as "# Phase index: 0 for single
// phase ...") are notes and ignored. Phase keys (MaterialName, Symmetry, ...)
// before any Phase line are those of the file's one phase, phase 1, written
// without its Phase line.
//
// A hexagonal grid (GRID: HexGrid, layout in AngGrid.h) is read into the
// arrays as the file holds it: its points in file order, not reoriented
// (the orientation options need a rectangle), and getXDimension gives the
// longer row. With setHexGridAsSquare(true) it is read as the square image
// of AngGrid.h instead (every point kept, none interpolated, X and Y the
// image points' own positions), which the orientation options then apply
// to; getXDimension gives its width. The header getters always give the
// file's values.
//
// An older export that names the grid (GRID) but gives none of NCOLS_ODD,
// NCOLS_EVEN and NROWS is laid out from its X and Y positions
// (layoutFromPositions of AngGrid.h; XSTEP and YSTEP too where the header
// lacks them) by both reads, which print one line saying so; it is then
// read as if the header had held those values, and the header getters give
// them. Positions that make no grid are refused (-200) with a message.
//
// Results of readFile (messages on standard output):
//    0  success (also for a file with fewer data lines than points: the
//       premature-end report is printed and the missing points stay 0)
// -100  the file cannot be opened (or is not a regular file)
// -200  NROWS missing, zero or negative
// -300  GRID missing or neither square nor hexagonal
// -500  the column counts are unusable: a square grid needs NCOLS_EVEN > 0
//       and NCOLS_ODD missing or equal to it (the file is then read with
//       NCOLS_EVEN columns); a hexagonal grid needs NCOLS_ODD > 0 and, with
//       more than one row, NCOLS_EVEN > 0
// -600  the header's points cannot be in the file (more points than the
//       file has bytes)
//   -1  a column array could not be allocated
//
// Reorientation (transformData) works in place on each column; X and Y
// Position stay in file order.

#include <string>
#include <utility>
#include <vector>

#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdLineReader.h"
#include "ebsd/EbsdReader.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngPhase.h"

class AngReader : public EbsdReader
{
public:
  AngReader();
  ~AngReader() override;

  // Points along x of the arrays a read gives: NCOLS_EVEN of a square grid;
  // of a hexagonal one the image width with setHexGridAsSquare, otherwise
  // the longer row.
  int getXDimension() override;
  void setXDimension(int xdim) override; // NCOLS_EVEN and NCOLS_ODD
  int getYDimension() override;    // NROWS
  void setYDimension(int ydim) override;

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

  // Columns past the tenth: a data line of more than ten values (the
  // instrument's extra detectors, other programs' per-point properties)
  // keeps them as float columns, named as the "# COLUMN_HEADERS:" line of
  // the header names them (comma-separated, all columns; written with
  // "# COLUMN_COUNT:") and otherwise "Column 11", "Column 12", .... Their
  // number is that of the first data line's values beyond ten (at most the
  // COLUMN_COUNT when the header gives one, at most MaxExtraColumns, and no
  // more than four values per byte of the file); a line that holds fewer
  // leaves 0. They go wherever the first ten go: by
  // name through getPointerByName, getPointerType and releasePointerByName,
  // the reorientation, the square image of a hexagonal grid, row ranges.
  static constexpr int MaxExtraColumns = 64;
  // The names of the extra columns of the last read (empty before a read
  // and for files of ten columns or fewer).
  const std::vector<std::string>& getExtraColumnNames() const { return m_ExtraNames; }
  // Every column name of the last read: the ten of AngFields, then the
  // extra ones.
  std::vector<std::string> getColumnNames() const;

  // Whether readFile gives a hexagonal grid as its square image (AngGrid.h)
  // rather than as the file holds it. Default: false.
  void setHexGridAsSquare(bool value) { m_HexGridAsSquare = value; }
  bool getHexGridAsSquare() const { return m_HexGridAsSquare; }

  // The grid of the header values read (angGridSize).
  AngGridSize getGridSize() const;

  void initPointers(size_t count) override;
  void deletePointers() override;
  void transformData() override;

  // Typed header getters ("Value for Key: ... was null." and 0 or "" when the
  // entry is missing).
  float getTEMpixPerum() const;
  float getXStar() const;
  float getYStar() const;
  float getZStar() const;
  float getWorkingDistance() const;
  float getXStep() const;
  float getYStep() const;
  int getNumOddCols() const;
  int getNumEvenCols() const;
  int getNumRows() const;
  std::string getGrid() const;
  std::string getOIMOperator() const;
  std::string getSampleID() const;
  std::string getScanID() const;

  void setNumOddCols(int value);
  void setNumEvenCols(int value);
  void setNumRows(int value);

  float* getPhi1Pointer() { return m_Phi1; }
  float* getPhiPointer() { return m_Phi; }
  float* getPhi2Pointer() { return m_Phi2; }
  float* getXPosPointer() { return m_X; }
  float* getYPosPointer() { return m_Y; }
  float* getImageQualityPointer() { return m_Iq; }
  float* getConfidenceIndexPointer() { return m_Ci; }
  int* getPhasePointer() { return m_PhaseData; }
  float* getSEMSignalPointer() { return m_SEMSignal; }
  float* getFitPointer() { return m_Fit; }

  // Each setter frees the held array if ptr differs from it, then owns ptr
  // (which must come from allocateArray).
  void setPhi1Pointer(float* ptr) { replaceArray(m_Phi1, ptr); }
  void setPhiPointer(float* ptr) { replaceArray(m_Phi, ptr); }
  void setPhi2Pointer(float* ptr) { replaceArray(m_Phi2, ptr); }
  void setImageQualityPointer(float* ptr) { replaceArray(m_Iq, ptr); }
  void setConfidenceIndexPointer(float* ptr) { replaceArray(m_Ci, ptr); }
  void setPhasePointer(int* ptr) { replaceArray(m_PhaseData, ptr); }
  void setSEMSignalPointer(float* ptr) { replaceArray(m_SEMSignal, ptr); }
  void setFitPointer(float* ptr) { replaceArray(m_Fit, ptr); }

  std::vector<AngPhase::Pointer> getPhaseVector() const { return m_PhaseVector; }

  // The steps of a read. parseHeaderLine takes one NUL-terminated line
  // buffer of usable length length. readData reads the data lines; buffer
  // holds the first data line when the header is complete.
  void parseHeaderLine(char* line, size_t length);
  int readData(EbsdLineReader& in, char* buffer, size_t length);
  // Scans one data line into point index (only index is used of the five
  // numbers).
  void parseDataLine(const std::string& line, size_t row, size_t col, size_t offset, size_t rows, size_t index);
  void parseDataLine(const char* text, size_t length, size_t index);

protected:
  // The names of the columns past the tenth for the next allocation (a
  // reader of stored slices names them by the data sets it finds).
  void setExtraColumnNames(std::vector<std::string> names) { m_ExtraNames = std::move(names); }

  // For readers of other files of the same quantities (the EDAX HDF5
  // scans): the phases in file order; the columns for count points, all or
  // none (zeroed with zero; SEM Signal only for fields >= 9, Fit only for
  // fields >= 10); and the square image of a hexagonal grid of
  // getNumberOfPointsRead() points held in file order.
  void setPhaseVector(const std::vector<AngPhase::Pointer>& phases) { m_PhaseVector = phases; }
  bool allocateColumns(size_t count, bool zero, int fields = 10);
  bool convertHexToSquare(const AngGridSize& grid);

private:
  // Line buffer: a line of at most 1023 characters, the line feed that
  // readFile appends to header lines, and the terminating NUL.
  static constexpr size_t LineBufferSize = EbsdLineReader::LineBufferSize + 1;

  bool dataLinePosition(const char* text, size_t length, float& x, float& y) const override;
  // The image points of a hexagonal grid's row that its supplied points
  // fill (rows of a square grid: as every reader counts them).
  size_t suppliedColumnsOfRow(size_t row, uint64_t lines, size_t cols) const override;
  // Stores the X and Y Position of a data line (as parseDataLine would) and
  // nothing else.
  void parsePositions(const char* text, size_t length, size_t index);
  // The data loop of a row range (setRowRange) on a grid of rows x cols.
  int readRowRange(EbsdLineReader& in, const AngGridSize& grid);
  // The premature-end report (when counter points of numPoints were in the
  // file) and the optional columns the file lacks.
  void finishData(size_t counter, size_t numPoints);
  bool openFile(EbsdLineReader& in);
  void* columnByName(const std::string& fieldName, bool release);
  // True while the eight columns that every data line fills are held (a
  // caller may have released some of them).
  bool holdsPointColumns() const
  {
    return m_Phi1 != nullptr && m_Phi != nullptr && m_Phi2 != nullptr && m_X != nullptr && m_Y != nullptr &&
           m_Iq != nullptr && m_Ci != nullptr && m_PhaseData != nullptr;
  }
  // Zeroes points [first, end) of every column (but X and Y unless
  // positions).
  void zeroColumns(size_t first, size_t end, bool positions = true);
  // True when nothing after the data loop changes what it parsed: no
  // reorientation or Euler alignment, and SEM Signal and Fit are kept.
  bool dataLoopValuesAreFinal() const
  {
    return !getRotateSlice() && !getReorderArray() && !getAlignEulers() && getNumFields() >= 10 && !m_ConvertingHex;
  }
  // (convertHexToSquare replaces the columns of the hexagonal grid just read
  // by those of its square image; false, columns freed, when they cannot be
  // allocated.)
  // The square image of rows [valueRow, valueRow + rows) of a hexagonal
  // grid, from the columns holding the file's points from that row's first
  // (hexCount of them read), with the image's own positions of its rows
  // from positionRow (fileCount: the points the whole file holds).
  bool convertHexRowsToSquare(const AngGridSize& grid, size_t valueRow, size_t rows, size_t hexCount,
                              size_t positionRow, size_t fileCount);
  // Lays out an older export from its positions when its header names the
  // grid but not its size (see above); false when it needs that and the
  // positions make no grid.
  bool layOutFromPositionsIfNeeded();
  void resetHeaderState();
  std::string readHeaderLines(EbsdLineReader& in, char* buffer, bool withLineFeeds);

  std::vector<AngPhase::Pointer> m_PhaseVector;
  float* m_Phi1 = nullptr;
  float* m_Phi = nullptr;
  float* m_Phi2 = nullptr;
  float* m_X = nullptr;
  float* m_Y = nullptr;
  float* m_Iq = nullptr;
  float* m_Ci = nullptr;
  int* m_PhaseData = nullptr;
  float* m_SEMSignal = nullptr;
  float* m_Fit = nullptr;
  AngPhase::Pointer m_CurrentPhase;
  // The columns past the tenth and their names; the header's column count
  // and names (0 and empty when it gives none).
  std::vector<float*> m_Extra;
  std::vector<std::string> m_ExtraNames;
  int m_HeaderColumnCount = 0;
  std::vector<std::string> m_HeaderColumnNames;
  // Sets m_ExtraNames for the first data line of a read of points points
  // from a file of fileSize bytes.
  void nameExtraColumns(const char* firstLine, size_t length, uint64_t points, uint64_t fileSize);
  bool m_HexGridAsSquare = false;
  // readData is reading a hexagonal grid that it converts afterwards.
  bool m_ConvertingHex = false;
  // Which of XSTEP, YSTEP, NCOLS_ODD, NCOLS_EVEN and NROWS the header lines
  // gave (bits in that order).
  unsigned m_GridKeysGiven = 0;
};
