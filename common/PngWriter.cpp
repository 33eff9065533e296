/*
 * Writes 8-bit RGB pixels to a PNG through libpng so that the target path changes only after a
 * complete file exists. WriteRgb has CheckTarget vet the path, checks its arguments, lets
 * WriteRows encode into a temporary file beside the target, then renames that over the target. A
 * libpng error travels from OnError by a long jump back into WriteRows, with its text in the
 * ErrorState that WriteRgb owns. Failures come back as false plus a text in error.
 */
#include "common/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h> // the target's kind and identity
#include <unistd.h>   // getpid

namespace
{
// libpng's errors and warnings: the first error message is kept, then the
// write is abandoned through the jump buffer that libpng keeps.
struct ErrorState
{
  char message[256];
};

void OnError(png_structp png, png_const_charp message)
{
  // The pointer is the &state that WriteRows gave to png_create_write_struct. An empty message
  // means no error so far, so WriteRgb must clear the first byte before the write.
  ErrorState* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state && state->message[0] == '\0')
  {
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "libpng error");
  }
  // libpng requires that its error handler does not return; the jump makes setjmp in WriteRows
  // yield 1.
  png_longjmp(png, 1);
}

// Warnings are dropped: they neither fill the ErrorState nor stop the write.
void OnWarning(png_structp, png_const_charp)
{
}

// Everything libpng touches between setjmp and the end of the write lives
// here, so that a jump back destroys no C++ object half-way.
bool WriteRows(std::FILE* file, const unsigned char* rgb, int width, int height, int compression, ErrorState& state)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (!png)
  {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info)
  {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  // The first pass yields 0 and goes on; a jump from OnError lands here with 1. png and info are
  // not assigned after this point, so their values still hold for the cleanup.
  if (setjmp(png_jmpbuf(png)))
  {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, compression);
  // Maps change from point to point: the "sub" filter alone compresses them
  // well at a fraction of the cost of trying every filter.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
    PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // Rows are packed without padding: at width 100 a row is 300 bytes and row 2 starts at byte 600.
  // The product is taken in size_t so that it cannot overflow int.
  const size_t stride = static_cast<size_t>(width) * 3;
  for (int row = 0; row < height; ++row)
  {
    png_write_row(png, const_cast<png_bytep>(rgb + stride * static_cast<size_t>(row)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
} // namespace

//------------------------------------------------------------------------------
bool PngWriter::CheckTarget(
  const std::string& path, const std::string& source, std::string& error, const std::string& what)
{
  error.clear();
  struct stat target;
  if (::stat(path.c_str(), &target) != 0)
  {
    // A new file (or one whose folder is missing, which the write reports).
    return true;
  }
  if (!S_ISREG(target.st_mode))
  {
    const char* kind = S_ISDIR(target.st_mode) ? "a folder"
      : S_ISFIFO(target.st_mode)              ? "a FIFO"
      : S_ISCHR(target.st_mode)               ? "a character device"
      : S_ISBLK(target.st_mode)               ? "a block device"
      : S_ISSOCK(target.st_mode)              ? "a socket"
                                              : "not a regular file";
    error = "cannot write " + path + ": it exists and is " + kind + ", which " + what + " does not replace";
    return false;
  }
  struct stat input;
  // Device and inode together identify a file, so another spelling of the path or a link to the
  // input is recognised too. An empty source, or one that stat cannot find, skips the comparison.
  if (!source.empty() && ::stat(source.c_str(), &input) == 0 && input.st_dev == target.st_dev &&
    input.st_ino == target.st_ino)
  {
    error = "cannot write " + path + ": it is the input file " + source + ", which " + what + " does not replace";
    return false;
  }
  return true;
}

//------------------------------------------------------------------------------
bool PngWriter::WriteRgb(const std::string& path, const unsigned char* rgb, int width, int height,
  std::string& error, int compression, const std::string& source)
{
  if (!CheckTarget(path, source, error))
  {
    return false;
  }
  if (width < 1 || height < 1 || width > MaxDimension || height > MaxDimension)
  {
    error = "cannot write " + path + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
      " pixels (each side must be 1 to " + std::to_string(MaxDimension) + ")";
    return false;
  }
  if (!rgb)
  {
    error = "cannot write " + path + ": no pixels given";
    return false;
  }
  // Unlike a bad size, a level outside 0 to 9 is no error: -1 or 12 becomes the default.
  if (compression < 0 || compression > 9)
  {
    compression = DefaultCompression;
  }

  // The same folder keeps the rename within one file system; the process id keeps the names of
  // different processes apart.
  const std::string temporary = path + ".partial-" + std::to_string(static_cast<long>(getpid()));
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file)
  {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  ErrorState state;
  state.message[0] = '\0';
  bool written = WriteRows(file, rgb, width, height, compression, state);
  std::string cause = state.message;
  // Buffered bytes may fail only when flushed, for example on a full disk, so this comes before
  // the rename.
  if (written && std::fflush(file) != 0)
  {
    written = false;
    cause = std::strerror(errno);
  }
  if (std::ferror(file) && written)
  {
    written = false;
    cause = "write error";
  }
  // fclose stands first in the condition so that the file is closed even after a failure, while an
  // earlier cause is kept.
  if (std::fclose(file) != 0 && written)
  {
    written = false;
    cause = std::strerror(errno);
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0)
  {
    written = false;
    cause = std::strerror(errno);
  }
  if (!written)
  {
    std::remove(temporary.c_str());
    error = "cannot write " + path + ": " + (cause.empty() ? std::string("write error") : cause);
    return false;
  }
  return true;
}
