#include "suitelibs/lattice/grid_cspace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "suitelibs/lattice/band_jobs.h"

namespace {

// Values of the computation: source heights in fine units minus fine table heights. Integer grids
// work in 64-bit integers (exact); float grids in double, the table being exact there too.
template <class S>
struct SValues;

template <>
struct SValues<int> {
  using S = int;
  using V = int64_t;
  static constexpr V kNone = INT64_MIN;
  // Forbidden cells stand 2^36 height steps high: above every finite height and every table.
  static constexpr int kForbiddenShift = 36;

  static V FromSource(int s, int shift) {
    if (s <= static_cast<int>(0x80000002)) return kNone;
    if (s == INT_MAX) return V(1) << (kForbiddenShift + shift);
    return static_cast<V>(s) * (V(1) << shift);
  }
  static V FromFine(int64_t fine, int) { return fine; }
  // value = s * 2^shift - fine, so s - floor(fine / 2^shift) = ceil(value / 2^shift).
  static int ToOutput(V value, int shift) {
    if (value == kNone) return static_cast<int>(0x80000001);
    if (value >= (V(1) << (kForbiddenShift + shift)) - CALCutterTable::kMaxFine) return INT_MAX;
    const V steps = -((-value) >> shift);
    return static_cast<int>(std::clamp<V>(steps, -2147483645, 2147483646));
  }
};

template <>
struct SValues<float> {
  using S = float;
  using V = double;
  static constexpr V kNone = -std::numeric_limits<double>::infinity();

  // Forbidden cells are infinitely high: every one of them ties with the others.
  static V FromSource(float s, int) {
    if (!(s > -1e18f)) return kNone;  // also NaN
    if (s >= 1e18f) return std::numeric_limits<double>::infinity();
    return s;
  }
  static V FromFine(int64_t fine, int shift) { return std::ldexp(static_cast<double>(fine), -shift); }
  static float ToOutput(V value, int) {
    if (value == kNone) return -1e18f;
    if (value >= 0.5e18) return 1e18f;
    const float f = static_cast<float>(value);
    if (f <= -1e18f) return std::nextafter(-1e18f, 0.0f);
    if (f >= 1e18f) return std::nextafter(1e18f, 0.0f);
    return f;
  }
};

using Coordinates = CALVec2d<short>;

// The empty value of a computation type: below every value.
template <class V>
constexpr V None() {
  if constexpr (std::is_same_v<V, double>)
    return -std::numeric_limits<double>::infinity();
  else
    return INT64_MIN;
}

// Keeps the larger value, and on equal values the smaller offset (row offset first).
template <class V>
inline void Merge(V& acc, Coordinates* at, V value, Coordinates offset) {
  if (at) {
    if (value > acc || (value == acc && (offset.x < at->x || (offset.x == at->x && offset.y < at->y)))) {
      acc = value;
      *at = offset;
    }
  } else if (value > acc) {
    acc = value;
  }
}

// Where the results of one row transform go: up to two output rows (a source row serves the
// output rows di above and di below it), each with its signed row offset.
template <class V, bool kTrack>
struct SSink {
  V* acc[2];
  Coordinates* coords[2];
  short di[2];
  int count;

