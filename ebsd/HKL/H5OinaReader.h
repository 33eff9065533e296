#pragma once
// Reads an Oxford Instruments .h5oina map (HDF5) into the eleven columns of
// a CtfReader, so that everything that reads a .ctf scan reads this one
// too: the same column names, header getters, phases, unindexed rule
// (phase 0) and crystal frame.
//
// The file: the root string dataset "Format Version" (files of versions 1.0
// to 8.0 differ in extra datasets only) and the group of the map, "1" by
// default (setScanName), with "EBSD/Data" and "EBSD/Header".
//   Header: "X Cells", "Y Cells" (integers), "X Step", "Y Step" (numbers,
//     micrometres), "Phases/1", "Phases/2", ... each with "Phase Name"
//     (string), "Lattice Dimensions" (3 numbers, Angstrom), "Lattice
//     Angles" (3 numbers, radians), "Laue Group" (1-11, as in .ctf files),
//     "Space Group".
//   Data: "Phase" (0 not indexed) and "Euler" (points x 3, radians, Bunge)
//     are required; "X", "Y" (micrometres), "Band Contrast", "Band Slope",
//     "Bands", "Error", "Mean Angular Deviation" (radians) are read when
//     present (0 otherwise; X and Y then the grid positions). Every other
//     dataset (the patterns above all) is never read.
// Angles are held in degrees, as a .ctf holds them (Euler angles, mean
// angular deviation, lattice angles). HDF5 converts every stored number
// type and byte order to the column's.
//
// Nothing stored is trusted: a missing group or dataset, a dataset of the
// wrong type class, rank or length, or one declaring more than the file
// holds, is refused before anything is allocated. Results of readFile and
// readHeaderOnly (messages name the file):
//    0  success
// -100  the file cannot be opened as HDF5
//   -1  a group or header value missing or unusable (X Cells or Y Cells
//       not positive, a phase group without its values), or the columns
//       could not be allocated
// -600  X Cells x Y Cells points cannot be in the file
// -700  a data set of the wrong type, rank or length
//
// The orientation options apply as to a .ctf. A row range (setRowRange)
// reads the values of those rows alone (each dataset's part that holds
// them; when the orientation turns the rows, the positions still of the
// rows themselves); getNumberOfLinesParsed gives the points read.

#include <hdf5.h>

#include <string>

#include "ebsd/HKL/CtfReader.h"

class H5OinaReader : public CtfReader
{
public:
  const char* getNameOfClass() const override { return "H5OinaReader"; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  static int IsTypeOf(const char* name)
  {
    return name != nullptr && std::strcmp("H5OinaReader", name) == 0 ? 1 : CtfReader::IsTypeOf(name);
  }

  H5OinaReader();
  ~H5OinaReader() override;

  // The group of the map at the file's root ("1" by default).
  void setScanName(const std::string& name) { m_ScanName = name; }
  std::string getScanName() const { return m_ScanName; }

  // After a read: the root "Format Version" ("" when the file has none).
  std::string getFormatVersion() const { return m_FormatVersion; }

  int readFile() override;
  int readHeaderOnly() override;

  // True when the file is HDF5 with the group "<first map>/EBSD/Data" and a
  // root "Format Version" or an .h5oina name: what the front ends ask before
  // they give a file to this reader.
  static bool isOinaFile(const std::string& fileName);

private:
  int read(bool withData);
  int readHeader(hid_t ebsd);
  int readData(hid_t ebsd);

  std::string m_ScanName = "1";
  std::string m_FormatVersion;
};
