#pragma once
// What every scan-file reader has in common: the file name, the header
// bookkeeping (a map from header key to typed entry, the original header
// text), the orientation options and the number of points, plus the
// operations that each concrete reader implements.
//
// Calling order: construct; setFileName; optionally setRotateSlice,
// setReorderArray, setAlignEulers (and setUserZDir for slices of a volume);
// then readHeaderOnly() (header values through the typed getters) or
// readFile() (header, phases and reoriented data columns). A reader may be
// read again; each readFile replaces the data arrays.
//
// Data columns are plain contiguous heap arrays owned by the reader. They are
// allocated with allocateArray and freed with deallocateArrayData; a column
// setter given a different pointer frees the held array first and owns the
// new one, which must come from allocateArray. Callers that keep data either
// copy it out before the reader goes away, or take a column over with the
// concrete reader's releasePointerByName and free it later with
// freeReleasedArray.
//
// Results: 0 or positive on success, negative codes on failure; messages go
// to the reader's message sink (setMessageSink; by default plain lines on
// standard output, see common/MessageSink.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/MessageSink.h"
#include "ebsd/EbsdColumnMemory.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdHeaderEntry.h"
#include "ebsd/EbsdLineReader.h"

class EbsdReader : public Orvex::MessageReporter
{
public:
  using HeaderMap = std::map<std::string, EbsdHeaderEntry::Pointer>;

  // Parses one data line as point index; returns -1, or a value >= 0 that is
  // handed to the LineReporter of that line. May run on several threads at
  // once for different points, so it must write nothing but that point.
  using LineParser = std::function<int(const char* text, size_t length, size_t index)>;
  // Reports on one line (standard output); always called on the reading
  // thread, in file order.
  using LineReporter = std::function<void(size_t index, size_t lineNumber, int detail)>;


  virtual const char* getNameOfClass() const { return "EbsdReader"; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("EbsdReader", name) == 0 ? 1 : 0; }

  virtual ~EbsdReader() = default;

  // Number of points along x (columns) and y (rows).
  virtual int getXDimension() = 0;
  virtual void setXDimension(int xdim) = 0;
  virtual int getYDimension() = 0;
  virtual void setYDimension(int ydim) = 0;

  // The data array of a column, or null for an unknown name.
  virtual void* getPointerByName(const std::string& fieldName) = 0;
  // The element type of a column; UnknownNumType for an unknown name.
  virtual Ebsd::NumType getPointerType(const std::string& fieldName) = 0;

  // Reads header and data, then reorients; >= 0 on success.
  virtual int readFile() = 0;
  // Reads only the header; >= 0 on success.
  virtual int readHeaderOnly() = 0;

  // Allocates and zeroes every data array for count points and records count
  // as the number of elements.
  virtual void initPointers(size_t count) = 0;
  // Frees every data array and sets its pointer to null.
  virtual void deletePointers() = 0;
  // Reorders the data arrays according to the orientation options.
  virtual void transformData() = 0;

  void setUserZDir(Ebsd::RefFrameZDir zdir) { m_UserZDir = zdir; }
  void setRotateSlice(bool value) { m_RotateSlice = value; }
  bool getRotateSlice() const { return m_RotateSlice; }
  void setReorderArray(bool value) { m_ReorderArray = value; }
  bool getReorderArray() const { return m_ReorderArray; }
  void setAlignEulers(bool value) { m_AlignEulers = value; }
  bool getAlignEulers() const { return m_AlignEulers; }

  void setFileName(const std::string& fileName) { m_FileName = fileName; }
  std::string getFileName() const { return m_FileName; }
  void setNumFields(int n) { m_NumFields = n; }
  int getNumFields() const { return m_NumFields; }
  void setOriginalHeader(const std::string& header) { m_OriginalHeader = header; }
  std::string getOriginalHeader() const { return m_OriginalHeader; }
  void appendOriginalHeader(const std::string& text) { m_OriginalHeader.append(text); }
  void setHeaderIsComplete(bool value) { m_HeaderIsComplete = value; }
  bool getHeaderIsComplete() const { return m_HeaderIsComplete; }
  void setNumberOfElements(size_t n) { m_NumberOfElements = n; }
  size_t getNumberOfElements() const { return m_NumberOfElements; }
  // The number of points the last readFile took from the file: the number
  // of elements, or fewer when the file ended early (the premature-end
  // report; the points after them are zero). 0 before a read, after a
  // failed one and after deletePointers.
  size_t getNumberOfPointsRead() const { return m_NumberOfPointsRead; }