  void operator()(int y, V value, int dj) const {
    if constexpr (kTrack) {
      for (int k = 0; k < count; ++k)
        Merge(acc[k][y], coords[k] + y, value, Coordinates(di[k], static_cast<short>(dj)));
    } else {
      acc[0][y] = std::max(acc[0][y], value);
      if (count > 1) acc[1][y] = std::max(acc[1][y], value);
    }
  }
};

// Per-job scratch, sized for one row.
template <class V>
struct SScratch {
  std::vector<V> val;
  std::vector<int> pos, start;
  std::vector<V> lead, trail;
  std::vector<int> leadAt, trailAt;
};

// Running maximum over the window |v - y| <= w of a row whose table is the constant c (van Herk /
// Gil-Werman: prefix and suffix maxima over blocks of 2w + 1). Ties go to the smallest v.
template <class V, class Sink>
void FlatRow(const V* val, int n, int w, V c, bool track, SScratch<V>& s, const Sink& sink) {
  constexpr V kNone = None<V>();
  const int len = 2 * w + 1;
  const int m = n + 2 * w;  // padded positions p' = v + w
  s.lead.resize(m);
  s.trail.resize(m);
  if (track) {
    s.leadAt.resize(m);
    s.trailAt.resize(m);
  }
  const auto at = [&](int p) { return p >= w && p < n + w ? val[p - w] : kNone; };
  for (int b = 0; b < m; b += len) {
    const int e = std::min(m, b + len);
    V best = kNone;
    int bestAt = -1;
    for (int p = b; p < e; ++p) {
      const V a = at(p);
      if (a > best) {
        best = a;
        bestAt = p;
      }
      s.lead[p] = best;
      if (track) s.leadAt[p] = bestAt;
    }
    best = kNone;
    bestAt = -1;
    for (int p = e - 1; p >= b; --p) {
      const V a = at(p);
      if (a >= best && a != kNone) {
        best = a;
        bestAt = p;
      }
      s.trail[p] = best;
      if (track) s.trailAt[p] = bestAt;
    }
  }
  for (int y = 0; y < n; ++y) {
    // Window [y, y + 2w] in padded positions: the suffix of one block and the prefix of the next.
    const V left = s.trail[y];
    const V right = s.lead[y + 2 * w];
    const bool useLeft = left >= right;
    const V best = useLeft ? left : right;
    if (best == kNone) continue;
    const int v = track ? (useLeft ? s.trailAt[y] : s.leadAt[y + 2 * w]) - w : y;
    sink(y, best - c, v - y);
  }
}

// Upper envelope of the candidates val[v] - k(|v - y|) for a row table k convex in the offset
// (k[0 .. w]): a deque of candidates in position order, each with the first output it wins. As k
// is convex, a later candidate that is better than an earlier one at some output stays better at
// every later output while both reach it, so one test decides whether a new candidate retires the
// last one, and the output where it takes over is searched from a guess (the previous takeover
// moved along) by galloping and bisection. Ties go to the smallest v.
template <class V, class Sink>
void ConvexRow(const V* val, int n, const V* k, int w, SScratch<V>& s, const Sink& sink) {
  constexpr V kNone = None<V>();
  s.pos.resize(n + 1);
  s.start.resize(n + 1);
  int* pos = s.pos.data();
  int* start = s.start.data();
  const auto value = [&](int v, int y) { return val[v] - k[std::abs(v - y)]; };
  int head = 0, tail = 0, next = 0;
  // The front leaves when the next candidate's turn has come or when it is out of reach.
  const auto advance = [&](int y) {
    while (tail - head >= 2 && start[head + 1] <= y) ++head;
    if (head < tail && pos[head] + w < y) ++head;
  };
  for (int y = 0; y < n; ++y) {
    const int last = std::min(n - 1, y + w);
    for (; next <= last; ++next) {
      if (val[next] == kNone) continue;
      const int v = next;
      // A candidate in a dip loses everywhere: to its left neighbour left of it, to its right
      // neighbour right of it, and at its own cell to the better of the two.
      if (v > 0 && v + 1 < n && w >= 1) {
        const V l = val[v - 1], m = val[v], r = val[v + 1];
        if (l != kNone && r != kNone && r > m && l >= m && (l - m >= k[1] - k[0] || r - m > k[1] - k[0])) continue;
      }
      int from = y;
      while (tail > head) {
        const int b = pos[tail - 1];
        if (b + w < y) {  // only a lone front can be out of reach before the front moves on
          --tail;
          continue;
        }
        // v is strictly better than b at `at`. Integers compare the rise of the table with the
        // fall of the values (exact); doubles compare the values as the footprint loop has them.
        const V lead = val[v] - val[b];
        const auto better = [&](int at) {
          if constexpr (std::is_integral_v<V>)
            return k[std::abs(v - at)] - k[std::abs(b - at)] < lead;
          else
            return value(v, at) > value(b, at);
        };
        // b goes when v is better from the output where b would take over (or from now) on.
        const int since = tail - 1 == head ? y : std::max(start[tail - 1], y);
        if (better(since)) {
          --tail;
          continue;
        }
        // First output in (since, b + w] where v is better; b + w + 1 when none. The guess moves
        // b's own takeover along by the distance between the two.
        const int hi = b + w;
        int lo = since, up = hi + 1;  // better(lo) is false, better(up) true (up = hi + 1: never)
        if (lo < hi) {
          const int guess = std::clamp(start[tail - 1] + (v - b), lo + 1, hi);
          if (better(guess)) {
            up = guess;
            for (int step = 1; up - step > lo; step <<= 1) {
              if (!better(up - step)) {
                lo = up - step;
                break;
              }
              up -= step;
            }
          } else {
            lo = guess;
            for (int step = 1; lo + step <= hi; step <<= 1) {
              if (better(lo + step)) {
                up = lo + step;
                break;
              }
              lo += step;
            }
          }
          while (up - lo > 1) {
            const int mid = lo + (up - lo) / 2;
            if (better(mid))
              up = mid;
            else
              lo = mid;
          }
        }
        from = up;
        break;
      }
      pos[tail] = v;
      start[tail] = from;
      ++tail;
    }
    advance(y);
    if (head < tail) sink(y, value(pos[head], y), pos[head] - y);
  }
}

// Rows of a band and the rows beyond it (up to the piece's reach) that its source rows reach.
struct SBand {
  int x0, x1;    // the band
  int lo, hi;    // rows its source rows write to: [lo, x0) and [x1, hi) go to the spill buffer
  int Spilled() const { return (x0 - lo) + (hi - x1); }
  int SpillRow(int x) const { return x < x0 ? x - lo : (x0 - lo) + (x - x1); }
};

// One piece of the table over the whole grid.
template <class Vals>
struct SPass {
  using S = typename Vals::S;
  using V = typename Vals::V;
  const CALMatrix<S>* source;
  const CALCutterTable::CPiece* piece;
  std::vector<std::vector<V>> kernel;  // per row: the table in computation values
  std::vector<V>* acc;
  CALMatrix<Coordinates>* coords;
  int shift;
  // Source bands: each computes the rows of its source rows once and writes its own rows; rows of
  // other bands go to its spill buffer and are merged in a second pass. Without spilling (a piece
  // reaching farther than a band is high) each band computes its own output rows from every source
  // row that reaches them.
  bool spill;
  std::vector<SBand> bands;
  std::vector<std::vector<V>> spillValues;
  std::vector<std::vector<Coordinates>> spillCoords;
};

template <class Vals>
class CBandJob {
 public:
  using S = typename Vals::S;
  using V = typename Vals::V;

