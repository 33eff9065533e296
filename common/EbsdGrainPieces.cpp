// EbsdGrainPieces: the steps of a reconstruction in pieces, each ending in
// one gather that every piece makes.
#include "common/EbsdGrainPieces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace EbsdGrains
{
namespace
{
// Bytes out and in (the pieces run the same build: no byte order to mind).
struct Out
{
  std::vector<uint8_t> bytes;
  // Appends the raw bytes of n values, so T has to be a type that survives a plain byte copy. The
  // test for n > 0 keeps the pointer of an empty array out of the insert.
  template <typename T>
  void put(const T* values, size_t n)
  {
    if (n > 0)
    {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(values);
      bytes.insert(bytes.end(), p, p + n * sizeof(T));
    }
  }
  template <typename T>
  void put(const T& value)
  {
    put(&value, 1);
  }
  // A string goes out as a 64-bit length and then its characters, the form In::string reads back.
  // "abc" takes 8 + 3 bytes.
  void put(const std::string& s)
  {
    put(static_cast<uint64_t>(s.size()));
    put(s.data(), s.size());
  }
};

// Reads values back in the order Out wrote them. Nothing in the bytes marks a type or a field, so
// a reader that differs from its writer in order or width gets wrong values, not necessarily an
// error.
struct In
{
  // A reference, not a copy: the gathered message has to outlive its reader.
  const std::vector<uint8_t>& bytes;
  // The read position in bytes. Callers also set it directly, to jump to one unit's block in a
  // message.
  size_t at = 0;
  explicit In(const std::vector<uint8_t>& b)
    : bytes(b)
  {
  }
  template <typename T>
  void get(T* values, size_t n)
  {
    if (n * sizeof(T) > bytes.size() - at)
    {
      throw PieceError("a piece sent a message shorter than its contents");
    }
    if (n > 0)
    {
      std::memcpy(values, bytes.data() + at, n * sizeof(T));
    }
    at += n * sizeof(T);
  }
  template <typename T>
  T get()
  {
    T value;
    get(&value, 1);
    return value;
  }
  std::string string()
  {
    // The length is checked against the bytes left before the string is built, so a cut message
    // ends in an exception instead of a read past its end.
    const uint64_t n = get<uint64_t>();
    if (n > bytes.size() - at)
    {
      throw PieceError("a piece sent a message shorter than its contents");
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return s;
  }
};

// Units [first, last) of the whole map.
struct Range
{
  // Half open: last is the first unit after the range, so { 4, 6 } has units 4 and 5, and first ==
  // last is empty.
  int64_t first = 0, last = 0;
  bool has(int64_t u) const { return u >= first && u < last; }
  bool empty() const { return last <= first; }
};

// What a piece told the others first.
struct Told
{
  std::string problem;
  // held comes from the message. own and window are worked out by Agree on every piece from the
  // same data, so all pieces arrive at the same ranges without another gather.
  Range held, own, window;
  int64_t nx = 0, ny = 0, nz = 0;
  double step[3] = { 1.0, 1.0, 1.0 };
  bool degrees = false;
  int32_t frame = 0;
  std::vector<int32_t> laue;
};

// Every piece's units, as every piece sees them.
struct Layout
{
  std::vector<Told> pieces;
  int self = 0;
  // A unit is a row of a flat map or a slice of a volume; unitSize is the number of points in one.
  int64_t wholeUnits = 0;
  size_t unitSize = 0;
  bool volume = false;
  // The units of `self`'s own that another piece needs by `needs`.
  template <typename Needs>
  std::vector<int64_t> wanted(Needs needs) const
  {
    // Each unit is listed once, however many pieces need it, in ascending order. Layout::where
    // repeats this walk to find a unit in the message, so the two loops have to change together.
    std::vector<int64_t> units;
    const Range& own = pieces[static_cast<size_t>(self)].own;
    for (int64_t u = own.first; u < own.last; ++u)
    {
      for (size_t s = 0; s < pieces.size(); ++s)
      {
        if (static_cast<int>(s) != self && needs(pieces[s], u))
        {
          units.push_back(u);
          break;
        }
      }
    }
    return units;
  }
  // The sender and offset of each unit in messages of `wanted` units.
  template <typename Needs>
  std::unordered_map<int64_t, std::pair<size_t, size_t>> where(Needs needs) const
  {
    // Replays for each owner r the walk by which it filled its message; k counts the units it put
    // in. If piece 0 owns units 0 to 4 and another piece needs 3 and 4, the entries are 3 -> { 0,
    // 0 } and 4 -> { 0, 1 }. The second number counts units; the caller multiplies it by the bytes
    // per unit.
    std::unordered_map<int64_t, std::pair<size_t, size_t>> at;
    for (size_t r = 0; r < pieces.size(); ++r)
    {
      size_t k = 0;
      for (int64_t u = pieces[r].own.first; u < pieces[r].own.last; ++u)
      {
        for (size_t s = 0; s < pieces.size(); ++s)
        {
          if (s != r && needs(pieces[s], u))
          {
            at[u] = { r, k++ };
            break;
          }
        }
      }
    }
    return at;
  }
};

// Window units whose points the piece does not have. An owner holds all its own units, so it can
// supply them.
bool NeedsData(const Told& t, int64_t u)
{
  return t.window.has(u) && !t.held.has(u);
}
// Wider than NeedsData: a unit that is held but owned by another piece gets its ids from the owner
// too, so that overlapping pieces agree on them.
bool NeedsIds(const Told& t, int64_t u)
{
  return (t.window.has(u) || t.held.has(u)) && !t.own.has(u);
}
bool NeedsValues(const Told& t, int64_t u)
{
  return t.held.has(u) && !t.own.has(u);
}

// Union-find over whole-map labels, the smaller root kept.
struct Merge
{
  // Holds just the labels that were passed to unite. A label without an entry is its own root.
  std::unordered_map<uint32_t, uint32_t> parent;
  // The first loop climbs to the root, the second hangs the labels passed on the way directly
  // under it. With 9 -> 5 -> 2, find(9) returns 2 and leaves 9 -> 2 and 5 -> 2. An unknown label
  // comes back unchanged and adds no entry.
  uint32_t find(uint32_t a)
  {
    uint32_t root = a;
    for (auto it = parent.find(root); it != parent.end() && it->second != root; it = parent.find(root))
    {
      root = it->second;
    }
    // Every label on the way straight to the root.
    while (a != root)
    {
      uint32_t& up = parent[a];
      a = up;
      up = root;
    }
    return root;
  }
  void unite(uint32_t a, uint32_t b)
  {
    parent.emplace(a, a);
    parent.emplace(b, b);
    a = find(a);
    b = find(b);
    if (a < b)
    {
      parent[b] = a;
    }
    else if (b < a)
    {
      parent[a] = b;
    }
  }
};

// The first message: this piece's units, grid and problem; every piece's
// back, checked, with every piece's own units and window.
Layout Agree(const Map& held, const Options& options, const Piece& piece, const Gather& gather)
{
  // A problem found here is sent, not thrown at once: a piece that left before the gather would be
  // missing from it, and the others would not learn the reason.
  std::string problem = piece.problem;
  const bool volume = piece.nz > 1;
  const int64_t wholeUnits = volume ? piece.nz : piece.ny;
  if (problem.empty())
  {
    // The product is formed in double because three 64-bit factors could overflow an integer. The
    // limit keeps every point index of the whole map within the 32-bit labels.
    if (piece.nx <= 0 || piece.ny <= 0 || piece.nz <= 0 ||
      static_cast<double>(piece.nx) * static_cast<double>(piece.ny) * static_cast<double>(piece.nz) >= 4294967295.0)
    {
      problem = "the map's grid (" + std::to_string(piece.nx) + " x " + std::to_string(piece.ny) + " x " +
        std::to_string(piece.nz) + ") cannot be reconstructed";
    }
    else if (piece.heldUnits < 0 || piece.heldFirst < 0 || piece.heldFirst + piece.heldUnits > wholeUnits)
    {
      problem = "the piece's units lie outside the map";
    }
    else if (piece.heldUnits > 0)
    {
      // The held part spans the full map in all directions but the unit's. For a 100 x 80 x 50
      // volume with 10 held units, held has to be 100 x 80 x 10.
      const bool fits = held.nx == piece.nx &&
        (volume ? held.ny == piece.ny && held.nz == piece.heldUnits : held.ny == piece.heldUnits && held.nz == 1);
      problem = fits ? Validate(held, options) : "the piece's grid does not match its units";
    }
    else
    {
      // No points: the options alone.
      static const float zero = 0.0f;
      Map probe = held;
      probe.nx = probe.ny = probe.nz = 1;
      probe.phi1 = probe.phi = probe.phi2 = &zero;
      problem = Validate(probe, options);
    }
  }
  Out out;
  // The order and widths of these puts are the message format; the gets below mirror them one by
  // one.
  out.put(problem);
  out.put(piece.heldFirst);
  out.put(piece.heldUnits);
  out.put(piece.nx);
  out.put(piece.ny);
  out.put(piece.nz);
  const double steps[3] = { held.xStep, held.yStep, held.zStep };
  out.put(steps, 3);
  out.put(static_cast<uint8_t>(held.degrees ? 1 : 0));
  out.put(static_cast<int32_t>(held.frame));
  out.put(static_cast<uint64_t>(held.laueOfValue.size()));
  for (int g : held.laueOfValue)
  {
    out.put(static_cast<int32_t>(g));
  }
  const std::vector<std::vector<uint8_t>> all = gather(out.bytes);

  Layout layout;
  layout.pieces.resize(all.size());
  std::string failure;
  for (size_t r = 0; r < all.size(); ++r)
  {
    In in(all[r]);
    Told& t = layout.pieces[r];
    t.problem = in.string();
    t.held.first = in.get<int64_t>();
    t.held.last = t.held.first + in.get<int64_t>();
    t.nx = in.get<int64_t>();
    t.ny = in.get<int64_t>();
    t.nz = in.get<int64_t>();
    in.get(t.step, 3);
    t.degrees = in.get<uint8_t>() != 0;
    t.frame = in.get<int32_t>();
    t.laue.resize(static_cast<size_t>(in.get<uint64_t>()));
    in.get(t.laue.data(), t.laue.size());
    // The first problem in gather order is kept, so the pieces without a problem of their own all
    // report the same one.
    if (failure.empty() && !t.problem.empty())
    {
      failure = "piece " + std::to_string(r) + " of " + std::to_string(all.size()) + ": " + t.problem;
    }
  }
  // Both throws come after the gather, when every piece has the same messages. A piece with its
  // own problem throws that text without the piece number.
  if (!problem.empty())
  {
    throw PieceError(problem);
  }
  if (!failure.empty())
  {
    throw PieceError(failure);
  }
  for (const Told& t : layout.pieces)
  {
    if (t.nx != piece.nx || t.ny != piece.ny || t.nz != piece.nz)
    {
      throw PieceError("the pieces describe different maps");
    }
  }
  // Owners: in the order of first units, each piece owns its units that no
  // piece before it holds.
  std::vector<size_t> order;
  for (size_t r = 0; r < layout.pieces.size(); ++r)
  {
    if (!layout.pieces[r].held.empty())
    {
      order.push_back(r);
    }
  }
  // The order list starts in gather order and the sort is stable, so pieces with the same first
  // unit are ranked alike everywhere and every piece computes the same owners.
  std::stable_sort(order.begin(), order.end(),
    [&](size_t a, size_t b) { return layout.pieces[a].held.first < layout.pieces[b].held.first; });
  int64_t covered = 0;
  for (Told& t : layout.pieces)
  {
    t.own = { 0, 0 };
  }
  for (size_t r : order)
  {
    Told& t = layout.pieces[r];
    // covered is the first unit that no earlier piece holds; a piece that begins after it leaves a
    // gap.
    if (t.held.first > covered)
    {
      throw PieceError("no piece holds units " + std::to_string(covered) + " to " + std::to_string(t.held.first - 1) +
        " of the map");
    }
    // Held ranges [0, 6) and [4, 10) give own ranges [0, 6) and [6, 10). A further piece holding
    // [2, 5) comes between them in the order and gets the empty range [6, 6). The non-empty own
    // ranges thus tile the map without overlap.
    t.own = { std::max(t.held.first, covered), std::max(t.held.last, covered) };
    covered = std::max(covered, t.held.last);
  }
  if (covered != wholeUnits)
  {
    throw PieceError("no piece holds the map's last units (from " + std::to_string(covered) + ")");
  }
  // At least one unit even for a smaller kamOrder, because the merge of components compares labels
  // on the unit after the own ones. Own units [6, 10) of 20 with kamOrder 2 give the window [4,
  // 12).
  const int64_t halo = std::max(1, options.kamOrder);
  for (Told& t : layout.pieces)
  {
    t.window = t.own.empty() ? Range{ t.own.first, t.own.first }
                             : Range{ std::max<int64_t>(0, t.own.first - halo), std::min(wholeUnits, t.own.last + halo) };
  }
  // The number has to be this piece's position in the gathered messages, since self picks its
  // entry in pieces.
  if (piece.index < 0 || static_cast<size_t>(piece.index) >= all.size())
  {
    throw PieceError("the piece's number is not one of the gather's");
  }
  layout.self = piece.index;
  layout.wholeUnits = wholeUnits;
  layout.volume = volume;
  layout.unitSize = static_cast<size_t>(volume ? piece.nx * piece.ny : piece.nx);
  return layout;
}

template <typename T>
void Sum(std::vector<T>& values, const std::vector<std::vector<uint8_t>>& all)
{
  // The gathered messages include this piece's own, so its values are cleared first; otherwise
  // they would count twice. All pieces have to send arrays of the same length.
  std::fill(values.begin(), values.end(), T(0));
  std::vector<T> other(values.size());
  for (const std::vector<uint8_t>& bytes : all)
  {
    In in(bytes);
    in.get(other.data(), other.size());
    for (size_t k = 0; k < values.size(); ++k)
    {
      values[k] += other[k];
    }
  }
}
} // namespace

// A piece that owns no units still runs through all the steps with empty messages, because every
// piece has to take part in each gather. An early return for such a piece would break the sequence
// for the others.
PieceResult ReconstructPiece(const Map& held, const Options& options, const Piece& piece, const Gather& gatherOf)
{
  const Gather& gather = gatherOf;
  const Layout layout = Agree(held, options, piece, gather);
  const Told& me = layout.pieces[static_cast<size_t>(layout.self)];
  // The piece with the earliest held units, the first in gather order on a tie. Steps, angle unit,
  // frame and Laue table are taken from it on all pieces, so that they compute alike, including
  // pieces that hold no points.
  const Told* meta = nullptr;
  for (const Told& t : layout.pieces)
  {
    if (!t.held.empty() && (!meta || t.held.first < meta->held.first))
    {
      meta = &t;
    }
  }
  const size_t us = layout.unitSize;
  const int64_t W = layout.wholeUnits;
  const Range own = me.own, window = me.window;
  const size_t winUnits = static_cast<size_t>(window.last - window.first);
  const size_t winCount = winUnits * us;
  // Two index systems meet here: ownBegin and ownEnd count points from the window's start,
  // winOffset and ownOffset from the start of the map. With 100 points per unit, own [6, 10) and
  // window [4, 12), ownBegin is 200, ownEnd 600, winOffset 400 and ownOffset 600. Window point p
  // is map point winOffset + p.
  const uint64_t winOffset = static_cast<uint64_t>(window.first) * us;
  const size_t ownBegin = static_cast<size_t>(own.first - window.first) * us;
  const size_t ownEnd = static_cast<size_t>(own.last - window.first) * us;
  const uint64_t ownOffset = static_cast<uint64_t>(own.first) * us;
  // Valid for held units alone; an earlier unit would wrap around in size_t.
  auto heldAt = [&](int64_t u) { return static_cast<size_t>(u - me.held.first) * us; };

  // 1. The window's points: held ones from the map, the others from their owners.
  std::vector<float> angles[3];
  std::vector<int> phases(winCount, 0);
  std::vector<unsigned char> indexed(winCount, 1);
  for (auto& a : angles)
  {
    a.assign(winCount, 0.0f);
  }
  {
    Out out;
    for (int64_t u : layout.wanted(NeedsData))
    {
      const size_t at = heldAt(u);
      out.put(held.phi1 + at, us);
      out.put(held.phi + at, us);
      out.put(held.phi2 + at, us);
      for (size_t k = 0; k < us; ++k)
      {
        // Absent phase and indexed arrays are sent as their defaults, 0 and 1, so that a unit
        // takes the same number of bytes from every sender.
        out.put(static_cast<int32_t>(held.phases ? held.phases[at + k] : 0));
      }
      for (size_t k = 0; k < us; ++k)
      {
        out.put(static_cast<uint8_t>(held.indexed ? held.indexed[at + k] : 1));
      }
    }
    const std::vector<std::vector<uint8_t>> all = gather(out.bytes);
    const auto where = layout.where(NeedsData);
    // Three floats, one phase and one flag make 17 bytes per point. With 100 points per unit a
    // unit takes 1700 bytes and the third unit of a message starts at 3400. This has to match the
    // puts above.
    const size_t unitBytes = us * (3 * sizeof(float) + sizeof(int32_t) + 1);
    for (int64_t u = window.first; u < window.last; ++u)
    {
      const size_t to = static_cast<size_t>(u - window.first) * us;
      if (me.held.has(u))
      {
        const size_t at = heldAt(u);
        std::copy_n(held.phi1 + at, us, angles[0].data() + to);
        std::copy_n(held.phi + at, us, angles[1].data() + to);
        std::copy_n(held.phi2 + at, us, angles[2].data() + to);
        for (size_t k = 0; k < us; ++k)
        {
          phases[to + k] = held.phases ? held.phases[at + k] : 0;
          indexed[to + k] = held.indexed ? held.indexed[at + k] : 1;
        }
        continue;
      }
      // The entry exists: the own ranges tile the map, and this piece's need for u made its owner
      // send it.
      const auto& from = where.at(u);
      In in(all[from.first]);
      in.at = from.second * unitBytes;
      for (auto& a : angles)
      {
        in.get(a.data() + to, us);
      }
      std::vector<int32_t> values(us);
      in.get(values.data(), us);
      std::copy(values.begin(), values.end(), phases.begin() + static_cast<std::ptrdiff_t>(to));
      in.get(indexed.data() + to, us);
    }
  }
  Map win;
  win.nx = layout.pieces[0].nx;
  if (winUnits == 0)
  {
    win.ny = 0; // no points: the passes run over nothing
  }
  else if (layout.volume)
  {
    win.ny = layout.pieces[0].ny;
    win.nz = static_cast<int64_t>(winUnits);
  }
  else
  {
    win.ny = static_cast<int64_t>(winUnits);
  }
  if (meta)
  {
    win.xStep = meta->step[0];
    win.yStep = meta->step[1];
    win.zStep = meta->step[2];
    win.degrees = meta->degrees;
    win.frame = static_cast<EbsdLaueGroup::Frame>(meta->frame);
    win.laueOfValue.assign(meta->laue.begin(), meta->laue.end());
  }
  win.nameOfValue = held.nameOfValue;
  // win points into these vectors, so they must keep their size and place until Finish is done.
  win.phi1 = angles[0].data();
  win.phi = angles[1].data();
  win.phi2 = angles[2].data();
  win.phases = phases.data();
  win.indexed = indexed.data();

  // 2. Components of the window, as whole-map labels, merged across the
  // borders: this piece's labels of its first unit and of the unit after its
  // own against the other side's.
  std::vector<uint32_t> labels;
  if (winCount > 0)
  {
    labels = Labels(win, options);
    for (uint32_t& l : labels)
    {
      // Labels counts from the window's start; adding winOffset makes the labels of different
      // pieces comparable. NoLabel is a marker and must not be shifted.
      l = l == NoLabel ? NoLabel : static_cast<uint32_t>(l + winOffset);
    }
  }
  Merge merge;
  {
    Out out;
    if (!own.empty())
    {
      // The first own unit lies at byte 0 of the message and the unit after the own ones behind
      // it, where lower.at looks. That second unit is inside the window because the halo is at
      // least one unit; the last owner has none to send.
      out.put(labels.data() + ownBegin, us);
      if (own.last < W)
      {
        out.put(labels.data() + ownEnd, us);
      }
    }
    const std::vector<std::vector<uint8_t>> all = gather(out.bytes);
    // Both arrays label the same unit: below as seen by the piece that ends before it, above as
    // seen by the piece that owns it. A point labelled in both joins the two components.
    std::vector<uint32_t> below(us), above(us);
    for (size_t r = 0; r < layout.pieces.size(); ++r)
    {
      const Told& t = layout.pieces[r];
      if (t.own.empty() || t.own.last >= W)
      {
        continue;
      }
      In lower(all[r]);
      lower.at = us * sizeof(uint32_t);
      lower.get(below.data(), us);
      for (size_t s = 0; s < layout.pieces.size(); ++s)
      {
        if (layout.pieces[s].own.first == t.own.last && !layout.pieces[s].own.empty())
        {
          In upper(all[s]);
          upper.get(above.data(), us);
          for (size_t k = 0; k < us; ++k)
          {
            if (below[k] != NoLabel && above[k] != NoLabel)
            {
              merge.unite(below[k], above[k]);
            }
          }
        }
      }
    }
  }
  // Every window point's whole-map root (labels are flat: each is its root).
  for (size_t p = 0; p < winCount; ++p)
  {
    // Just the slots of the window's roots change in this pass, so the next one can look up the
    // merged root there. With winOffset 400, if label 450 was merged into 130, slot 50 becomes
    // 130, and point 75, still labelled 450, then reads 130 from slot 50.
    if (labels[p] == winOffset + p)
    {
      labels[p] = merge.find(labels[p]);
    }
  }
  for (size_t p = 0; p < winCount; ++p)
  {
    const uint32_t l = labels[p];
    if (l != NoLabel && l >= winOffset && l < winOffset + winCount && l != winOffset + p)
    {
      labels[p] = labels[l - winOffset];
    }
  }

  // 3. Sizes of the components on several pieces: those of the own border units.
  const size_t ownCount = ownEnd - ownBegin;
  std::vector<uint32_t> count(ownCount, 0); // per own root
  std::unordered_map<uint32_t, uint64_t> foreign;  // roots before the own units
  for (size_t p = ownBegin; p < ownEnd; ++p)
  {
    const uint32_t r = labels[p];
    if (r == NoLabel)
    {
      continue;
    }
    if (r >= ownOffset)
    {
      ++count[r - ownOffset];
    }
    else
    {
      ++foreign[r];
    }
  }
  std::unordered_map<uint32_t, uint64_t> total;
  {
    // The roots seen on the first and last own units. Sorting and removing repeats lets each piece
    // report a root once; a repeat, as with a single own unit that is both first and last, would
    // add its count again.
    std::vector<uint32_t> border;
    if (!own.empty())
    {
      for (size_t p = ownBegin; p < ownBegin + us; ++p)
      {
        border.push_back(labels[p]);
      }
      for (size_t p = ownEnd - us; p < ownEnd; ++p)
      {
        border.push_back(labels[p]);
      }
    }
    std::sort(border.begin(), border.end());
    border.erase(std::unique(border.begin(), border.end()), border.end());
    Out out;
    for (uint32_t r : border)
    {
      if (r != NoLabel)
      {
        out.put(r);
        out.put(static_cast<uint64_t>(r >= ownOffset ? count[r - ownOffset] : foreign[r]));
      }
    }
    for (const std::vector<uint8_t>& bytes : gather(out.bytes))
    {
      In in(bytes);
      while (in.at < bytes.size())
      {
        const uint32_t r = in.get<uint32_t>();
        // Adds up the parts of one component: 30 points from one piece and 12 from another give 42
        // for their common root.
        total[r] += in.get<uint64_t>();
      }
    }
  }

  // 4. The grains whose first point this piece owns, numbered after those of
  // the pieces before; every grain's first point, orientation and phase.
  std::vector<uint64_t> mine;      // whole-map first points
  std::vector<uint64_t> mineLocal; // window indices
  for (size_t p = ownBegin; p < ownEnd; ++p)
  {
    if (labels[p] != winOffset + p)
    {
      continue;
    }
    const auto it = total.find(labels[p]);
    // A root missing from total touches no border unit, so the piece's own count is already its
    // full size.
    const uint64_t size = it != total.end() ? it->second : count[p - ownBegin];
    // A component of exactly minSize points is kept, and a minSize of 0 acts like 1.
    if (size >= std::max<size_t>(1, options.minSize))
    {
      mine.push_back(winOffset + p);
      mineLocal.push_back(p);
    }
  }
  Numbered numbered;
  Summary counts;
  {
    const std::vector<EbsdSymmetry::Quaternion> q = PointOrientations(win, options, mineLocal);
    uint64_t excluded = 0;
    for (size_t p = ownBegin; p < ownEnd; ++p)
    {
      excluded += labels[p] == NoLabel ? 1 : 0;
    }
    // The removed points: those in components of no grain (counted below
    // once the ids are known; the excluded ones now).
    Out out;
    out.put(excluded);
    out.put(static_cast<uint64_t>(mine.size()));
    out.put(mine.data(), mine.size());
    out.put(q.data(), q.size());
    for (size_t p : mineLocal)
    {
      out.put(static_cast<int32_t>(phases[p]));
    }
    const std::vector<std::vector<uint8_t>> all = gather(out.bytes);
    std::vector<size_t> order(all.size());
    for (size_t r = 0; r < order.size(); ++r)
    {
      order[r] = r;
    }
    // Sorted by own units, the pieces' ascending lists join into one ascending list of first
    // points, which the binary search in idOf relies on. Pieces that own nothing add no grains, so
    // their place does not matter.
    std::stable_sort(order.begin(), order.end(),
      [&](size_t a, size_t b) { return layout.pieces[a].own.first < layout.pieces[b].own.first; });
    for (size_t r : order)
    {
      In in(all[r]);
      counts.excludedPoints += static_cast<size_t>(in.get<uint64_t>());
      const size_t n = static_cast<size_t>(in.get<uint64_t>());
      const size_t at = numbered.firstPoints.size();
      numbered.firstPoints.resize(at + n);
      numbered.references.resize(at + n);
      numbered.phases.resize(at + n);
      in.get(numbered.firstPoints.data() + at, n);
      in.get(numbered.references.data() + at, n);
      std::vector<int32_t> values(n);
      in.get(values.data(), n);
      std::copy(values.begin(), values.end(), numbered.phases.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  const size_t G = numbered.firstPoints.size();
  if (G > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
  {
    throw PieceError("the map has more grains than 32-bit ids can number");
  }
  // Ids start at 1 in the order of first points; 0 means the component is no grain. With first
  // points { 0, 130, 400 }, root 130 has id 2 and root 200 has 0.
  auto idOf = [&](uint32_t root) -> int32_t {
    const auto it = std::lower_bound(numbered.firstPoints.begin(), numbered.firstPoints.end(), uint64_t(root));
    return it != numbered.firstPoints.end() && *it == root
      ? static_cast<int32_t>(it - numbered.firstPoints.begin() + 1)
      : 0;
  };

  // 5. Ids of the own points; the others' from their owners.
  numbered.ids.assign(winCount, 0);
  uint64_t removed = 0;
  {
    // This piece's grains are consecutive in the joined list, so one search gives the id of the
    // first and the rest count on from it.
    const int32_t firstId = mine.empty() ? 0 : idOf(static_cast<uint32_t>(mine[0]));
    std::vector<int32_t>& ids = numbered.ids;
    // Own roots: their ids at their count slots.
    std::fill(count.begin(), count.end(), 0u);
    for (size_t g = 0; g < mine.size(); ++g)
    {
      count[mine[g] - ownOffset] = static_cast<uint32_t>(firstId + static_cast<int32_t>(g));
    }
    std::unordered_map<uint32_t, int32_t> foreignId;
    for (const auto& f : foreign)
    {
      foreignId[f.first] = idOf(f.first);
    }
    for (size_t p = ownBegin; p < ownEnd; ++p)
    {
      const uint32_t r = labels[p];
      if (r == NoLabel)
      {
        continue;
      }
      ids[p] = r >= ownOffset ? static_cast<int32_t>(count[r - ownOffset]) : foreignId[r];
      // Just own points are counted, so the sum over the pieces takes each point of the map once.
      removed += ids[p] == 0 ? 1 : 0;
    }
  }
  // Assigning an empty vector gives the memory back before the later passes, which clear() would
  // not do.
  labels = std::vector<uint32_t>();
  count = std::vector<uint32_t>();
  std::vector<int32_t> heldIds;
  {
    Out out;
    out.put(removed);
    for (int64_t u : layout.wanted(NeedsIds))
    {
      out.put(numbered.ids.data() + static_cast<size_t>(u - window.first) * us, us);
    }
    const std::vector<std::vector<uint8_t>> all = gather(out.bytes);
    for (const std::vector<uint8_t>& bytes : all)
    {
      In in(bytes);
      counts.removedPoints += static_cast<size_t>(in.get<uint64_t>());
    }
    const auto where = layout.where(NeedsIds);
    const size_t heldCount = static_cast<size_t>(me.held.last - me.held.first) * us;
    heldIds.assign(heldCount, 0);
    auto copyIn = [&](int64_t u, int32_t* to) {
      const auto& from = where.at(u);
      In in(all[from.first]);
      // Skips the removed count at the head of the message. With 100 points per unit the third
      // unit starts at 8 + 2 * 400 = 808 bytes.
      in.at = sizeof(uint64_t) + from.second * us * sizeof(int32_t);
      in.get(to, us);
    };
    for (int64_t u = window.first; u < window.last; ++u)
    {
      if (!own.has(u))
      {
        copyIn(u, numbered.ids.data() + static_cast<size_t>(u - window.first) * us);
      }
    }
    for (int64_t u = me.held.first; u < me.held.last; ++u)
    {
      if (own.has(u))
      {
        std::copy_n(numbered.ids.data() + static_cast<size_t>(u - window.first) * us, us,
          heldIds.data() + heldAt(u));
      }
      else
      {
        copyIn(u, heldIds.data() + heldAt(u));
      }
    }
  }
  // These are totals of the whole map, the same on every piece, not of the held points.
  counts.points = static_cast<size_t>(W) * us;
  counts.inGrains = counts.points - counts.excludedPoints - counts.removedPoints;

  // 6. The passes after the numbering, with every piece's sums.
  Span span;
  span.first = own.first - window.first;
  span.last = own.last - window.first;
  if (own.empty())
  {
    span.first = span.last = 0;
  }
  span.unitOffset = window.first;
  span.wholeUnits = W;
  span.volume = layout.volume;
  // Both callbacks make a gather, so Finish has to call them in the same order and equally often
  // on every piece.
  span.sumOverPieces = [&](std::vector<int64_t>& values) {
    Out out;
    out.put(values.data(), values.size());
    Sum(values, gather(out.bytes));
  };
  span.pairsOfPieces = [&](std::vector<uint64_t>& pairs) {
    Out out;
    out.put(pairs.data(), pairs.size());
    // The list is replaced by the lists of all pieces in gather order, this piece's own among
    // them. Repeated pairs stay in; the lengths may differ from piece to piece, so n comes from
    // the message size.
    pairs.clear();
    for (const std::vector<uint8_t>& bytes : gather(out.bytes))
    {
      In in(bytes);
      const size_t n = bytes.size() / sizeof(uint64_t);
      const size_t at = pairs.size();
      pairs.resize(at + n);
      in.get(pairs.data() + at, n);
    }
  };
  PieceResult out;
  // numbered is moved from here on and must not be read again.
  out.result = Finish(win, options, span, std::move(numbered));
  Result& result = out.result;
  // The summary gets the gathered totals, whatever Finish put in these four fields.
  result.summary.points = counts.points;
  result.summary.excludedPoints = counts.excludedPoints;
  result.summary.removedPoints = counts.removedPoints;
  result.summary.inGrains = counts.inGrains;

  // 7. KAM and GROD of the held points the piece does not own, from their owners.
  {
    Out message;
    for (int64_t u : layout.wanted(NeedsValues))
    {
      const size_t at = static_cast<size_t>(u - window.first) * us;
      // Up to here kam and grod are indexed by window point. A unit is sent as all its kam values,
      // then all its grod values, which the offset of 2 * us floats below relies on.
      message.put(result.kam.data() + at, us);
      message.put(result.grod.data() + at, us);
    }
    const std::vector<std::vector<uint8_t>> all = gather(message.bytes);
    const auto where = layout.where(NeedsValues);
    const size_t heldCount = heldIds.size();
    std::vector<float> kam(heldCount), grod(heldCount);
    for (int64_t u = me.held.first; u < me.held.last; ++u)
    {
      const size_t to = heldAt(u);
      if (own.has(u))
      {
        const size_t at = static_cast<size_t>(u - window.first) * us;
        std::copy_n(result.kam.data() + at, us, kam.data() + to);
        std::copy_n(result.grod.data() + at, us, grod.data() + to);
        continue;
      }
      const auto& from = where.at(u);
      In in(all[from.first]);
      in.at = from.second * 2 * us * sizeof(float);
      in.get(kam.data() + to, us);
      in.get(grod.data() + to, us);
    }
    // From here the arrays cover the held points in the order of the caller's map instead of the
    // window. The swap has to follow the loop above, which still reads the window's values.
    result.ids = std::move(heldIds);
    result.kam = std::move(kam);
    result.grod = std::move(grod);
  }
  // The own range is in units of the whole map; it lets the caller tell owned units from held ones
  // that another piece owns too.
  out.ownFirst = own.first;
  out.ownLast = own.last;
  out.unitSize = static_cast<int64_t>(us);
  return out;
}
} // namespace EbsdGrains
