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
// Only regular files are opened (the readers bound header counts by the file
// size). A read error is treated like the end of the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

  // Number of lines returned so far, which is the 1-based line number of the
  // last line returned.
  size_t getLineNumber() const { return m_LineNumber; }

  // The next line, without its '\n': text points into the reader's buffer and
  // stays valid until the next call. Returns false at the end of the file.
  bool nextLine(const char*& text, size_t& length);

  // The next run of whole lines, for a caller that splits them itself (the
  // threaded data loop): text points into the reader's buffer and stays
  // valid until the next call; lines (at least 1, at most maxLines) is the
  // number of lines in the run, which is at most maxBytes long (taken as at
  // least LineBufferSize). cutLine splits a run into exactly the lines that
  // nextLine would return, and the line number advances by lines. Every line
  // of a run ends in '\n' except its last one when that is the file's final
  // line without a line break, or a line that reached MaxLineLength without
  // one (the run then ends after MaxLineLength characters and the rest of
  // that line is skipped before the next line). Returns false at the end of
  // the file.
  bool nextLines(size_t maxLines, size_t maxBytes, const char*& text, size_t& length, size_t& lines);

  // The first line of [begin, end), a run of nextLines: its length (at most
  // MaxLineLength, without the '\n') and the start of the next line (end
  // after the last one).
  static const char* cutLine(const char* begin, const char* end, size_t& length);

  // The next line copied into buffer (size bytes, at least 1) and
  // NUL-terminated; a line longer than size - 1 characters is cut there.
  // Returns false at the end of the file (buffer then holds "").
  bool readLine(char* buffer, size_t size, size_t& length);

private:
  void refill();
  void skipRestOfLine();

  int m_Fd = -1;
  uint64_t m_FileSize = 0;
  size_t m_Capacity = 0;
  std::unique_ptr<char[]> m_Buffer;
  size_t m_BufferSize = 0;
  size_t m_Pos = 0;
  size_t m_End = 0;
  bool m_Eof = true;
  bool m_SkipRest = false;
  size_t m_LineNumber = 0;
};
