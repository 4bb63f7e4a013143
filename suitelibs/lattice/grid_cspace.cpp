#include "suitelibs/lattice/grid_cspace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/threads/job_handlers.h"
#include "foundation/threads/thread_types.h"
#include "suitelibs/geomprim/multithreading_context.h"

namespace {

// Values of the computation: source heights in fine units minus fine table heights. Integer grids
// work in 64-bit integers (exact); float grids in double, the table being exact there too.
template <class S>
struct SValues;

template <>
struct SValues<int> {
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
  using V = double;
  static constexpr V kNone = -std::numeric_limits<double>::infinity();

  static V FromSource(float s, int) {
    if (!(s > -1e18f)) return kNone;  // also NaN
    if (s >= 1e18f) return 1e18;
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

// Where the results of one row transform go: up to two output rows (a source row serves the
// output rows di above and di below it), each with its signed row offset.
template <class V>
struct SSink {
  V* acc[2];
  Coordinates* coords[2];
  short di[2];
  int count;

  void operator()(int y, V value, int dj) const {
    for (int k = 0; k < count; ++k) {
      V& a = acc[k][y];
      if (coords[k]) {
        Coordinates& c = coords[k][y];
        const short sdj = static_cast<short>(dj);
        if (value > a || (value == a && (di[k] < c.x || (di[k] == c.x && sdj < c.y)))) {
          a = value;
          c = {di[k], sdj};
        }
      } else if (value > a) {
        a = value;
      }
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
// (k[0 .. w]): a deque of candidates in position order, each with the first output it wins; the
// crossing of two candidates is searched from a guess (the previous crossing moved along) by
// galloping and bisection. Ties go to the smallest v.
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
    advance(y);
    const int last = std::min(n - 1, y + w);
    for (; next <= last; ++next) {
      if (val[next] == kNone) continue;
      const int v = next;
      int from = y;
      while (tail > head) {
        const int b = pos[tail - 1];
        const bool reigning = tail - 1 == head;
        // First output in [y, b + w] where v is strictly better than b; b + w + 1 when none.
        const auto better = [&](int at) { return value(v, at) > value(b, at); };
        const int hi = b + w;
        const int guess = std::clamp(reigning ? y : start[tail - 1] + (v - b), y, hi);
        int lo, up;  // better(lo) false or lo = y - 1; better(up) true or up = hi + 1
        if (better(guess)) {
          up = guess;
          lo = y - 1;
          for (int step = 1; up - step >= y; step <<= 1) {
            if (!better(up - step)) {
              lo = up - step;
              break;
            }
            up -= step;
          }
        } else {
          lo = guess;
          up = hi + 1;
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
        const int since = reigning ? y : std::max(start[tail - 1], y);
        if (up <= since) {
          --tail;
          continue;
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

// Everything a band job needs for one piece of the table.
template <class S>
struct SPass {
  using V = typename SValues<S>::V;
  const CALMatrix<S>* source;
  const CALCutterTable::CPiece* piece;
  std::vector<std::vector<V>> kernel;  // per row: the table in computation values
  std::vector<V>* acc;
  CALMatrix<Coordinates>* coords;
  int shift;
};

template <class S>
class CBandJob : public KORMT::IKorJob {
 public:
  using V = typename SValues<S>::V;

  explicit CBandJob(const SPass<S>& pass) : mPass(pass) {}

  // Output rows [x0, x1).
  void Run(ULONG_PTR x0, ULONG_PTR x1) override { RunRows(static_cast<int>(x0), static_cast<int>(x1)); }
  std::u16string GetJobName() const override { return u"C-space row band"; }

  void RunRows(int x0, int x1) const {
    const CALMatrix<S>& src = *mPass.source;
    const CALCutterTable::CPiece& piece = *mPass.piece;
    const int rows = src.Rows();
    const int cols = src.Columns();
    const int reach = piece.Rows() - 1;
    const bool track = mPass.coords != nullptr;
    SScratch<V> scratch;
    scratch.val.resize(cols);
    V* val = scratch.val.data();
    for (int u = std::max(0, x0 - reach); u < std::min(rows, x1 + reach); ++u) {
      const S* in = src.Row(u);
      bool any = false;
      for (int j = 0; j < cols; ++j) {
        val[j] = SValues<S>::FromSource(in[j], mPass.shift);
        any = any || val[j] != SValues<S>::kNone;
      }
      if (!any) continue;
      for (int di = 0; di <= reach; ++di) {
        // Source row u = x + d serves output row u - di (d = di) and u + di (d = -di).
        SSink<V> sink{};
        const int targets[2] = {u - di, u + di};
        for (int t = 0; t < (di == 0 ? 1 : 2); ++t) {
          const int x = targets[t];
          if (x < x0 || x >= x1) continue;
          sink.acc[sink.count] = mPass.acc->data() + static_cast<size_t>(x) * cols;
          sink.coords[sink.count] = track ? mPass.coords->Row(x) : nullptr;
          sink.di[sink.count] = static_cast<short>(t == 0 ? di : -di);
          ++sink.count;
        }
        if (sink.count == 0) continue;
        const int w = piece.HalfWidth(di);
        const V* k = mPass.kernel[di].data();
        if (piece.IsFlatRow(di))
          FlatRow(val, cols, w, k[0], track, scratch, sink);
        else
          ConvexRow(val, cols, k, w, scratch, sink);
      }
    }
  }

 private:
  const SPass<S>& mPass;
};

// Runs the job over row bands: one band per acquired thread, or all rows on the calling thread
// when NC multithreading is off or no thread is free. A batch that did not finish is run again on
// the calling thread (the maximum makes rows computed twice harmless).
template <class S>
void RunBands(CBandJob<S>& job, int rows) {
  if (rows <= 1 || !NALMultiThreadingContext::IsNcEnabled()) {
    job.RunRows(0, rows);
    return;
  }
  CKorParallelThreadsHandler handler(0, 0, KORMT::eAP_Available);
  const int threads = static_cast<int>(handler.AvailableThreadsNumber());
  if (threads <= 1) {
    job.RunRows(0, rows);
    return;
  }
  const int bands = std::min(threads, rows);
  for (int b = 0; b < bands; ++b) {
    const int x0 = static_cast<int>(static_cast<int64_t>(rows) * b / bands);
    const int x1 = static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / bands);
    handler.AppendJob(KORMT::JOB_DESCRIPTOR{&job, static_cast<ULONG_PTR>(x1), static_cast<ULONG_PTR>(x0)});
  }
  if (handler.Execute(nullptr) != KORMT::MT_OK) job.RunRows(0, rows);
}

template <class S>
bool ComputeCSpace(CALProgress* progress, const CALMatrix<S>& source, const CALCutterTable& table, bool track,
                   CALMatrix<S>& out, CALMatrix<Coordinates>& coords) {
  using V = typename SValues<S>::V;
  const int rows = source.Rows();
  const int cols = source.Columns();
  std::vector<V> acc(static_cast<size_t>(rows) * cols, SValues<S>::kNone);
  if (track)
    coords.SetSize(rows, cols);
  else
    coords.Free();
  const auto& pieces = table.Pieces();
  std::optional<CALProgress> sub;
  if (progress) sub.emplace(static_cast<unsigned>(pieces.size()), *progress);
  for (size_t p = 0; p < pieces.size() && rows > 0 && cols > 0; ++p) {
    if (sub) sub->Step(static_cast<unsigned>(p + 1));
    SPass<S> pass{&source, &pieces[p], {}, &acc, track ? &coords : nullptr, table.Shift()};
    pass.kernel.resize(pieces[p].Rows());
    for (int i = 0; i < pieces[p].Rows(); ++i) {
      const int64_t* fine = pieces[p].Row(i);
      for (int j = 0; j <= pieces[p].HalfWidth(i); ++j) pass.kernel[i].push_back(SValues<S>::FromFine(fine[j], table.Shift()));
    }
    CBandJob<S> job(pass);
    RunBands(job, rows);
  }
  if (sub) sub->Finish();
  out.SetSize(rows, cols);
  for (int i = 0; i < rows; ++i) {
    S* o = out.Row(i);
    const V* a = acc.data() + static_cast<size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) o[j] = SValues<S>::ToOutput(a[j], table.Shift());
    if (track) {
      Coordinates* c = coords.Row(i);
      for (int j = 0; j < cols; ++j)
        if (a[j] == SValues<S>::kNone) c[j] = {0, 0};
    }
  }
  return !table.IsEmpty();
}

}  // namespace

template <class Tool>
bool CALGridCSpace<Tool>::Compute(CALProgress* progress, const CALMatrix<T>& source, const CALCutterTable& table,
                                  bool toolCoordinates, CALMatrix<T>& out) {
  return ComputeCSpace<T>(progress, source, table, toolCoordinates, out, mToolCoordinates);
}

template class CALGridCSpace<CALTvxFlatTool<int>>;
template class CALGridCSpace<CALTvxCompoundTool<int>>;
template class CALGridCSpace<CALTvxCompoundTool<float>>;
template class CALGridCSpace<CALTvxHolder<int>>;
