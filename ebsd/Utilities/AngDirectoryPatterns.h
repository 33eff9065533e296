#pragma once
// Names of a numbered series of .ang files: prefix, slice number padded with
// '0' to a minimum width, suffix and extension.

#include <iosfwd>
#include <memory>
#include <string>

class AngDirectoryPatterns
{
public:
  using Pointer = std::shared_ptr<AngDirectoryPatterns>;

  // A pattern with extension "ang" and an empty suffix.
  static Pointer New(const std::string& parentDirectory, const std::string& prefix, int width);

  virtual const char* getNameOfClass() const;
  static int IsTypeOf(const char* type);
  virtual int IsA(const char* type);
  virtual ~AngDirectoryPatterns();

  void setParentDirectory(const std::string& value) { m_ParentDirectory = value; }
  void setPrefix(const std::string& value) { m_Prefix = value; }
  std::string getPrefix() const { return m_Prefix; }
  std::string getSuffix() const { return m_Suffix; }
  void setExtension(const std::string& value) { m_Extension = value; }
  std::string getExtension() const { return m_Extension; }
  void setMaxSlice(int value) { m_MaxSlice = value; }
  int getMaxSlice() const { return m_MaxSlice; }

  // prefix + slice (zero padded to the width) + suffix + "." + extension.
  std::string generateAngFileName(int slice) const;
  // parent directory + "/" + generateAngFileName(slice).
  std::string generateFullPathAngFileName(int slice) const;
  void print(std::ostream& out) const;

protected:
  AngDirectoryPatterns() = default;

private:
  std::string m_ParentDirectory;
  std::string m_Prefix;
  std::string m_Suffix;
  std::string m_Extension;
  int m_MaxSlice = 0;
};
