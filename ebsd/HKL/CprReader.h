#pragma once
// Reads an Oxford Instruments binary map: the .cpr text file (sections
// "[Name]" and "Key=Value" lines, keys and section names in any case, any
// line ends) and the .crc file of the same name beside it (extension "crc"
// or "CRC"), into the eleven columns of a CtfReader, so that everything
// that reads a .ctf scan reads this one too: the same column names, header
// getters, phases, unindexed rule (phase 0) and crystal frame.
//
// The .cpr: [Job] xCells, yCells, GridDistX, GridDistY (micrometres);
// [Fields] Count and Field1 ... FieldN, each a field code; [Phases] Count
// and [Phase1] ... with StructureName, a, b, c (Angstrom), alpha, beta,
// gamma (degrees), LaueGroup (1-11, as in .ctf files), SpaceGroup;
// [Acquisition Surface] Euler1..3 (degrees, the .ctf AcqE1..3).
//
// The .crc: xCells x yCells records, little-endian, no header, row after row
// (x fastest): a uint8 phase, then the fields in the order [Fields] lists
// them. Field codes: 1 X, 2 Y (float32, micrometres), 3-5 Euler1-3 (float32,
// radians; the columns hold degrees, as a .ctf does), 6 MAD (float32),
// 7 BC, 8 BS, 9 (a byte of unknown meaning, skipped), 10 Bands, 11 Error
// (uint8 each), 12 Reliability Index (float32, skipped: a .ctf has no such
// column). Columns the fields do not hold are 0, X and Y then the grid
// positions (column and row times the grid distances).
//
// Results of readFile and readHeaderOnly (messages name the file):
//    0  success
// -100  the .cpr (or, for readFile, the .crc) cannot be opened
//   -1  the .cpr is unusable: xCells or yCells missing or not positive, a
//       field count or code it does not know, phase sections missing, or
//       the columns could not be allocated
// -600  the .crc is shorter than xCells x yCells records (a map naming more
//       cells than its file holds is refused before anything is allocated)
// -700  the .crc is longer than xCells x yCells records
//
// The orientation options apply as to a .ctf. A row range (setRowRange)
// reads the records of those rows alone (and, when the orientation turns the
// rows, the positions of the rows themselves); getNumberOfLinesParsed gives
// the records read.

#include <cstdint>
#include <string>
#include <vector>

#include "ebsd/HKL/CtfReader.h"

class CprReader : public CtfReader
{
public:
  // A .cpr is a few kilobytes; anything beyond this is no header.
  static constexpr uint64_t MaxCprBytes = uint64_t(1) << 22;

  const char* getNameOfClass() const override { return "CprReader"; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  static int IsTypeOf(const char* name)
  {
    return name != nullptr && std::strcmp("CprReader", name) == 0 ? 1 : CtfReader::IsTypeOf(name);
  }

  CprReader();
  ~CprReader() override;

  int readFile() override;
  int readHeaderOnly() override;

  // The .crc file read with the .cpr (after a read; before it the one the
  // name of the .cpr gives with the extension "crc").
  std::string getCrcFileName() const;
  // The field codes of [Fields] in order, after a read.
  const std::vector<int>& getFieldCodes() const { return m_FieldCodes; }
  // Bytes of one .crc record: the phase byte and the fields.
  size_t getRecordLength() const { return m_RecordLength; }

private:
  int readCpr();
  int readCrc();

  std::vector<int> m_FieldCodes;
  size_t m_RecordLength = 1;
  std::string m_CrcFileName;
};