  CBandJob(SPass<Vals>& pass, bool merging) : mPass(pass), mMerging(merging) {}

  void RunBand(int b) {
    if (mMerging)
      MergeBand(b);
    else
      TransformBand(b);
  }

 private:
  // The rows that the source rows of the band reach (spilling), or every source row that reaches
  // the band's rows (not spilling).
  void TransformBand(int b) {
    const SBand& band = mPass.bands[b];
    const CALMatrix<S>& src = *mPass.source;
    const CALCutterTable::CPiece& piece = *mPass.piece;
    const int rows = src.Rows();
    const int cols = src.Columns();
    const int reach = piece.Rows() - 1;
    const bool track = mPass.coords != nullptr;
    SScratch<V> scratch;
    scratch.val.resize(cols);
    V* val = scratch.val.data();
    const int u0 = mPass.spill ? band.x0 : std::max(0, band.x0 - reach);
    const int u1 = mPass.spill ? band.x1 : std::min(rows, band.x1 + reach);
    V* spillValues = mPass.spill ? mPass.spillValues[b].data() : nullptr;
    Coordinates* spillCoords = mPass.spill && track ? mPass.spillCoords[b].data() : nullptr;
    for (int u = u0; u < u1; ++u) {
      const S* in = src.Row(u);
      int first = cols, last = -1;  // the span of the row's values
      for (int j = 0; j < cols; ++j) {
        val[j] = Vals::FromSource(in[j], mPass.shift);
        if (val[j] != Vals::kNone) {
          first = std::min(first, j);
          last = j;
        }
      }
      if (last < 0) continue;
      for (int di = 0; di <= reach; ++di) {
        if (track)
          TransformRow<true>(band, u, di, val, first, last, scratch, spillValues, spillCoords);
        else
          TransformRow<false>(band, u, di, val, first, last, scratch, spillValues, spillCoords);
      }
    }
  }

