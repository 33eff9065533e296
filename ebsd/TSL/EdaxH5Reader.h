#pragma once
// Reads one scan of an EDAX OIM .h5 file (HDF5) into the columns of an
// AngReader, so that everything that reads a .ang scan reads this one too:
// the same column names, header getters, phases, unindexed rule and crystal
// frame (x along a).
//
// The file: root datasets " Manufacturer" and " Version" (their names begin
// with a space) and one group per scan ("Scan 1", ...), each with
//   EBSD/Header: "Grid Type" ("SqrGrid" or "HexGrid", the .ang GRID),
//     "nColumns", "nRows" (a hexagonal grid: nColumns points on rows 0, 2,
//     ..., nColumns - 1 on rows 1, 3, ..., as OIM scans it), "Step X",
//     "Step Y", "Phase/1", ... each with "MaterialName", "Formula",
//     "Symmetry" (the .ang symmetry code), "Lattice Constant a", "b", "c",
//     "alpha", "beta", "gamma" (degrees; any number type and byte order:
//     HDF5 converts them) and "hkl Families", compound records whose
//     members H, K, L, Use in Indexing, Diffraction Intensity and Show bands
//     (any case) are the .ang's h k l s1 intensity s2.
//   EBSD/Data: "Phi1", "Phi", "Phi2" (radians), "Phase" (phases counted as
//     in .ang files), "CI", "IQ", "Fit", "SEM Signal", "X Position",
//     "Y Position"; "Valid" and every other dataset (patterns) are not read.
//     The angles are required; a missing column is 0 (the positions of a
//     square grid then its grid positions), as a .ang of fewer columns
//     reads; SEM Signal and Fit are held as the number of fields says
//     (EbsdReader::setNumFields), as AngReader holds them.
// The scan read is the one setScanName names, by default the first of the
// file (getScanNames: the groups with EBSD/Data and EBSD/Header, in the
// order of their numbers).
//
// A hexagonal grid is held as the file holds it or, with
// setHexGridAsSquare, as its square image, as AngReader does.
//
// Nothing stored is trusted: a missing group or dataset, a dataset of the
// wrong type class, rank or length, or one declaring more than the file
// holds, is refused before anything is allocated. Results of readFile and
// readHeaderOnly (messages name the file):
//    0  success
// -100  the file cannot be opened as HDF5
//   -1  no such scan, a group or header value missing or unusable, or the
//       columns could not be allocated
// -200  nRows not positive; -300 Grid Type neither square nor hexagonal;
// -500  nColumns not positive
// -600  the scan's points cannot be in the file
// -700  a dataset of the wrong type, rank or length
//
// A row range (setRowRange) of a square grid reads the values of those rows
// alone (each dataset's part that holds them; when the orientation turns
// the rows, the positions still of the rows themselves); a hexagonal grid
// is read whole. getNumberOfLinesParsed gives the points read.

#include <hdf5.h>

#include <string>
#include <vector>

#include "ebsd/TSL/AngReader.h"

class EdaxH5Reader : public AngReader
{
public:
  const char* getNameOfClass() const override { return "EdaxH5Reader"; }

  EdaxH5Reader();
  ~EdaxH5Reader() override;

  // The scan group to read; empty (the default) reads the first.
  void setScanName(const std::string& name) { m_ScanName = name; }
  std::string getScanName() const { return m_ScanName; }
  // After a read: the scan read, and the root " Manufacturer" and
  // " Version".
  std::string getScanRead() const { return m_ScanRead; }
  std::string getManufacturer() const { return m_Manufacturer; }
  std::string getVersion() const { return m_Version; }

  int readFile() override;
  int readHeaderOnly() override;

  // The scans of a file in the order of their numbers (groups of the root
  // holding EBSD/Data and EBSD/Header); empty when it is no such file.
  static std::vector<std::string> getScanNames(const std::string& fileName);
  // True when the file is HDF5 with the EDAX layout: the root dataset
  // " Manufacturer" and at least one scan.
  static bool isEdaxFile(const std::string& fileName);

private:
  int read(bool withData);
  int readHeader(hid_t ebsd);
  int readData(hid_t ebsd);

  std::string m_ScanName;
  std::string m_ScanRead;
  std::string m_Manufacturer;
  std::string m_Version;
};