  // Number of threads that parse the data lines of readFile. 1 (the
  // default) parses on the calling thread; 0 or less uses every CPU this
  // process may run on. The results do not depend on it.
  void setNumThreads(int n) { m_NumThreads = n; }
  int getNumThreads() const { return m_NumThreads; }

  // Restricts readFile to rowCount rows of the scan from row firstRow, rows
  // as readFile gives them (after the reorientation): the columns then hold
  // just those rows, firstRow's first, and every value is the one a read of
  // the whole scan gives at the same place, the X and Y Position columns
  // included (which stay in file order: they come from the same rows of the
  // file, not from the rows the other columns are turned from). A range
  // beyond the scan is cut to it. Only the data lines of those rows are
  // parsed; they are found as a whole read finds them, by their place in
  // the file (data line n after the n-th line break of the data), which the
  // reader counts (alone; ranks sharing their work, setRankExchange, check
  // each other's places instead). The
  // messages of a premature end name the counts a whole read names.
  // AngReader takes ranges of square grids and of hexagonal ones read as
  // their square image (setHexGridAsSquare), whose rows are the file's; a
  // hexagonal grid read as the file holds it is read whole. rowCount 0 (the
  // default) reads every row.
  void setRowRange(size_t firstRow, size_t rowCount)
  {
    m_RangeFirstRow = firstRow;
    m_RangeRows = rowCount;
  }
  // After readFile: the first row of the scan the columns hold and their
  // number of rows (0 and the scan's rows for a whole read).
  size_t getFirstRowHeld() const { return m_HeldFirstRow; }
  size_t getNumberOfRowsHeld() const { return m_HeldRows; }
  // After readFile: sets flags[n] to 0 for every point n of the columns
  // (flags holds the number of elements) that the file did not supply: the
  // points from the end of a file that ended early, and, on the square image
  // of a hexagonal grid, the image points no point of their row is near
  // (beyond a row's end by more than half a step). Which points those are
  // follows the reorientation and the rows held. The flags of the other
  // points stay as they are. A reader that does not record what it supplied
  // clears nothing.
  void clearUnsuppliedPoints(unsigned char* flags) const;

  // The data lines the last readFile parsed (each pass over a line counted:
  // a row range with its positions taken from other rows parses those too,
  // unless other ranks parsed them, setRankExchange; a rank whose guess of
  // where its rows start was wrong parses them twice).
  size_t getNumberOfLinesParsed() const { return m_LinesParsed; }

  // Readers of several processes that read row ranges of the same file at
  // the same time (the ranks of an MPI job, each with a reader of its own)
  // can share work: allGather takes this rank's numbers and returns every
  // rank's, in rank order, once every rank has called it (an MPI
  // all-gather). Each rank then parses its rows from where it guesses they
  // start (from the positions of the lines), and the ranks check each
  // other's guesses in one chain from the data start, so that none counts
  // line breaks (a rank whose guess is not confirmed reads its rows again,
  // counting from a confirmed place); a rank whose values are turned from
  // other rows takes the X and Y Position of its own rows from the ranks
  // that parsed those rows instead of parsing them again. The values read
  // are the same as without. With an exchange set, every readFile calls allGather exactly
  // ExchangesPerRead times, whatever it reads or fails to read (calls with
  // nothing to share carry no numbers), so ranks whose reads differ never
  // wait for each other; every rank must call readFile the same number of
  // times. rank must be below ranks; an empty allGather (the default) reads
  // alone.
  using AllGather = std::function<std::vector<std::vector<uint64_t>>(const std::vector<uint64_t>& mine)>;
  static constexpr int ExchangesPerRead = 1;
  void setRankExchange(size_t rank, size_t ranks, AllGather allGather);

  // Called during readFile's data loop with the fraction (0 to 1) of the
  // expected points parsed so far: about every 2 % of a large scan, on the
  // calling thread, and once with 1 at the end. Empty (the default) reports
  // nothing; the values read do not depend on it.
  using ProgressCallback = std::function<void(double fraction)>;
  void setProgressCallback(ProgressCallback callback) { m_Progress = std::move(callback); }

  // Called during readFile of a text scan (AngReader, CtfReader; the readers
  // of stored slices do not call it) with ranges [first, end) of points
  // whose values in the data columns are final, so that a caller can write
  // them out while the rest is still being parsed. Calls come on the calling
  // thread, in file order; the ranges of a successful read cover every point
  // once, the zero-filled points after a premature end included, and a
  // failed read makes no call. When the orientation options change values
  // after the data loop (rotate slice or reorder array; align Euler angles
  // for .ang), the data loop reports nothing and one call with the whole
  // range [0, number of elements) follows the reorientation. The column
  // pointers stay valid until readFile returns. Empty (the default) reports
  // nothing; the values read do not depend on it.
  using PointsReadyCallback = std::function<void(size_t first, size_t end)>;
  void setPointsReadyCallback(PointsReadyCallback callback) { m_PointsReady = std::move(callback); }