  // Source row u (values val, none outside columns first .. last) with the table's row di, into
  // the output rows u - di (d = di) and u + di (d = -di) that the band writes. Only the columns
  // that the row's values reach are transformed.
  template <bool kTrack>
  void TransformRow(const SBand& band, int u, int di, const V* val, int first, int last, SScratch<V>& scratch,
                    V* spillValues, Coordinates* spillCoords) const {
    const int rows = mPass.source->Rows();
    const int cols = mPass.source->Columns();
    const CALCutterTable::CPiece& piece = *mPass.piece;
    const int w = piece.HalfWidth(di);
    const int lo = std::max(0, first - w);
    const int hi = std::min(cols, last + w + 1);
    SSink<V, kTrack> sink{};
    const int targets[2] = {u - di, u + di};
    for (int t = 0; t < (di == 0 ? 1 : 2); ++t) {
      const int x = targets[t];
      if (x < 0 || x >= rows) continue;
      V* accRow;
      Coordinates* coordRow;
      if (x >= band.x0 && x < band.x1) {
        accRow = mPass.acc->data() + static_cast<size_t>(x) * cols;
        coordRow = kTrack ? mPass.coords->Row(x) : nullptr;
      } else if (mPass.spill) {
        accRow = spillValues + static_cast<size_t>(band.SpillRow(x)) * cols;
        coordRow = kTrack ? spillCoords + static_cast<size_t>(band.SpillRow(x)) * cols : nullptr;
      } else {
        continue;
      }
      sink.acc[sink.count] = accRow + lo;
      sink.coords[sink.count] = kTrack ? coordRow + lo : nullptr;
      sink.di[sink.count] = static_cast<short>(t == 0 ? di : -di);
      ++sink.count;
    }
    if (sink.count == 0) return;
    const V* k = mPass.kernel[di].data();
    if (piece.IsFlatRow(di))
      FlatRow(val + lo, hi - lo, w, k[0], kTrack, scratch, sink);
    else
      ConvexRow(val + lo, hi - lo, k, w, scratch, sink);
  }

  // Takes into the band's rows what the other bands spilled there.
  void MergeBand(int b) {
    const SBand& band = mPass.bands[b];
    const int cols = mPass.source->Columns();
    const bool track = mPass.coords != nullptr;
    for (size_t o = 0; o < mPass.bands.size(); ++o) {
      const SBand& other = mPass.bands[o];
      if (static_cast<int>(o) == b) continue;
      for (int x = std::max(band.x0, other.lo); x < std::min(band.x1, other.hi); ++x) {
        if (x >= other.x0 && x < other.x1) continue;
        const size_t from = static_cast<size_t>(other.SpillRow(x)) * cols;
        const V* values = mPass.spillValues[o].data() + from;
        const Coordinates* offsets = track ? mPass.spillCoords[o].data() + from : nullptr;
        V* accRow = mPass.acc->data() + static_cast<size_t>(x) * cols;
        Coordinates* coordRow = track ? mPass.coords->Row(x) : nullptr;
        for (int j = 0; j < cols; ++j)
          if (values[j] != Vals::kNone)
            Merge(accRow[j], coordRow ? coordRow + j : nullptr, values[j], offsets ? offsets[j] : Coordinates());
      }
    }
  }

