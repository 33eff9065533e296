/*
 * Turns a scan held by a CtfReader into the header values, phase groups and column list of one
 * stored slice. The overrides receive the reader as an EbsdReader and cast it down without a
 * check, which relies on newReader creating a CtfReader. Cell counts and steps are copied into
 * members while the header is written, so getDims and getResolution give zeros until
 * writeHeaderBeforePhases has run. A failed write ends its step at once with false or -1, and
 * nothing here removes what was already written.
 */
#include "ebsd/HKL/H5CtfImporter.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"
#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/HKL/LaueGroupStrings.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceWriting;

namespace
{
// The data columns in the order of the layout.
const std::vector<std::string>& ctfColumns()
{
  // Built on the first call and kept until the program ends, so dataColumns can hand out a
  // reference to it.
  static const std::vector<std::string> columns = {
      Ebsd::Ctf::Phase,  Ebsd::Ctf::X,      Ebsd::Ctf::Y,      Ebsd::Ctf::BandCount,
      Ebsd::Ctf::Error,  Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
      Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandSlope};
  return columns;
}
} // namespace

void H5CtfImporter::getDims(int& x, int& y)
{
  x = m_XDim;
  y = m_YDim;
}

void H5CtfImporter::getResolution(float& x, float& y)
{
  x = m_XRes;
  y = m_YRes;
}

std::unique_ptr<EbsdReader> H5CtfImporter::newReader() const
{
  return std::make_unique<CtfReader>();
}

const std::vector<std::string>& H5CtfImporter::dataColumns() const
{
  return ctfColumns();
}

size_t H5CtfImporter::pointCount(EbsdReader& reader) const
{
  // XCells x YCells; 0 when either is not positive.
  auto& ctf = static_cast<CtfReader&>(reader);
  // Each factor is widened before the multiplication: 50000 x 50000 is 2,500,000,000, which is
  // past the int maximum of 2,147,483,647 but fits a 64-bit size_t.
  const int cols = ctf.getXCells();
  const int rows = ctf.getYCells();
  return cols > 0 && rows > 0 ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;
}

void* H5CtfImporter::releaseColumn(EbsdReader& reader, const std::string& name) const
{
  return static_cast<CtfReader&>(reader).releasePointerByName(name);
}

// Each member is set just after its value was written. After a false return the four may therefore
// mix this scan with the previous one, and they describe a single scan only after success.
bool H5CtfImporter::writeHeaderBeforePhases(EbsdReader& reader, hid_t header)
{
  auto& ctf = static_cast<CtfReader&>(reader);
  if(!writeHeaderValue(header, Ebsd::Ctf::Prj, ctf.getPrj()) ||
     !writeHeaderValue(header, Ebsd::Ctf::Author, ctf.getAuthor()) ||
     !writeHeaderValue(header, Ebsd::Ctf::JobMode, ctf.getJobMode()) ||
     !writeHeaderValue(header, Ebsd::Ctf::XCells, ctf.getXCells()))
  {
    return false;
  }
  m_XDim = ctf.getXCells();
  if(!writeHeaderValue(header, Ebsd::Ctf::YCells, ctf.getYCells()))
  {
    return false;
  }
  m_YDim = ctf.getYCells();
  if(!writeHeaderValue(header, Ebsd::Ctf::XStep, ctf.getXStep()))
  {
    return false;
  }
  m_XRes = ctf.getXStep();
  if(!writeHeaderValue(header, Ebsd::Ctf::YStep, ctf.getYStep()))
  {
    return false;
  }
  m_YRes = ctf.getYStep();
  return writeHeaderValue(header, Ebsd::Ctf::AcqE1, ctf.getAcqE1()) &&
         writeHeaderValue(header, Ebsd::Ctf::AcqE2, ctf.getAcqE2()) &&
         writeHeaderValue(header, Ebsd::Ctf::AcqE3, ctf.getAcqE3()) &&
         writeHeaderValue(header, Ebsd::Ctf::Euler, ctf.getEuler()) &&
         writeHeaderValue(header, Ebsd::Ctf::Mag, ctf.getMag()) &&
         writeHeaderValue(header, Ebsd::Ctf::Coverage, ctf.getCoverage()) &&
         writeHeaderValue(header, Ebsd::Ctf::Device, ctf.getDevice()) &&
         writeHeaderValue(header, Ebsd::Ctf::KV, ctf.getKV()) &&
         writeHeaderValue(header, Ebsd::Ctf::TiltAngle, ctf.getTiltAngle()) &&
         writeHeaderValue(header, Ebsd::Ctf::TiltAxis, ctf.getTiltAxis());
}

