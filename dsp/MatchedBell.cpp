/*
 * Turns an analog section into digital stages by fitting squared magnitudes, written as
 * polynomials in s = sin²(w/2), which runs from 0 at DC to 1 at half the sample rate. Both designs
 * place second-order poles first, hold DC and one band frequency exactly, and fit what is left of
 * the numerator's power over a set of frequencies before factoring it into coefficients. The
 * third-order fit shares its log-spaced frequencies through a process-wide table of slots claimed
 * by compare-and-swap; the bell keeps its points in a grid the caller owns. Cuts and inverted
 * sections are designed as their inverse, then numerator and denominator are swapped.
 */
#include "dsp/MatchedBell.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "cmake/TargetClones.h"
#include "dsp/BandPrototypes.h"
#include "dsp/MatchedSections.h"
#include "dsp/Pi.h"

namespace orvane {

namespace {

// The first-order pole at z = −0.45 as the pole parameter ((1 − p)/(1 + p))².
constexpr double kNeutralPole = 0.14387633769322236;
constexpr int kLogPointCount = 16;
constexpr int kCacheSlots = 8;

double sinSq(double w) {
  const double h = std::sin(0.5 * w);
  return h * h;
}

// The biquad's squared magnitude at s. The numerator is held by its power at DC, p², its power at
// half the rate, m², and a cross term that vanishes at both ends.
double biquadPower(const Biquad& b, double s) {
  const double p = b.b0 + b.b1 + b.b2;
  const double m = b.b0 - b.b1 + b.b2;
  const Spectrum num{p * p, m * m, -4.0 * b.b0 * b.b2};
  return num.at(s) / denominatorPower(b.a1, b.a2, s);
}

// ---- the log-spaced fit frequencies of a sample rate, cached without locks ----

struct LogPoints {
  double rate = 0.0;
  std::atomic<int> count{0};
  double freq[kLogPointCount] = {};
  double sinSq[kLogPointCount] = {};
};

// Slots are not released, so the first eight claims last for the life of the process; once they
// are taken, a further rate is computed on the caller's stack at each call.
LogPoints gLogPoints[kCacheSlots];
// Per slot: 0 empty, 1 being filled, 2 ready. A ready slot is never written again.
std::atomic<int> gLogPointState[kCacheSlots];

constexpr int kEmpty = 0, kFilling = 1, kReady = 2;

template <typename Append>
void computeLogPoints(double fs, Append append) {
  // The last point sits on top itself, so the strict test against fs/2 can drop it: at 32 kHz top
  // is 16000 and 15 points remain, at 44.1 kHz top is 20000 and 16 remain.
  const double top = std::min(fs / 2.0, 20000.0);
  for (int k = 0; k < kLogPointCount; ++k) {
    const double f = 20.0 * std::pow(top / 20.0, k / 15.0);
    if (f > 15.0 && f < fs / 2.0) append(f, sinSq(2.0 * kPi * f / fs));
  }
}

// The log points of fs: from a ready slot, from a slot this call fills, or computed into
// `local` when every slot is taken.
const double* logPoints(double fs, LogPoints& local, int& count, const double*& sinSqOut) {
  for (int i = 0; i < kCacheSlots; ++i) {
    LogPoints& slot = gLogPoints[i];
    int state = gLogPointState[i].load(std::memory_order_acquire);
    // The exchange lets one thread fill the slot. A loser gets the current state back in state: if
    // the slot is ready it can still match below, if it is being filled the search moves on
    // without waiting, so two slots may end up holding the same rate.
    if (state == kEmpty &&
        gLogPointState[i].compare_exchange_strong(state, kFilling, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
      slot.rate = fs;
      slot.count.store(0, std::memory_order_relaxed);
      computeLogPoints(fs, [&](double f, double s) {
        const int n = slot.count.load(std::memory_order_relaxed);
        slot.freq[n] = f;
        slot.sinSq[n] = s;
        slot.count.store(n + 1, std::memory_order_release);
      });
      // The release store publishes rate and points together; readers look at them only after an
      // acquire load has returned kReady.
      gLogPointState[i].store(kReady, std::memory_order_release);
      state = kReady;
    }
    if (state == kReady && slot.rate == fs) {
      count = slot.count.load(std::memory_order_acquire);
      sinSqOut = slot.sinSq;
      return slot.freq;
    }
  }
  int n = 0;
  computeLogPoints(fs, [&](double f, double s) {
    local.freq[n] = f;
    local.sinSq[n] = s;
    ++n;
  });
  count = n;
  sinSqOut = local.sinSq;
  return local.freq;
}

// Solves m·x = r for a 3×3 system by elimination with partial pivoting.
void solve3(double m[3][3], double r[3], double x[3]) {
  // Works in place, so m and r are destroyed. A zero pivot is not caught and gives non-finite
  // results; the caller has to keep the system regular.
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int i = c + 1; i < 3; ++i)
      if (std::abs(m[i][c]) > std::abs(m[p][c])) p = i;
    if (p != c) {
      for (int j = 0; j < 3; ++j) std::swap(m[c][j], m[p][j]);
      std::swap(r[c], r[p]);
    }
    for (int i = c + 1; i < 3; ++i) {
      const double f = m[i][c] / m[c][c];
      for (int j = c; j < 3; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  for (int c = 2; c >= 0; --c) {
    double v = r[c];
    for (int j = c + 1; j < 3; ++j) v -= m[c][j] * x[j];
    x[c] = v / m[c][c];
  }
}

// A real root of V + U·s + S·s² + R·s³ (R not negligible), preferring one just above 1.
double cubicRoot(double r, double s, double u, double v) {
  const double a = s / r, b = u / r, c = v / r;
  const double qd = (a * a - 3.0 * b) / 9.0;
  const double rd = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  double o;
  // Three distinct real roots, taken in trigonometric form; the other branch has a single real
  // root or repeated ones.
  if (rd * rd < qd * qd * qd) {
    const double theta = std::acos(rd / std::sqrt(qd * qd * qd));
    const double sq = std::sqrt(qd);
    double roots[3], keys[3];
    for (int i = 0; i < 3; ++i) {
      roots[i] = -2.0 * sq * std::cos(theta / 3.0 + i * 2.0 * kPi / 3.0) - a / 3.0;
      // The smallest key wins. Roots above 1 get keys between −1 and 0, nearest to 1 first, then
      // come negative roots, and roots in (0, 1) are the last resort. Roots 0.5, 1.25 and 4 give
      // 1e200, −0.8 and −0.25, so 1.25 is taken.
      keys[i] = 1.0 / roots[i] < 1.0 ? -1.0 / roots[i] : 1e200;
    }
    if (keys[2] < keys[0] && keys[2] < keys[1])
      o = roots[2];
    else if (keys[1] < keys[0])
      o = roots[1];
    else
      o = roots[0];
  } else {
    // The sign is opposite to rd so that the two terms under the cube root add instead of
    // cancelling. big is 0 for a triple root, where qd / big would be 0/0.
    const double big =
        -(rd < 0.0 ? -1.0 : 1.0) * std::cbrt(std::abs(rd) + std::sqrt(rd * rd - qd * qd * qd));
    const double small = big != 0.0 ? qd / big : 0.0;
    o = big + small - a / 3.0;
  }
  // Two Newton steps win back digits the closed form loses to cancellation; a zero slope skips the
  // step.
  for (int step = 0; step < 2; ++step) {
    const double d = u + 2.0 * s * o + 3.0 * r * o * o;
    if (d != 0.0) o -= (v + u * o + s * o * o + r * o * o * o) / d;
  }
  return o;
}

// Scalars of one bell fit: boost factor a, Q, the pole coefficients, the numerator's power at DC
// (kdc), and the line u = u0 + c·v that keeps the band frequency exact.
struct BellRows {
  double a, q, a1, a2, kdc, u0, c;
};

// The matched bell's fit rows at the grid points, each on its own, so that processors with
// AVX2 take four points to a vector (the same operations lane by lane, nothing contracted).
// The terms of denominatorPower are written out to take 1 − s from the grid.
ORVANE_TARGET_CLONES("avx2", "default")
void bellRows(const BellRows& k, const BellGrid& g, double* __restrict us, double* __restrict vs,
              double* __restrict ws, double* __restrict xs, double* __restrict ys) {
  const double a = k.a, q = k.q, aq = k.a * k.q;
  const double kdc = k.kdc, u0 = k.u0, c = k.c;
  const double p = 1.0 + k.a1 + k.a2, m = 1.0 - k.a1 + k.a2;
  const double pp = p * p, mm = m * m, a16 = 16.0 * k.a2;
  const int n = g.count;
  for (int i = 0; i < n; ++i) {
    const double s = g.sines[i];
    const double rest = g.rest[i];
    const double x = g.x[i];
    const double nx = x * a / q;
    const double dx = x / aq;
    // rd is the numerator power wanted at this point, the analog power times the digital
    // denominator's. Dividing by it makes the residual us·u + vs·v − ws a relative error; with u =
    // u0 + c·v it becomes xs + v·ys, a line in v alone.
    const double rd =
        (g.rr[i] + nx * nx) / (g.rr[i] + dx * dx) * (pp * rest + mm * s - a16 * s * rest);
    const double u = s / rd;
    const double v = g.cross[i] / rd;
    const double t = 1.0 - kdc * rest / rd;
    us[i] = u;
    vs[i] = v;
    ws[i] = t;
    xs[i] = u0 * u - t;
    ys[i] = c * u + v;
  }
}

}  // namespace

// A slot still being filled is not counted, and a rate held by two slots counts twice.
int cachedFitRates() {
  int n = 0;
  for (int i = 0; i < kCacheSlots; ++i)
    if (gLogPointState[i].load(std::memory_order_acquire) == kReady) ++n;
  return n;
}

// The result's stages are filled in even when ok is false, so callers must test ok before using
// them. The frequencies below divide by d2 and n2, so the section must be truly second order above
// and below.
ThirdOrderFit fitThird(const AnalogSection& g, double f0, double fs, const Biquad* reference,
                       double weight) {
  // Orientation: fit whichever of the section and its inverse has its poles below its zeros
  // (or, at equal frequencies, the less resonant zeros), and invert the result.
  const double wp2 = g.d0 / g.d2;
  const double wz2 = g.n0 / g.n2;
  const bool inverted =
      0.999999999 * wp2 > wz2 || (std::abs(wz2 - wp2) <= 1e-9 * wp2 &&
                                  g.n1 / std::sqrt(g.n0 * g.n2) < g.d1 / std::sqrt(g.d0 * g.d2));
  const AnalogSection w = inverted ? AnalogSection{g.d0, g.d1, g.d2, g.n0, g.n1, g.n2} : g;
  if (weight == 0.0) reference = nullptr;

  const double w0 = 2.0 * kPi * f0 / fs;
  double a1, a2;
  matchedPoles(std::min(kPi, std::sqrt(w.d0 / w.d2) * w0), w.d1 / (2.0 * std::sqrt(w.d0 * w.d2)),
               a1, a2);

  auto target = [&](double x, double s) {
    const double t = power(w, x);
    if (!reference) return t;
    // The correction is measured on the section as given, so it divides when the inverse is being
    // fitted. With weight 0.5, a reference of four times the analog power scales the target by 2;
    // with weight 1 the target is the reference itself.
    const double c = std::pow(biquadPower(*reference, s) / power(g, x), weight);
    return inverted ? t / c : t * c;
  };

  constexpr int kMaxPoints = kLogPointCount + 8;
  double sk[kMaxPoints], wt[kMaxPoints], nk[kMaxPoints];
  int n = 0;
  {
    LogPoints local;
    int count = 0;
    const double* sines = nullptr;
    const double* freqs = logPoints(fs, local, count, sines);
    for (int i = 0; i < count; ++i) {
      sk[n] = sines[i];
      wt[n] = 1.0;
      // The numerator power that would hit the target once the second-order poles are in place.
      nk[n] = denominatorPower(a1, a2, sines[i]) * target(freqs[i] / f0, sines[i]);
      ++n;
    }
  }
  const double qp = std::sqrt(g.d0 * g.d2) / g.d1;
  const double qz = std::sqrt(g.n0 * g.n2) / g.n1;
  // Resonant sections draw the eight extra points closer to f0: pole and zero Q of 4 give a span
  // of 0.5, which is ±0.75 octave.
  const double span = std::pow(qp * qz, -0.25);
  for (int k = 0; k < 8; ++k) {
    const double f = f0 * std::pow(2.0, span * (-1.5 + 3.0 * k / 7.0));
    // Full weight up to 0.9 of half the sample rate, then a linear fall to 0 there (0.5 at 0.95);
    // below 20 Hz it fades to 0 at 15 Hz. The negated test also drops a NaN weight.
    double weightK = (1.0 - f / (fs / 2.0)) / (1.0 - 0.9);
    if (f < 20.0) weightK = std::min(weightK, std::log(f / 15.0) / std::log(4.0 / 3.0));
    if (!(weightK > 0.0)) continue;
    const double s = sinSq(2.0 * kPi * f / fs);
    sk[n] = s;
    wt[n] = std::min(1.0, weightK);
    nk[n] = denominatorPower(a1, a2, s) * target(f / f0, s);
    ++n;
  }

  // The frequency of the exact match, kept off half the sample rate for high bands.
  const double wc = std::min(0.9 * kPi, w0);
  const double sc = sinSq(wc);
  const double nc = denominatorPower(a1, a2, sc) * target(wc / w0, sc);
  double p0 = w.n0 * w.n0 / (w.d0 * w.d0);
  if (reference) {
    const double rp = reference->b0 + reference->b1 + reference->b2;
    const double rq = 1.0 + reference->a1 + reference->a2;
    const double b = std::pow((rp * rp / (rq * rq)) / (g.n0 * g.n0 / (g.d0 * g.d0)), weight);
    p0 = inverted ? p0 / b : p0 * b;
  }
  const double pk = 1.0 + a1 + a2;
  const double kdc = p0 * pk * pk;

  // The model is kdc + U·s + alpha·s² + beta·s³ = nk·((1 − s) + q·s), with q the extra pole's
  // parameter. U is eliminated by demanding equality at sc, which leaves a system linear in alpha,
  // beta and q whose row is zero at s = sc.
  double rows[kMaxPoints][4];
  for (int i = 0; i < n; ++i) {
    const double s = sk[i];
    rows[i][0] = s * s - s * sc;
    rows[i][1] = s * s * s - s * sc * sc;
    rows[i][2] = s * (nc - nk[i]);
    rows[i][3] = nk[i] * (1.0 - s) - kdc - (s / sc) * (nc * (1.0 - sc) - kdc);
  }

  double q = kNeutralPole, alpha = 0.0, beta = 0.0;
  for (int solve = 0; solve < 3; ++solve) {
    double ck[kMaxPoints];
    double m[3][3] = {}, r[3] = {};
    for (int i = 0; i < n; ++i) {
      // Dividing by the pole factor of the previous q turns the linear residual into a relative
      // error, which is why the solve is repeated.
      ck[i] = wt[i] / (((1.0 - sk[i]) + q * sk[i]) * nk[i]);
      const double row[3] = {ck[i] * rows[i][0], ck[i] * rows[i][1], ck[i] * rows[i][2]};
      const double rhs = ck[i] * rows[i][3];
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) m[a][b] += row[a] * row[b];
        r[a] += row[a] * rhs;
      }
    }
    // A light ridge towards the neutral pole keeps the system regular.
    const double lambda = 1e-6 * (m[0][0] + m[1][1] + m[2][2]) + 0.001 * m[2][2];
    m[2][2] += lambda;
    // The right side must grow with the diagonal; otherwise the ridge would pull q towards 0
    // instead of the neutral pole.
    r[2] += lambda * kNeutralPole;
    double x[3];
    solve3(m, r, x);
    alpha = x[0];
    beta = x[1];
    // These bounds keep the extra pole's coefficient p within about ±0.82, inside the unit circle.
    q = std::clamp(x[2], 0.01, 100.0);
    if (solve == 1) {
      double e[kMaxPoints], emax = 0.0;
      for (int i = 0; i < n; ++i) {
        // Dividing by wt leaves the bare relative error. The last solve then leans on the worst
        // points, while the 1e-12 keeps a perfectly fitted point from losing its weight entirely.
        e[i] = std::abs(alpha * rows[i][0] + beta * rows[i][1] + x[2] * rows[i][2] - rows[i][3]) *
               ck[i] / wt[i];
        emax = std::max(emax, e[i]);
      }
      // With every error 0 (or none finite) there is nothing to reweight.
      if (emax > 0.0 && std::isfinite(emax))
        for (int i = 0; i < n; ++i) wt[i] *= std::sqrt(e[i] / emax + 1e-12);
    }
  }