  // The header entries by key (for listing a header; the typed getters of the
  // concrete readers are the way to read single values).
  const HeaderMap& getHeaderMap() const { return m_HeaderMap; }
  // The entry under key, or null.
  EbsdHeaderEntry::Pointer getHeaderEntry(const std::string& key) const
  {
    HeaderMap::const_iterator it = m_HeaderMap.find(key);
    return it == m_HeaderMap.end() ? EbsdHeaderEntry::Pointer() : it->second;
  }

  // An uninitialised array of n elements, or null if it cannot be allocated.
  template <typename T>
  static T* allocateArray(size_t n)
  {
    // freeReleasedArray frees the storage without running destructors.
    static_assert(std::is_trivially_destructible<T>::value, "columns hold plain numbers");
    if(n > std::numeric_limits<size_t>::max() / sizeof(T))
    {
      return nullptr;
    }
    return static_cast<T*>(EbsdColumnMemory::allocate(n * sizeof(T)));
  }

  // Frees an array that a reader gave up (releasePointerByName of the
  // concrete readers), or any array from allocateArray; null is ignored. Its
  // signature is that of a C free function, so that a container adopting a
  // released column (a VTK array's free function) can call it.
  static void freeReleasedArray(void* ptr);

  // Frees the array if ptr is not null, then sets ptr to null.
  template <typename T>
  static void deallocateArrayData(T*& ptr)
  {
    if(ptr != nullptr)
    {
      EbsdColumnMemory::release(ptr);
      ptr = nullptr;
    }
  }

  EbsdReader(const EbsdReader&) = delete;
  EbsdReader& operator=(const EbsdReader&) = delete;

protected:
  EbsdReader() = default;

  void setNumberOfPointsRead(size_t n) { m_NumberOfPointsRead = n; }

  // The stacking direction given by setUserZDir, for the volume readers.
  Ebsd::RefFrameZDir getUserZDir() const { return m_UserZDir; }

  // The held array; with release the reader also gives it up, leaving null
  // in its place (the caller frees it with freeReleasedArray).
  template <typename T>
  static void* heldOrReleased(T*& held, bool release)
  {
    return release ? std::exchange(held, nullptr) : held;
  }

  // Stores ptr as the held array, freeing the held one first if it differs.
  template <typename T>
  static void replaceArray(T*& held, T* ptr)
  {
    if(held != nullptr && held != ptr)
    {
      EbsdColumnMemory::release(held);
    }
    held = ptr;
  }

  // The typed-getter pattern: the value of the entry under key if it is an
  // EntryType, otherwise the "was null." line and a default value.
  template <typename EntryType, typename ValueType>
  ValueType getHeaderValue(const std::string& key) const
  {
    HeaderMap::const_iterator it = m_HeaderMap.find(key);
    if(it != m_HeaderMap.end())
    {
      if(EntryType* entry = dynamic_cast<EntryType*>(it->second.get()))
      {
        return entry->getValue();
      }
    }
    reportWarning() << "Value for Key: " << key << " was null.";
    return ValueType();
  }

  template <typename EntryType, typename ValueType>
  void setHeaderValue(const std::string& key, const ValueType& value)
  {
    HeaderMap::const_iterator it = m_HeaderMap.find(key);
    if(it != m_HeaderMap.end())
    {
      if(EntryType* entry = dynamic_cast<EntryType*>(it->second.get()))
      {
        entry->setValue(value);
        return;
      }
    }
    reportWarning() << "Value for Key: " << key << " was null.";
  }

  // Checks a point count taken from a header against the file: every point
  // needs at least one byte (its line break), so a count above the file size
  // cannot be real. Prints a message naming the file and returns false when
  // the count is impossible.
  bool pointCountFitsFile(uint64_t count, uint64_t fileSize) const;

  // The data loop of both formats: takes up to count lines from in and
  // parses them as points firstIndex, firstIndex + 1, ..., on the threads
  // that setNumThreads asks for. With valuesFinal (nothing after the loop
  // changes what it parses) every run of parsed points goes to the
  // points-ready callback as soon as it is done. Returns the number of lines
  // parsed (fewer than count when the file ends).
  size_t readDataLines(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                       const LineReporter& report, bool valuesFinal) const;