bool H5CtfImporter::writeHeaderAfterPhases(EbsdReader& /*reader*/, hid_t /*header*/)
{
  return true; // every .ctf header value comes before the phases
}

// Sets the phase to 0 at each point whose supplied byte is 0 and returns the names of the columns
// it changed. With supplied {1, 0, 0} and phases {2, 0, 3} the phases become {2, 0, 0} and the
// result names Phase; had the last phase been 0 already, the result would be empty. The text in
// values is set in both cases.
std::vector<std::string> H5CtfImporter::storeUnsuppliedAsUnindexed(EbsdReader& reader, const unsigned char* supplied,
                                                                   std::string& values)
{
  values = "Phase 0";
  auto& ctf = static_cast<CtfReader&>(reader);
  int* phase = ctf.getPhasePointer();
  bool changed = false;
  // The null test sits in the loop condition, so a reader without a phase column gives an empty
  // result.
  for(size_t n = 0; phase != nullptr && n < ctf.getNumberOfElements(); ++n)
  {
    if(supplied[n] == 0 && phase[n] != 0)
    {
      phase[n] = 0;
      changed = true;
    }
  }
  return changed ? std::vector<std::string>{Ebsd::Ctf::Phase} : std::vector<std::string>();
}

int H5CtfImporter::writePhases(EbsdReader& reader, hid_t phasesGroup)
{
  return writePhaseData(static_cast<CtfReader&>(reader), phasesGroup);
}

int H5CtfImporter::writePhaseData(CtfReader& reader, hid_t phasesGroup)
{
  herr_t status = 0;
  Ebsd::Ctf::LaueGroupStrings laueNames;
  for(const CtfPhase::Pointer& phase : reader.getPhaseVector())
  {
    // The group is named after the phase index, so phase 2 goes to group "2".
    // H5CtfReader::readHeader gets the index back from that name.
    H5ScopedId phaseGroup = createGroup(phasesGroup, EbsdStringUtils::numToString(phase->getPhaseIndex()));
    if(!phaseGroup.valid())
    {
      progressMessage(headerValueMessage(valueText(phase->getPhaseIndex()), Ebsd::Ctf::NumPhases), 100);
      return -1;
    }
    const hid_t group = phaseGroup.get();
    auto writePhaseValue = [&](const std::string& name, const auto& value) {
      return writeHeaderValue(group, name, value);
    };
    if(!writeListValue(group, Ebsd::Ctf::LatticeDimensions, phase->getLatticeDimensions()) ||
       !writeListValue(group, Ebsd::Ctf::LatticeAngles, phase->getLatticeAngles()))
    {
      return -1;
    }
    if(!writePhaseValue(Ebsd::Ctf::PhaseName, phase->getPhaseName()) ||
       !writePhaseValue(Ebsd::Ctf::LaueGroup, static_cast<int>(phase->getLaueGroup())))
    {
      return -1;
    }
    // The attribute is attached to the LaueGroup dataset, so that dataset has to be written first.
    if(Orvex::H5Lite::writeStringAttribute(group, Ebsd::Ctf::LaueGroup, "Name",
                                           laueNames.getString(phase->getLaueGroup())) < 0)
    {
      progressMessage("H5CtfImporter Error: Could not write Ctf Attribute 'Name' to Dataset '" + Ebsd::Ctf::LaueGroup +
                          "'\n",
                      100);
      return -1;
    }
    if(!writePhaseValue(Ebsd::Ctf::SpaceGroup, phase->getSpaceGroup()) ||
       !writePhaseValue(Ebsd::Ctf::Internal1, phase->getInternal1()) ||
       !writePhaseValue(Ebsd::Ctf::Internal2, phase->getInternal2()) ||
       !writePhaseValue(Ebsd::Ctf::Comment, phase->getComment()))
    {
      return -1;
    }
    // Closed by hand because the destructor could not hand back a status. With no phases the loop
    // is skipped and the result is 0.
    status = phaseGroup.close();
  }
  return status;
}
