#include "ebsd/EbsdLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h> // the line-break count of readLines
#endif

#include <fcntl.h>     // open, fcntl
#include <sys/stat.h>  // fstat: regular-file check and size
#include <unistd.h>    // read, close

EbsdLineReader::EbsdLineReader(size_t bufferSize)
: m_Capacity(std::max(bufferSize, 4 * LineBufferSize))
{
}

EbsdLineReader::~EbsdLineReader()
{
  close();
}

bool EbsdLineReader::open(const std::string& fileName)
{
  close();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // before the regular-file check below could refuse it. On a regular file
  // the flag changes nothing, and it is cleared once the file is accepted.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if(fd < 0)
  {
    return false;
  }
  struct stat st = {};
  if(::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if(flags >= 0)
  {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  m_Fd = fd;
  m_FileSize = static_cast<uint64_t>(st.st_size);
  m_CrLineEnds = false;
  {
    // Line ends in '\r' alone: no '\n' in the first bytes, but a '\r'.
    char head[65536];
    const size_t n = readAt(0, head, sizeof(head));
    m_CrLineEnds = n > 0 && std::memchr(head, '\n', n) == nullptr && std::memchr(head, '\r', n) != nullptr;
  }
  // Room for the whole file and one more line (a file may grow while it is
  // read), within the capacity; a buffer already large enough is kept.
  const uint64_t wanted = std::max<uint64_t>(m_FileSize + LineBufferSize, 4 * LineBufferSize);
  const size_t size = wanted < m_Capacity ? static_cast<size_t>(wanted) : m_Capacity;
  if(m_BufferSize < size)
  {
    m_Buffer.reset(new char[size]);
    m_BufferSize = size;
  }
  m_Pos = 0;
  m_End = 0;
  m_Eof = false;
  m_SkipRest = false;
  m_LineNumber = 0;
  m_ReadOffset = 0;
  return true;
}

void EbsdLineReader::close()
{
  if(m_Fd >= 0)
  {
    ::close(m_Fd);
  }
  m_Fd = -1;
  m_FileSize = 0;
  m_Pos = 0;
  m_End = 0;
  m_Eof = true;
  m_SkipRest = false;
}

void EbsdLineReader::refill()
{
  if(m_Pos > 0)
  {
    std::memmove(m_Buffer.get(), m_Buffer.get() + m_Pos, m_End - m_Pos);
    m_End -= m_Pos;
    m_Pos = 0;
  }
  if(!m_Eof && m_End < m_BufferSize)
  {
    m_End += readSome(m_Buffer.get() + m_End, m_BufferSize - m_End);
  }
}

size_t EbsdLineReader::readSome(char* dst, size_t size)
{
  for(;;)
  {
    const ssize_t n = ::read(m_Fd, dst, size);
    if(n < 0 && errno == EINTR)
    {
      continue;
    }
    if(n <= 0)
    {
      m_Eof = true;
      return 0;
    }
    m_ReadOffset += static_cast<uint64_t>(n);
    if(m_CrLineEnds)
    {
      crToLineFeed(dst, static_cast<size_t>(n));
    }
    return static_cast<size_t>(n);
  }
}

void EbsdLineReader::skipRestOfLine()
{
  m_SkipRest = false;
  for(;;)
  {
    const char* base = m_Buffer.get() + m_Pos;
    const void* nl = std::memchr(base, '\n', m_End - m_Pos);
    if(nl != nullptr)
    {
      m_Pos += static_cast<size_t>(static_cast<const char*>(nl) - base) + 1;
      return;
    }
    m_Pos = m_End;
    if(m_Eof)
    {
      return;
    }
    refill();
  }
}

bool EbsdLineReader::seek(uint64_t offset, size_t linesBefore)
{
  if(m_Fd < 0)
  {
    return false;
  }
  m_Pos = 0;
  m_End = 0;
  m_SkipRest = false;
  m_LineNumber = linesBefore;
  if(offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
     ::lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) < 0)
  {
    m_Eof = true;
    return false;
  }
  m_Eof = false;
  m_ReadOffset = offset;
  return true;
}

size_t EbsdLineReader::skipLines(size_t count)
{
  size_t skipped = 0;
  if(m_Fd < 0)
  {
    return 0;
  }
  if(m_SkipRest)
  {
    skipRestOfLine();
  }
  while(skipped < count)
  {
    if(m_Pos == m_End)
    {
      if(m_Eof)
      {
        break;
      }
      refill();
      continue;
    }
    const char* base = m_Buffer.get() + m_Pos;
    const void* nl = std::memchr(base, '\n', m_End - m_Pos);
    if(nl != nullptr)
    {
      m_Pos += static_cast<size_t>(static_cast<const char*>(nl) - base) + 1;
      ++skipped;
      ++m_LineNumber;
      continue;
    }
    // No line break in what is held: the rest of the buffer belongs to the
    // current line, which is a line even when the file ends in it.
    m_Pos = m_End;
    refill();
    if(m_Pos == m_End && m_Eof)
    {
      ++skipped;
      ++m_LineNumber;
      break;
    }
    m_SkipRest = true;
    skipRestOfLine();
    ++skipped;
    ++m_LineNumber;
  }
  return skipped;
}

size_t EbsdLineReader::readAt(uint64_t offset, char* dst, size_t size) const
{
  size_t got = 0;
  while(m_Fd >= 0 && got < size && offset + got <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
  {
    const ssize_t n = ::pread(m_Fd, dst + got, size - got, static_cast<off_t>(offset + got));
    if(n < 0 && errno == EINTR)
    {
      continue;
    }
    if(n <= 0)
    {
      break;
    }
    got += static_cast<size_t>(n);
  }
  if(m_CrLineEnds)
  {
    crToLineFeed(dst, got);
  }
  return got;
}

void EbsdLineReader::crToLineFeed(char* text, size_t size)
{
  for(char* p = static_cast<char*>(std::memchr(text, '\r', size)); p != nullptr;
      p = static_cast<char*>(std::memchr(p + 1, '\r', static_cast<size_t>(text + size - p - 1))))
  {
    *p = '\n';
  }
}

bool EbsdLineReader::nextLine(const char*& text, size_t& length)
{
  if(m_Fd < 0)
  {
    return false;
  }
  if(m_SkipRest)
  {
    skipRestOfLine();
  }
  for(;;)
  {
    const size_t avail = m_End - m_Pos;
    const char* base = m_Buffer.get() + m_Pos;
    const void* nl = std::memchr(base, '\n', std::min(avail, MaxLineLength + 1));
    if(nl != nullptr)
    {
      length = static_cast<size_t>(static_cast<const char*>(nl) - base);
      text = base;
      m_Pos += length + 1;
      ++m_LineNumber;
      return true;
    }
    if(avail > MaxLineLength)
    {
      // Longer than a line may be: keep the first MaxLineLength characters
      // and drop the rest of this line before the next one is taken.
      text = base;
      length = MaxLineLength;
      m_Pos += MaxLineLength;
      m_SkipRest = true;
      ++m_LineNumber;
      return true;
    }
    if(m_Eof)
    {
      if(avail == 0)
      {
        return false;
      }
      text = base;
      length = avail;
      m_Pos = m_End;
      ++m_LineNumber;
      return true;
    }
    refill();
  }
}

namespace
{
// The line breaks in [p, p + n), up to maxLines of them; after is set to the
// position just past the last one counted (0 when there is none).
size_t countLineBreaks(const char* p, size_t n, size_t maxLines, size_t& after)
{
  size_t count = 0;
  size_t i = 0;
  after = 0;
#if defined(__SSE2__)
  // Blocks of up to 255 x 16 bytes are counted with byte-wise sums while
  // they cannot reach maxLines; the block that can is looked at line break
  // by line break below.
  const __m128i lineBreak = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  bool exact = false;
  while(n - i >= 16)
  {
    const size_t blockEnd = i + std::min<size_t>((n - i) / 16, 255) * 16;
    __m128i sums = zero;
    for(size_t j = i; j < blockEnd; j += 16)
    {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, lineBreak)); // a match is -1
    }
    const __m128i total = _mm_sad_epu8(sums, zero);
    const size_t inBlock = static_cast<size_t>(_mm_cvtsi128_si32(total)) +
                           static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
    if(count + inBlock >= maxLines)
    {
      exact = true;
      break;
    }
    count += inBlock;
    i = blockEnd;
  }
  if(exact)
  {
    for(; i + 16 <= n; i += 16)
    {
      unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lineBreak)));
      while(mask != 0)
      {
        after = i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
        mask &= mask - 1;
        if(++count == maxLines)
        {
          return count;
        }
      }
    }
  }