  ThirdOrderFit fit;
  fit.ok = true;
  const double sq = std::sqrt(q);
  // Inverts q = ((1 − p)/(1 + p))²: the neutral 0.1439 gives sq = 0.379 and p = 0.45. The factor h
  // then scales the cubic to the real denominator 1 + p/z.
  const double p = (1.0 - sq) / (1.0 + sq);
  const double h = (1.0 + p) * (1.0 + p);
  const double cr = h * beta;
  const double cs = h * alpha;
  const double cu =
      h * (nc * (q * sc + 1.0 - sc) - kdc - alpha * sc * sc - beta * sc * sc * sc) / sc;
  const double cv = h * kdc;
  double qzero = 1.0, v2 = cv, u2 = cu, s2 = cs;
  if (std::abs(cr) > (std::abs(cs) + std::abs(cu) + std::abs(cv)) * 1e-12) {
    const double o = cubicRoot(cr, cs, cu, cv);
    // A root inside [0, 1] is a zero of the power on the unit circle: no real first stage.
    if (o >= 0.0 && o <= 1.0) fit.ok = false;
    // Splitting off the factor 1 − s/o leaves a first-order zero whose power at half the rate,
    // relative to DC, is 1 − 1/o: 0.2 for o = 1.25, 1.5 for o = −2.
    qzero = std::max(0.0, 1.0 - 1.0 / o);
    // The quadratic is divided out from the top for small roots and from the constant for large
    // ones, so rounding errors are shrunk rather than amplified.
    if (std::abs(o) <= 1.0) {
      s2 = -o * cr;
      u2 = -o * (o * cr + cs);
      v2 = -o * (o * (o * cr + cs) + cu);
    } else {
      v2 = cv;
      u2 = cu + cv / o;
      s2 = cs + u2 / o;
    }
  }
  const Spectrum quad{v2, v2 + u2 + s2, -s2 / 4.0};
  if (!(quad.lowest() > 0.0)) fit.ok = false;
  double c0, c1, c2;
  factorSpectrum(quad, c0, c1, c2);
  // The first stage has unity gain at DC, so the second carries the section's DC gain.
  c0 /= 1.0 + p;
  c1 /= 1.0 + p;
  c2 /= 1.0 + p;