  SPass<Vals>& mPass;
  bool mMerging;
};

// Runs the job once per band on the parallel-threads handler (a batch that did not finish runs
// again on the calling thread: taking maxima twice changes nothing).
template <class Vals>
void RunBands(CBandJob<Vals>& job, int bands, const char16_t* name) {
  CALRunBands(bands, [&job](int b) { job.RunBand(b); }, name);
}

// Every piece of the table over the source into acc (computation values, the policy's empty value
// where nothing reaches), with the winning offsets in coords when tracking.
template <class Vals>
void RunPieces(CALProgress* progress, const CALMatrix<typename Vals::S>& source, const CALCutterTable& table,
               bool track, std::vector<typename Vals::V>& acc, CALMatrix<Coordinates>& coords) {
  const int rows = source.Rows();
  const int cols = source.Columns();
  acc.assign(static_cast<size_t>(rows) * cols, Vals::kNone);
  if (track)
    coords.SetSize(rows, cols);
  else
    coords.Free();
  const auto& pieces = table.Pieces();
  std::optional<CALProgress> sub;
  if (progress) sub.emplace(static_cast<unsigned>(pieces.size()), *progress);
  const int bands = rows > 0 && cols > 0 ? CALBandCount(rows) : 0;
  for (size_t p = 0; p < pieces.size() && bands > 0; ++p) {
    if (sub) sub->Step(static_cast<unsigned>(p + 1));
    const int reach = pieces[p].Rows() - 1;
    SPass<Vals> pass{&source, &pieces[p], {}, &acc, track ? &coords : nullptr, table.Shift(), false, {}, {}, {}};
    pass.kernel.resize(pieces[p].Rows());
    for (int i = 0; i < pieces[p].Rows(); ++i) {
      const int64_t* fine = pieces[p].Row(i);
      for (int j = 0; j <= pieces[p].HalfWidth(i); ++j) pass.kernel[i].push_back(Vals::FromFine(fine[j], table.Shift()));
    }
    for (int b = 0; b < bands; ++b) {
      const int x0 = static_cast<int>(static_cast<int64_t>(rows) * b / bands);
      const int x1 = static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / bands);
      pass.bands.push_back({x0, x1, std::max(0, x0 - reach), std::min(rows, x1 + reach)});
    }
    // Spilling computes every row transform once; its buffers stay within twice the grid.
    pass.spill = bands > 1 && reach <= rows / bands;
    if (pass.spill) {
      for (const SBand& band : pass.bands) {
        pass.spillValues.emplace_back(static_cast<size_t>(band.Spilled()) * cols, Vals::kNone);
        if (track) pass.spillCoords.emplace_back(static_cast<size_t>(band.Spilled()) * cols);
      }
    }
    CBandJob<Vals> transform(pass, false);
    RunBands(transform, bands, u"C-space row band");
    if (pass.spill) {
      CBandJob<Vals> merge(pass, true);
      RunBands(merge, bands, u"C-space band merge");
    }
  }
  if (sub) sub->Finish();
}

template <class S>
bool ComputeCSpace(CALProgress* progress, const CALMatrix<S>& source, const CALCutterTable& table, bool track,
                   CALMatrix<S>& out, CALMatrix<Coordinates>& coords) {
  using Vals = SValues<S>;
  using V = typename Vals::V;
  const int rows = source.Rows();
  const int cols = source.Columns();
  std::vector<V> acc;
  RunPieces<Vals>(progress, source, table, track, acc, coords);
  out.SetSize(rows, cols);
  for (int i = 0; i < rows; ++i) {
    S* o = out.Row(i);
    const V* a = acc.data() + static_cast<size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) o[j] = Vals::ToOutput(a[j], table.Shift());
    if (track) {
      Coordinates* c = coords.Row(i);
      for (int j = 0; j < cols; ++j)
        if (a[j] == Vals::kNone) c[j] = {0, 0};
    }
  }
  return !table.IsEmpty();
}

// Tool-tip heights negated: a finite tip t stands as -t in fine units, every reserved value as
// nothing. The maximum over the footprint of (-t - fine) is then minus the lowest cutter surface.
struct SNegatedTip {
  using S = int;
  using V = int64_t;
  static constexpr V kNone = INT64_MIN;
  static V FromSource(int t, int shift) {
    if (t <= static_cast<int>(0x80000002) || t == INT_MAX) return kNone;
    return -static_cast<V>(t) * (V(1) << shift);
  }
  static V FromFine(int64_t fine, int) { return fine; }
};

}  // namespace

void CALCalcSweptSurface(CALProgress* progress, const CALMatrix<int>& tips, const CALCutterTable& table,
                         std::vector<int64_t>& out) {
  CALMatrix<Coordinates> unused;
  RunPieces<SNegatedTip>(progress, tips, table, false, out, unused);
  // min over d of (t + floor(fine / 2^shift)) = floor(min over d of (t * 2^shift + fine) / 2^shift).
  for (int64_t& v : out) v = v == SNegatedTip::kNone ? INT64_MAX : (-v) >> table.Shift();
}

template <class Tool>
bool CALGridCSpace<Tool>::Compute(CALProgress* progress, const CALMatrix<T>& source, const CALCutterTable& table,
                                  bool toolCoordinates, CALMatrix<T>& out) {
  return ComputeCSpace<T>(progress, source, table, toolCoordinates, out, mToolCoordinates);
}

template class CALGridCSpace<CALTvxFlatTool<int>>;
template class CALGridCSpace<CALTvxCompoundTool<int>>;
template class CALGridCSpace<CALTvxCompoundTool<float>>;
template class CALGridCSpace<CALTvxHolder<int>>;
