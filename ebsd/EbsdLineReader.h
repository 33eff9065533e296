#pragma once
// Line-by-line reading of a scan text file through one large buffer. The
// readers of both formats take their lines from here, so that what a line is
// and where the file ends are defined in one place:
//
// - a line ends at '\n', which is not part of it; a '\r' before it stays in
//   the line (each format decides what to do with it);
// - a line holds at most MaxLineLength (1023) characters, the most a
//   1024-byte line buffer takes with its terminator; the excess of a longer
//   line is discarded up to its line break, so the lines after it are not
//   shifted;
// - the file ends when no character is left: a final line without a line
//   break is still a line, and a line break at the very end does not start
//   another (empty) line.
//
// A file whose lines end in '\r' alone (old Mac line ends: no '\n' in its
// first 64 KiB, but a '\r') is read as if each '\r' were a '\n': every byte
// taken from it is converted as it is read, so that lines, offsets and the
// readers' parsing are those of the same file with '\n' line ends. Other
// files are read as they are.
//
// Only regular files are opened (the readers bound header counts by the file
// size). A read error is treated like the end of the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EbsdLineReader
{
public:
  static constexpr size_t MaxLineLength = 1023;
  static constexpr size_t LineBufferSize = MaxLineLength + 1;
  static constexpr size_t DefaultBufferSize = size_t(1) << 20;

  // bufferSize is the most the reader holds at once (at least four line
  // buffers); a smaller file gets a buffer of its own size and one line.
  // The buffer is allocated when a file is opened and not cleared: only
  // the bytes read from the file are ever looked at.
  explicit EbsdLineReader(size_t bufferSize = DefaultBufferSize);
  ~EbsdLineReader();

  EbsdLineReader(const EbsdLineReader&) = delete;
  EbsdLineReader& operator=(const EbsdLineReader&) = delete;

  // Opens a regular file for reading; false if it cannot be opened.
  bool open(const std::string& fileName);
  void close();
  bool isOpen() const { return m_Fd >= 0; }

  // Size of the open file in bytes.
  uint64_t getFileSize() const { return m_FileSize; }
  // Whether the file's lines end in '\r' alone (read as '\n').
  bool hasCrLineEnds() const { return m_CrLineEnds; }

  // Number of lines returned so far, which is the 1-based line number of the
  // last line returned.
  size_t getLineNumber() const { return m_LineNumber; }

  // The next line, without its '\n': text points into the reader's buffer and
  // stays valid until the next call. Returns false at the end of the file.
  bool nextLine(const char*& text, size_t& length);

  // The next whole lines copied into dst (capacity bytes, taken as at least
  // LineBufferSize), for a caller that splits them itself (the threaded data
  // loop): length is the number of bytes copied and lines (at least 1, at
  // most maxLines) the number of lines in them. cutLine splits them into
  // exactly the lines that nextLine would return, and the line number
  // advances by lines. Every line copied ends in '\n' except the last one
  // when that is the file's final line without a line break, or a line that
  // reached MaxLineLength without one (it is then cut after MaxLineLength
  // characters and the rest of it is skipped before the next line). Once the
  // buffer is used up the file is read straight into dst. Returns false at
  // the end of the file.
  bool readLines(char* dst, size_t capacity, size_t maxLines, size_t& length, size_t& lines);

  // The first line of [begin, end), lines copied by readLines: its length (at most
  // MaxLineLength, without the '\n') and the start of the next line (end
  // after the last one).
  static const char* cutLine(const char* begin, const char* end, size_t& length);

  // The file offset of the next byte the reader takes (the start of the next
  // line, between lines).
  uint64_t getOffset() const { return m_ReadOffset - (m_End - m_Pos); }

  // Goes on reading at offset (which should be the start of a line), as if
  // linesBefore lines had been returned so far. False when the file cannot
  // be positioned there (the reader is then at the end of the file).
  bool seek(uint64_t offset, size_t linesBefore);

  // Skips up to count lines (each as nextLine would return it); returns the
  // number skipped, fewer at the end of the file.
  size_t skipLines(size_t count);

  // Up to size bytes of the file from offset into dst, without moving the
  // reader; the number of bytes copied (fewer at the end of the file).
  size_t readAt(uint64_t offset, char* dst, size_t size) const;
  // Turns every '\r' of text into '\n' (a file with '\r' line ends).
  static void crToLineFeed(char* text, size_t size);

  // The line breaks in bytes [from, to) of the file, counted without moving
  // the reader, at most `most` of them: what ends a line here is what ends
  // one for nextLine, so the line that starts after the n-th break from the
  // data start is data line n. after is the offset just past the last break
  // counted (from when there is none). With every > 0 and marks given, the
  // offset just past each every-th break counted is appended to marks.
  uint64_t countBreaksIn(uint64_t from, uint64_t to, uint64_t most, uint64_t& after, uint64_t every = 0,
                         std::vector<uint64_t>* marks = nullptr) const;

  // The next line copied into buffer (size bytes, at least 1) and
  // NUL-terminated; a line longer than size - 1 characters is cut there.
  // Returns false at the end of the file (buffer then holds "").
  bool readLine(char* buffer, size_t size, size_t& length);

private:
  void refill();
  // One read of up to size bytes into dst (interrupted reads are retried);
  // 0 at the end of the file or on an error, which also sets m_Eof.
  size_t readSome(char* dst, size_t size);
  void skipRestOfLine();
  // The end of the whole lines at the start of [base, base + window), at
  // most maxLines of them, counted into lines; atEnd when no byte follows
  // the window. A window without a line break holds one line: cut after
  // MaxLineLength characters (the rest of it skipped next) when it is
  // longer, otherwise the final line of the file.
  size_t cutRun(const char* base, size_t window, size_t maxLines, size_t& lines);

  int m_Fd = -1;
  uint64_t m_FileSize = 0;
  size_t m_Capacity = 0;
  std::unique_ptr<char[]> m_Buffer;
  size_t m_BufferSize = 0;
  size_t m_Pos = 0;
  size_t m_End = 0;
  bool m_Eof = true;
  bool m_SkipRest = false;
  // The file's lines end in '\r' alone; bytes read are converted.
  bool m_CrLineEnds = false;
  size_t m_LineNumber = 0;
  uint64_t m_ReadOffset = 0; // file offset of the next byte read() gives
};