  const double sz = std::sqrt(qzero);
  const double f0b = (1.0 + p) * (1.0 + sz) / 2.0;
  const double f1b = (1.0 + p) * (1.0 - sz) / 2.0;
  if (inverted) {
    fit.second = {1.0 / c0, a1 / c0, a2 / c0, c1 / c0, c2 / c0};
    fit.first = {1.0 / f0b, p / f0b, 0.0, f1b / f0b, 0.0};
  } else {
    fit.second = {c0, c1, c2, a1, a2};
    fit.first = {f0b, f1b, 0.0, p, 0.0};
  }
  return fit;
}

Biquad matchedBell(double f0, double gainDb, double q, double fs, BellGrid* cache) {
  return matchedBell(f0, gainDb, q, fs, cache, std::pow(10.0, std::abs(gainDb) / 40.0));
}

Biquad matchedBell(double f0, double gainDb, double q, double fs, BellGrid* cache, double a) {
  if (!cache) {
    BellGrid local;
    return matchedBell(f0, gainDb, q, fs, &local, a);
  }
  auto pw = [a, q](double x) {
    const double r = 1.0 - x * x;
    const double nx = x * a / q;
    const double dx = x / (a * q);
    return (r * r + nx * nx) / (r * r + dx * dx);
  };

  const double w0 = 2.0 * kPi * f0 / fs;
  const double wmax = std::min(kPi, 2.0 * kPi * 20000.0 / fs);
  const double wb = std::min(kPi, w0);
  double a1, a2;
  matchedPoles(wb, 1.0 / (2.0 * q * a), a1, a2);
  const double pk = 1.0 + a1 + a2;
  const double kdc = pk * pk;

  // A log grid plus points at half-octave-per-Q steps either side of the band.
  BellGrid& g = *cache;
  // Gain is not part of the key because none of the stored values depends on it. The grid holds at
  // most 16 + 8 = 24 points, the size of its arrays.
  if (!(g.valid && g.f0 == f0 && g.q == q && g.fs == fs)) {
    int count = 0;
    const double wlo = std::min(wmax / 64.0, wb / 8.0);
    const double r = std::pow(wmax / wlo, 1.0 / 15.0);
    for (int i = 0; i < 16; ++i) g.w[count++] = std::min(wmax, wlo * std::pow(r, i));
    // With Q = 1 the steps are half an octave and reach two octaves either side; a higher Q packs
    // them closer.
    const double t = std::pow(2.0, 0.5 / q);
    double tk = 1.0;
    for (int k = 1; k <= 4; ++k) {
      tk *= t;
      if (wb * tk < wmax) g.w[count++] = wb * tk;
      if (wb / tk > wlo && wb / tk < wmax) g.w[count++] = wb / tk;
    }
    for (int i = 0; i < count; ++i) {
      g.sines[i] = sinSq(g.w[i]);
      g.x[i] = g.w[i] / w0;
      const double r = 1.0 - g.x[i] * g.x[i];
      g.rr[i] = r * r;
      g.rest[i] = 1.0 - g.sines[i];
      g.cross[i] = 4.0 * g.sines[i] * g.rest[i];
    }
    g.sc = sinSq(wb);
    g.count = count;
    g.f0 = f0;
    g.q = q;
    g.fs = fs;
    // A NaN setting never matches, so such a grid is never reused.
    g.valid = true;
  }
  const int n = g.count;

  const double sc = g.sc;
  const double rc = pw(wb / w0);
  const double u0 = (rc * denominatorPower(a1, a2, sc) - kdc * (1.0 - sc)) / sc;
  const double c = -4.0 * (1.0 - sc);
  double us[24], vs[24], ws[24], xs[24], ys[24];
  const BellRows bell{a, q, a1, a2, kdc, u0, c};
  bellRows(bell, g, us, vs, ws, xs, ys);
  double sxy = 0.0, syy = 0.0;
  for (int i = 0; i < n; ++i) {
    sxy += xs[i] * ys[i];
    syy += ys[i] * ys[i];
  }
  // Minimises the largest relative error, starting from the least-squares v.
  double v = minimaxLine(xs, ys, n, syy > 0.0 ? -sxy / syy : 0.0);
  double u = u0 + c * v;

  // Above half the sample rate the exact match at π says little; lean towards a free fit
  // that also sees the top of the band.
  const double lean = std::clamp((w0 / kPi - 1.0) / 0.15, 0.0, 1.0);
  if (lean > 0.0) {
    FitPoints rows;
    rows.dc = kdc;
    for (int i = 0; i < n; ++i) {
      rows.nyquistCoef[i] = us[i];
      rows.crossCoef[i] = vs[i];
      rows.target[i] = ws[i];
    }
    rows.count = n;
    auto addRow = [&](double wr) {
      const double s = sinSq(wr);
      const double rd = pw(wr / w0) * denominatorPower(a1, a2, s);
      rows.nyquistCoef[rows.count] = s / rd;
      rows.crossCoef[rows.count] = 4.0 * s * (1.0 - s) / rd;
      rows.target[rows.count] = 1.0 - kdc * (1.0 - s) / rd;
      ++rows.count;
    };
    if ((kPi + wmax) / 2.0 > wmax) addRow((kPi + wmax) / 2.0);
    if (2.0 * kPi * 20000.0 / fs < kPi) {
      rows.nyquistCoef[rows.count] = 1.0 / (denominatorPower(a1, a2, 1.0) * pw(kPi / w0));
      rows.crossCoef[rows.count] = 0.0;
      rows.target[rows.count] = 1.0;
      ++rows.count;
    }
    // Passing n leaves the rows added above the grid at their initial weight while the grid rows
    // are reweighted.
    const Spectrum fit = freeFit({kdc, 0.0, 0.0}, rows, n);
    double sdr = 0.0, sdd = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = us[i] * (fit.nyquist - u) + vs[i] * (fit.cross - v);
      const double res = us[i] * u + vs[i] * v - ws[i];
      sdr += d * res;
      sdd += d * d;
    }
    // The step along the line to the free fit with the least squared error on the grid. A fit that
    // does not help, or is not finite, gives no step and leaves u and v alone.
    const double step = sdd > 0.0 ? std::clamp(-sdr / sdd, 0.0, 1.0) : 0.0;
    if (step > 0.0) {
      u += lean * step * (fit.nyquist - u);
      v += lean * step * (fit.cross - v);
    }
  }

  double c0, c1, c2;
  factorSpectrum({kdc, u, v}, c0, c1, c2);
  // The boost's zeros are the cut's poles. Where the fit loses its digits (very low bands at
  // high rates with extreme gain and Q) they can reach the unit circle; take the matched
  // zeros then, scaled to unity gain at DC.
  const double zr = c2 / c0, zs = c1 / c0;
  // The two bounds hold exactly when both zeros lie strictly inside the unit circle, which a cut
  // needs because they become its poles. Written as a negation, the test also catches NaN.
  if (!(std::isfinite(zr) && std::isfinite(zs) && std::abs(zr) < 1.0 && std::abs(zs) < 1.0 + zr)) {
    double z1, z2;
    matchedPoles(wb, a / (2.0 * q), z1, z2);
    c0 = pk / (1.0 + z1 + z2);
    c1 = c0 * z1;
    c2 = c0 * z2;
  }
  if (gainDb >= 0.0) return {c0, c1, c2, a1, a2};
  return {1.0 / c0, a1 / c0, a2 / c0, c1 / c0, c2 / c0};
}

}  // namespace orvane