#endif
  for(; i < n && count < maxLines; ++i)
  {
    if(p[i] == '\n')
    {
      ++count;
      after = i + 1;
    }
  }
  if(count > 0 && count < maxLines)
  {
    // Every line break of [p, p + n) is counted; the blocks counted in bulk
    // do not say where the last one is.
    const void* last = ::memrchr(p, '\n', n);
    after = static_cast<size_t>(static_cast<const char*>(last) - p) + 1;
  }
  return count;
}
} // namespace

uint64_t EbsdLineReader::countBreaksIn(uint64_t from, uint64_t to, uint64_t most, uint64_t& after, uint64_t every,
                                       std::vector<uint64_t>* marks) const
{
  constexpr size_t Chunk = size_t(1) << 18;
  std::unique_ptr<char[]> buffer(new char[Chunk]);
  const uint64_t step = marks != nullptr && every > 0 ? every : UINT64_MAX;
  uint64_t count = 0;
  after = from;
  uint64_t at = from;
  while(at < to && count < most)
  {
    const size_t got = readAt(at, buffer.get(), static_cast<size_t>(std::min<uint64_t>(Chunk, to - at)));
    if(got == 0)
    {
      break;
    }
    size_t used = 0; // bytes of the buffer counted
    while(used < got && count < most)
    {
      // Up to the next mark or the most, whichever comes first.
      const uint64_t toMark = step - count % step;
      const size_t want = static_cast<size_t>(std::min<uint64_t>({toMark, most - count, uint64_t(SIZE_MAX)}));
      size_t end = 0;
      const size_t n = countLineBreaks(buffer.get() + used, got - used, want, end);
      if(n == 0)
      {
        break;
      }
      count += n;
      used += end;
      after = at + used;
      if(n == toMark && marks != nullptr)
      {
        marks->push_back(after);
      }
    }
    at += got;
  }
  return count;
}