  // Hands the points [first, end) to the points-ready callback when one is
  // set and the range is not empty.
  void pointsReady(size_t first, size_t end) const
  {
    if(m_PointsReady && first < end)
    {
      m_PointsReady(first, end);
    }
  }

  // Bytes of text per batch of the threaded data loop (4 MiB by default;
  // tests make it small to cross many batches).
  void setThreadBatchBytes(size_t bytes) { m_ThreadBatchBytes = bytes; }

  // The reorientation shared by both formats, done in place on columns of
  // rows x columns points of 4 bytes each (every column of both formats):
  // the point of file row i, column j moves to y * columns + x, with x = j,
  // y = i; rotate slice turns both (a half turn), then reorder array flips
  // the rows. Each combination is an involution, so swapping pairs needs no
  // index map and no second column. Null columns are skipped. Runs on the
  // threads that setNumThreads asks for; the result does not depend on them.
  void reorientColumns(const std::vector<void*>& columns, size_t rows, size_t cols, bool rotateSlice,
                       bool reorderArray) const;

  // Calls fn(first, last) for ranges that cover [0, count) once, on the
  // threads that setNumThreads asks for (Orvex::parallelFor: on the calling
  // thread alone for one thread or a count below 2 * minRange, fewer threads
  // when the system refuses one); fn must touch nothing but what its range
  // owns.
  void forEachRange(size_t count, size_t minRange, const std::function<void(size_t first, size_t last)>& fn) const;

  // The scan position (X and Y) a data line holds; false when it holds none.
  // Under MPI, a rank guesses where its rows start from the positions of
  // lines near an estimated offset (setRankExchange).
  virtual bool dataLinePosition(const char* text, size_t length, float& x, float& y) const
  {
    (void)text;
    (void)length;
    (void)x;
    (void)y;
    return false;
  }

  // Where the data lines begin (the file offset of the first one) and how
  // many lines come before it; set by the concrete reader's header loop.
  void setDataStart(uint64_t offset, size_t linesBefore)
  {
    m_DataStart = offset;
    m_LinesBeforeData = linesBefore;
  }

  // True when setRowRange asks for fewer rows than a grid of `rows` rows
  // has; heldRows then gives the rows to hold, cut to the grid.
  bool readsRowRange(size_t rows) const;
  void heldRows(size_t rows, size_t& first, size_t& count) const;
  // The rows a read of a grid of `rows` rows holds (setRowRange's, cut to
  // the grid; all of them without a range) and the first of the file rows
  // their values come from: the same rows, or the rows mirrored when rotate
  // slice and reorder array (exactly one of them) turn the scan upside down
  // (transformData then turns the held rows among themselves). The positions
  // come from the held rows' own file rows.
  struct RowsToHold
  {
    size_t first = 0;
    size_t count = 0;
    size_t valueFirst = 0;
  };
  RowsToHold rowsToHold(size_t rows) const;
  void setRowsHeld(size_t first, size_t count)
  {
    m_HeldFirstRow = first;
    m_HeldRows = count;
  }
  void setLinesParsed(size_t n) { m_LinesParsed = n; }
  // What the read took from the file, for clearUnsuppliedPoints: the data
  // lines the file supplied (the count of a whole read, in file order) of a
  // grid of rows rows of cols image points, which the orientation options
  // turn; inFileOrder: the columns hold the file's points in file order, not
  // turned (a hexagonal grid as the file holds it). forgetSuppliedLines:
  // nothing is known (a read that failed).
  void setSuppliedLines(uint64_t lines, size_t rows, size_t cols, bool inFileOrder = false)
  {
    m_Supplied = {true, inFileOrder, lines, rows, cols};
  }
  void forgetSuppliedLines() { m_Supplied = SuppliedLines(); }
  // How many image points of file row `row`, from the row's first, come
  // from the first `lines` data lines; on a square grid of cols points per
  // row, the lines of the row that are among them.
  virtual size_t suppliedColumnsOfRow(size_t row, uint64_t lines, size_t cols) const
  {
    const uint64_t start = static_cast<uint64_t>(row) * cols;
    return lines <= start ? 0 : static_cast<size_t>(std::min<uint64_t>(cols, lines - start));
  }

public:
  // The rows of a scan's data lines, for readRows: a square grid of rows
  // rows of pointsOfRow0 points each, or a hexagonal one whose rows 0, 2, ...
  // hold pointsOfRow0 points at x = x0 + j xStep and rows 1, 3, ...
  // pointsOfRow1 points half a step further; rows are yStep apart.
  struct RowLayout
  {
    size_t rows = 0;
    size_t pointsOfRow0 = 0;
    size_t pointsOfRow1 = 0;
    bool hexagonal = false;
    float xStep = 0.0f;
    float yStep = 0.0f;

