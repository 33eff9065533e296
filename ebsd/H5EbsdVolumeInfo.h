#pragma once
// H5EbsdVolumeInfo: reads and caches the volume values at the root of an
// .h5ebsd file (dimensions, resolutions, slice range, stacking order, the
// orientation flags, manufacturer) and the number of phases of the first
// slice. The getters read the file on first use; invalidateCache forgets
// what was read.
//
// When the file cannot be read the getters answer: -1 (dims, resolution,
// both), 0 (slice counts, indices, phases), 2 (stacking order: unknown),
// true (the three flags), "" (manufacturer). Messages go to the object's
// message sink (setMessageSink), by default standard output.

#include <hdf5.h>

#include <memory>
#include <string>

#include "common/MessageSink.h"

class H5EbsdVolumeInfo : public Orvex::MessageReporter
{
public:
  using Pointer = std::shared_ptr<H5EbsdVolumeInfo>;
  static Pointer New() { return Pointer(new H5EbsdVolumeInfo); }

  virtual const char* getNameOfClass() const { return "H5EbsdVolumeInfo"; }
  static int IsTypeOf(const char* name);
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  virtual ~H5EbsdVolumeInfo();

  // Reads every root value and the number of phases of the first slice;
  // 0 on success, -1 after a message. Refused: a slice range that names no
  // slice, more slices than the file holds groups or a slice group that is
  // missing, dimensions below 1, a resolution that is not a positive number,
  // and whatever checkSlices refuses.
  virtual int readVolumeInfo();
  // readVolumeInfo in a file the caller has open (the file name is only
  // used in messages).
  int readVolumeInfoIn(hid_t fileId);
  virtual void invalidateCache();

  virtual int getDimsAndResolution(int& x, int& y, int& z, float& xres, float& yres, float& zres);
  virtual int getDims(int& x, int& y, int& z);
  virtual int getResolution(float& x, float& y, float& z);
  virtual std::string getManufacturer();
  virtual int getNumSlices();
  virtual int getZStart();
  virtual int getZEnd();
  virtual int getNumPhases();
  virtual int getStackingOrder();
  virtual bool getRotateSlice();
  virtual bool getReorderArray();
  virtual bool getAlignEulers();

  void setFileName(const std::string& fileName) { m_FileName = fileName; }
  std::string getFileName() const { return m_FileName; }

  H5EbsdVolumeInfo(const H5EbsdVolumeInfo&) = delete;
  H5EbsdVolumeInfo& operator=(const H5EbsdVolumeInfo&) = delete;

protected:
  H5EbsdVolumeInfo() = default;

  // Checks the slices zStart to zEnd of the open file against the root
  // dimensions; 0, or -1 after a message. The volume readers check that the
  // root dimensions are those of the largest slice, so that nothing is
  // allocated for points no slice has; the base checks nothing.
  virtual int checkSlices(hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints);

private:
  // Reads the file when the cache is not valid; true when the values are
  // available.
  bool ensureCache();

  std::string m_FileName;
  bool m_ValidCache = false;
  int m_XPoints = 0;
  int m_YPoints = 0;
  int m_NumSlices = 0;
  float m_XRes = 0.0f;
  float m_YRes = 0.0f;
  float m_ZRes = 0.0f;
  int m_ZStart = 0;
  int m_ZEnd = 0;
  unsigned int m_StackingOrder = 0;
  int m_NumPhases = 0;
  bool m_RotateSlice = false;
  bool m_ReorderArray = false;
  bool m_AlignEulers = false;
  std::string m_Manufacturer = "Unknown";
};