size_t EbsdLineReader::cutRun(const char* base, size_t window, size_t maxLines, size_t& lines)
{
  size_t after = 0;
  lines = countLineBreaks(base, window, maxLines, after);
  if(lines > 0)
  {
    return after;
  }
  lines = 1;
  if(window > MaxLineLength)
  {
    // No line break within a line's reach: the line is cut, as by nextLine,
    // and its rest is skipped before the next one.
    m_SkipRest = true;
    return MaxLineLength;
  }
  return window; // the final line, without a line break
}

bool EbsdLineReader::readLines(char* dst, size_t capacity, size_t maxLines, size_t& length, size_t& lines)
{
  if(m_Fd < 0 || maxLines == 0)
  {
    return false;
  }
  if(m_SkipRest)
  {
    skipRestOfLine();
  }
  capacity = std::min(std::max(capacity, LineBufferSize), m_BufferSize);
  size_t have = m_End - m_Pos;
  if(have == 0 && m_Eof)
  {
    return false;
  }
  if(have >= capacity || m_Eof)
  {
    // Enough in the buffer (or all there is): a run from it.
    length = cutRun(m_Buffer.get() + m_Pos, std::min(have, capacity), maxLines, lines);
    std::memcpy(dst, m_Buffer.get() + m_Pos, length);
    m_Pos += length;
    m_LineNumber += lines;
    return true;
  }
  // What the buffer holds, then the file straight into dst; the bytes after
  // the last whole line go back into the buffer for the next call.
  std::memcpy(dst, m_Buffer.get() + m_Pos, have);
  m_Pos = 0;
  m_End = 0;
  while(have < capacity && !m_Eof)
  {
    have += readSome(dst + have, capacity - have);
  }
  if(have == 0)
  {
    return false;
  }
  length = cutRun(dst, have, maxLines, lines);
  m_End = have - length;
  std::memcpy(m_Buffer.get(), dst + length, m_End);
  m_LineNumber += lines;
  return true;
}

const char* EbsdLineReader::cutLine(const char* begin, const char* end, size_t& length)
{
  const void* nl = std::memchr(begin, '\n', static_cast<size_t>(end - begin));
  const char* lineEnd = nl == nullptr ? end : static_cast<const char*>(nl);
  length = std::min(static_cast<size_t>(lineEnd - begin), MaxLineLength);
  return nl == nullptr ? end : lineEnd + 1;
}

bool EbsdLineReader::readLine(char* buffer, size_t size, size_t& length)
{
  const char* text = nullptr;
  length = 0;
  if(size == 0)
  {
    return false;
  }
  if(!nextLine(text, length))
  {
    buffer[0] = '\0';
    return false;
  }
  length = std::min(length, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return true;
}