    size_t rowLength(size_t row) const { return hexagonal && row % 2 != 0 ? pointsOfRow1 : pointsOfRow0; }
    // The data line of the first point of row `row` (row may be rows).
    uint64_t rowStart(size_t row) const
    {
      if(!hexagonal)
      {
        return static_cast<uint64_t>(row) * pointsOfRow0;
      }
      return static_cast<uint64_t>(row / 2) * (pointsOfRow0 + pointsOfRow1) + (row % 2 != 0 ? pointsOfRow0 : 0);
    }
  };

protected:

  // What readRows took from the file for the rows held (local points
  // 0 .. held rows x cols): values of points [0, valuesRead) and positions
  // of points [0, positionsRead) came from data lines; fileLines is the
  // number of data lines a whole read would take (the lines the file holds,
  // at most rows x cols), which its premature-end report names.
  struct RowsRead
  {
    size_t valuesRead = 0;
    size_t positionsRead = 0;
    size_t fileLines = 0;
  };

  // Made at the start of every readFile: the rank exchanges the read did
  // not make are made, with nothing, when it ends (ExchangesPerRead).
  class ExchangeRound
  {
  public:
    explicit ExchangeRound(EbsdReader& reader);
    ~ExchangeRound();
    ExchangeRound(const ExchangeRound&) = delete;
    ExchangeRound& operator=(const ExchangeRound&) = delete;

  private:
    EbsdReader& m_Reader;
  };

  // The data loop of a row range (a data line per point, row by row):
  // parses the data lines of the file rows that the held rows are turned
  // from (rotate slice and reorder array) with parse, and, on a square grid
  // when those are other rows, the lines of the held rows themselves with
  // parsePositions (which stores X and Y only; a hexagonal grid's positions
  // are the image's own). Both are called with the local point index (0 at
  // the first line of their rows), report with the point's index and line
  // number in the file. The caller allocates the points of the rows (the
  // lines from rowStart of the first to rowStart of the one after the last)
  // and fills what was not read. x and y are the X and Y Position columns
  // that parse and parsePositions fill (the positions of a rank's own rows
  // may come from other ranks instead, setRankExchange).
  RowsRead readRows(EbsdLineReader& in, const RowLayout& layout, const LineParser& parse,
                    const LineParser& parsePositions, const LineReporter& report, float* x, float* y);
  // Zeroes points [first, end) of the X and Y columns (the positions a row
  // range did not read).
  static void zeroPositions(float* x, float* y, size_t first, size_t end)
  {
    if(first < end)
    {
      std::fill(x + first, x + end, 0.0f);
      std::fill(y + first, y + end, 0.0f);
    }
  }

  HeaderMap m_HeaderMap;

private:
  // One uninterrupted run of the data loop on the calling thread.
  size_t readDataLineRun(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                         const LineReporter& report) const;
  // One all-gather of the rank exchange (none when no exchange is set or the
  // read made its ExchangesPerRead); empty when the ranks' answer is not one
  // per rank.
  std::vector<std::vector<uint64_t>> exchange(const std::vector<uint64_t>& mine);

  Ebsd::RefFrameZDir m_UserZDir = Ebsd::LowToHigh;
  bool m_RotateSlice = false;
  bool m_ReorderArray = false;
  bool m_AlignEulers = false;
  std::string m_FileName;
  int m_NumFields = 0;
  std::string m_OriginalHeader;
  bool m_HeaderIsComplete = false;
  size_t m_NumberOfElements = 0;
  size_t m_NumberOfPointsRead = 0;
  int m_NumThreads = 1;
  ProgressCallback m_Progress;
  PointsReadyCallback m_PointsReady;
  size_t m_ThreadBatchBytes = size_t(4) << 20;
  size_t m_RangeFirstRow = 0;
  size_t m_RangeRows = 0;
  size_t m_HeldFirstRow = 0;
  size_t m_HeldRows = 0;
  size_t m_LinesParsed = 0;
  struct SuppliedLines
  {
    bool known = false;
    bool inFileOrder = false;
    uint64_t lines = 0;
    size_t rows = 0;
    size_t cols = 0;
  };
  SuppliedLines m_Supplied;
  uint64_t m_DataStart = 0;
  size_t m_LinesBeforeData = 0;
  size_t m_Rank = 0;
  size_t m_Ranks = 1;
  AllGather m_AllGather;
  int m_ExchangesMade = 0;
};
