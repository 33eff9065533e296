/*
 * Writes the volume values one after another through a lambda that shares one status, so the first
 * failure turns the remaining writes into no-ops and becomes the result.
 */
#include "ebsd/H5EbsdRootValues.h"
#include "common/MessageSink.h"

#include <iostream>

#include "ebsd/EbsdConstants.h"
#include "ebsd/H5SliceWriting.h"

int H5EbsdRootValues::write(hid_t fileId) const
{
  herr_t status = 0;
  auto put = [&](const std::string& name, const auto& value) {
    // If XPoints fails, the two Z indices already written stay in the file and the nine later
    // values are skipped, with one message.
    if(status >= 0)
    {
      status = H5SliceWriting::writeValue(fileId, name, value);
      if(status < 0)
      {
        Orvex::reportError() << "Error: Could not write the volume value '" << name << "'";
      }
    }
  };
  put(Ebsd::H5::ZStartIndex, zStartIndex);
  put(Ebsd::H5::ZEndIndex, zEndIndex);
  put(Ebsd::H5::XPoints, xPoints);
  put(Ebsd::H5::YPoints, yPoints);
  put(Ebsd::H5::XResolution, xResolution);
  put(Ebsd::H5::YResolution, yResolution);
  put(Ebsd::H5::ZResolution, zResolution);
  put(Ebsd::H5::StackingOrder, stackingOrder);
  put(Ebsd::H5::RotateSlice, rotateSlice);
  put(Ebsd::H5::ReorderArray, reorderArray);
  put(Ebsd::H5::AlignEulers, alignEulers);
  put(Ebsd::H5::Manufacturer, manufacturer);
  return status;
}
