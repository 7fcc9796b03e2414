#include "dsp/MatchedSections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cmake/TargetClones.h"
#include "dsp/BandPrototypes.h"
#include "dsp/Pi.h"

namespace orvane {

namespace {

constexpr int kGridCapacity = 22;

double sinSq(double w) {
  const double h = std::sin(0.5 * w);
  return h * h;
}

struct Grid {
  double w[kGridCapacity];
  int count = 0;
};

// Three points around a pole or zero pair at wp with quality qp, strictly inside (lo, hi).
void addAround(Grid& grid, double wp, double qp, double lo, double hi) {
  const double t = std::pow(2.0, 0.5 / std::max(0.5, qp));
  const double points[3] = {wp / t, wp, wp * t};
  for (double w : points)
    if (w > lo && w < hi) grid.w[grid.count++] = w;
}

// Everything a matched design derives from the section, the band frequency and the rate.
struct Setting {
  AnalogSection sec;
  double w0, wmax, wc, wlo, xc, sc;
  double p0, g0, rc;
  Grid grid;

  double relative(double x) const { return power(sec, x) / (g0 * g0); }
};

Setting settingOf(const AnalogSection& sec, double f0, double fs) {
  Setting st;
  st.sec = sec;
  st.w0 = 2.0 * kPi * f0 / fs;
  st.wmax = std::min(kPi, 2.0 * kPi * 20000.0 / fs);
  st.wc = std::min(st.w0, 0.9 * kPi);
  st.wlo = std::min(st.wmax / 64.0, st.wc / 8.0);
  st.xc = st.wc / st.w0;
  st.sc = sinSq(st.wc);

  const double r = std::pow(st.wmax / st.wlo, 1.0 / 15.0);
  for (int i = 0; i < 16; ++i)
    st.grid.w[st.grid.count++] = std::min(st.wlo * std::pow(r, i), st.wmax);
  if (sec.d0 > 0.0 && sec.d1 > 0.0) {
    if (sec.d2 > 0.0)
      addAround(st.grid, std::sqrt(sec.d0 / sec.d2) * st.w0, std::sqrt(sec.d0 * sec.d2) / sec.d1,
                st.wlo, st.wmax);
    else
      addAround(st.grid, sec.d0 / sec.d1 * st.w0, 0.5, st.wlo, st.wmax);
  }
  if (sec.n0 > 0.0 && sec.n1 > 0.0) {
    if (sec.n2 > 0.0)
      addAround(st.grid, std::sqrt(sec.n0 / sec.n2) * st.w0, std::sqrt(sec.n0 * sec.n2) / sec.n1,
                st.wlo, st.wmax);
    else
      addAround(st.grid, sec.n0 / sec.n1 * st.w0, 0.5, st.wlo, st.wmax);
  }

  st.p0 = sec.n0 * sec.n0 / (sec.d0 * sec.d0);
  st.g0 = st.p0 > 0.0 ? std::sqrt(st.p0) : 1.0;
  st.rc = st.relative(st.xc);
  return st;
}

double limitPole(double q, double lower) { return q < lower ? lower : std::min(q, 1e12); }

// First-order section; `withDc` selects the variant with a DC gain.
Biquad firstOrder(const Setting& st, bool withDc) {
  const AnalogSection& sec = st.sec;
  const double sc = st.sc;
  const double rc = st.rc;
  double alpha = 0.0, gamma = 0.0, q = 0.0, lower = 1e-12;
  if (withDc) {
    alpha = (rc - 1.0) * (1.0 - sc) / sc;
    const double xn = kPi / st.w0;
    q = (sec.d0 * sec.d0 + sec.d1 * sec.d1 * xn * xn) * st.xc * st.xc * (1.0 - sc) /
        (sc * (xn * xn - st.xc * st.xc) * sec.d0 * sec.d0);
    lower = std::max(1e-12, -alpha / rc);
  } else {
    gamma = rc * (1.0 - sc) / sc;
    const double r = std::exp(-std::min(kPi, sec.d0 / sec.d1 * st.w0));
    q = (1.0 + r) / (1.0 - r);
    q *= q;
  }

  double xs[kGridCapacity], ys[kGridCapacity];
  const int n = st.grid.count;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      const double wi = st.grid.w[i];
      const double ri = st.relative(wi / st.w0);
      const double si = sinSq(wi);
      const double di = ri * ((1.0 - si) + q * si);
      xs[i] = withDc ? (alpha * si + (1.0 - si) - (1.0 - si) * ri) / di
                     : (gamma * si - (1.0 - si) * ri) / di;
      ys[i] = (rc - ri) * si / di;
    }
    q = limitPole(minimaxLine(xs, ys, n, q), lower);
  }

  Biquad b;
  const double sq = std::sqrt(q);
  b.a1 = (1.0 - sq) / (1.0 + sq);
  if (withDc) {
    const double k = st.g0 * (1.0 + b.a1);
    const double t = std::sqrt(std::max(0.0, rc * q + alpha));
    b.b0 = k * (1.0 + t) / 2.0;
    b.b1 = k * (1.0 - t) / 2.0;
  } else {
    b.b0 = ((1.0 + b.a1) / 2.0) * std::sqrt(rc * (q * sc + 1.0 - sc) / sc);
    b.b1 = -b.b0;
  }
  b.b2 = 0.0;
  b.a2 = 0.0;
  return b;
}

// The second-order Low Cut section: a double zero at DC, matched exactly at wc.
Biquad doubleZero(const Setting& st, double a1, double a2) {
  Biquad b;
  b.b0 = std::sqrt(st.rc * denominatorPower(a1, a2, st.sc)) / (4.0 * st.sc);
  b.b1 = -2.0 * b.b0;
  b.b2 = b.b0;
  b.a1 = a1;
  b.a2 = a2;
  return b;
}

Biquad generalFit(const Setting& st, double a1, double a2) {
  const AnalogSection& sec = st.sec;
  const double sc = st.sc;
  const double pk = 1.0 + a1 + a2;
  const double k = st.p0 > 0.0 ? pk * pk : 0.0;

  const int n = st.grid.count;
  double xs[kGridCapacity], ys[kGridCapacity];
  const double u0 = (st.rc * denominatorPower(a1, a2, sc) - k * (1.0 - sc)) / sc;
  const double c = -4.0 * (1.0 - sc);
  double sxy = 0.0, syy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double wi = st.grid.w[i];
    const double si = sinSq(wi);
    const double rd = st.relative(wi / st.w0) * denominatorPower(a1, a2, si);
    const double ui = si / rd;
    const double vi = 4.0 * si * (1.0 - si) / rd;
    const double wr = 1.0 - k * (1.0 - si) / rd;
    xs[i] = u0 * ui - wr;
    ys[i] = c * ui + vi;
    sxy += xs[i] * ys[i];
    syy += ys[i] * ys[i];
  }
  double v = minimaxLine(xs, ys, n, syy > 0.0 ? -sxy / syy : 0.0);
  double u = u0 + c * v;

  const double rz = sec.n0 > 0.0 && sec.n1 > 0.0
                        ? std::exp(-(sec.n1 / (2.0 * std::sqrt(sec.n0 * sec.n2))) *
                                   std::min(kPi, std::sqrt(sec.n0 / sec.n2) * st.w0))
                        : 1.0;
  const double rho = std::max(1e-12, (1.0 - rz) / (1.0 + rz));
  const double mn = 1.0 - a1 + a2;
  const double un = st.relative(kPi / st.w0) * mn * mn;

  // Alternating projections: hold u within ±3 dB of the analog value at half the sample
  // rate and the zeros' product within ±rz, each move coupled so the exact match at wc
  // stays; the last iteration only limits.
  for (int it = 21; it >= 1; --it) {
    const double du = u - std::clamp(u, 0.5 * un, 2.0 * un);
    if (it != 1) v += du / (4.0 * (1.0 - sc));
    u -= du;
    const double sq = (std::sqrt(std::max(0.0, u)) + std::sqrt(k)) / 2.0;
    const double m = sq * sq;
    const double dv = std::clamp(v, -(1.0 - rho * rho) * m, (1.0 / (rho * rho) - 1.0) * m) - v;
    if (du == 0.0 && dv == 0.0) break;
    if (it != 1) u += c * dv;
    v += dv;
  }

  Biquad b;
  factorSpectrum({k, u, v}, b.b0, b.b1, b.b2);
  b.b0 *= st.g0;
  b.b1 *= st.g0;
  b.b2 *= st.g0;
  b.a1 = a1;
  b.a2 = a2;
  return b;
}

// Zeros stay exactly at the notch frequency; the poles are fitted instead.
Biquad notch(const Setting& st, double a1, double a2, double wn) {
  const double w2 = std::min(2.0 * kPi, wn);
  const double sn = w2 > kPi ? 2.0 - sinSq(w2) : sinSq(w2);
  const double pk = 1.0 + a1 + a2;
  const double a = pk * pk;
  const Spectrum num{a, a * (1.0 - sn) * (1.0 - sn) / (sn * sn), -a / (4.0 * sn * sn)};
  const double mk = 1.0 - a1 + a2;
  Spectrum den{a, mk * mk, -4.0 * a2};
  bool fitted = false;

  if (w2 > 0.01) {
    FitPoints rows;
    rows.dc = a;
    for (int i = 0; i < st.grid.count; ++i) {
      const double wi = st.grid.w[i];
      const double l = std::abs(std::log(wi / w2)) / 0.05;
      const double mi = std::min(1.0, l * l);
      if (mi < 1e-12) continue;
      const double pi = power(st.sec, wi / st.w0);
      const double si = sinSq(wi);
      const double ni = num.at(si);
      const int r = rows.count++;
      rows.nyquistCoef[r] = mi * pi * si / ni;
      rows.crossCoef[r] = 4.0 * mi * pi * si * (1.0 - si) / ni;
      rows.target[r] = mi - mi * pi * (1.0 - si) * a / ni;
    }
    Spectrum fit = freeFit({a, 0.0, 0.0}, rows, rows.count);
    // At exactly half the sample rate both the numerator and the analog power vanish there;
    // the floor is then 0/0 and is skipped.
    const double floor = num.at(1.0) / (2.0 * power(st.sec, kPi / st.w0));
    if (std::isfinite(floor)) fit.nyquist = std::max(fit.nyquist, floor);
    const double low = fit.lowest();
    if (std::isfinite(fit.nyquist) && std::isfinite(fit.cross) && std::isfinite(low) && low > 0.0) {
      den = fit;
      fitted = true;
    }
  }

  // Zeros on the unit circle make the numerator's power form a perfect square, which the
  // general factoring resolves only to about √ε; written out, they stay exactly on the circle.
  double b0, b1, b2;
  if (sn <= 1.0) {
    b0 = std::sqrt(a) / (4.0 * sn);
    b1 = -2.0 * (1.0 - 2.0 * sn) * b0;
    b2 = b0;
  } else {
    factorSpectrum(num, b0, b1, b2);
  }
  if (!fitted) return {b0, b1, b2, a1, a2};
  double d0, d1, d2;
  factorSpectrum(den, d0, d1, d2);
  return {b0 / d0, b1 / d0, b2 / d0, d1 / d0, d2 / d0};
}

Biquad design(const AnalogSection& sec, double f0, double fs, bool mayInvert) {
  if (mayInvert && sec.n0 > 0.0 && sec.n1 > 0.0 && sec.n2 > 0.0 &&
      sec.n2 * sec.d0 > sec.n0 * sec.d2) {
    // Zeros below the poles: design the inverse, whose poles are then the well-placed ones.
    const Biquad b = design({sec.d0, sec.d1, sec.d2, sec.n0, sec.n1, sec.n2}, f0, fs, false);
    return {1.0 / b.b0, b.a1 / b.b0, b.a2 / b.b0, b.b1 / b.b0, b.b2 / b.b0};
  }
  const Setting st = settingOf(sec, f0, fs);
  if (sec.d2 == 0.0) return firstOrder(st, st.p0 > 0.0);

  const double wn = std::sqrt(sec.d0 / sec.d2) * st.w0;
  const double zeta = sec.d1 / (2.0 * std::sqrt(sec.d0 * sec.d2));
  double a1, a2;
  matchedPoles(std::min(kPi, wn), zeta, a1, a2);
  if (st.p0 <= 0.0 && sec.n1 == 0.0) return doubleZero(st, a1, a2);
  if (sec.n1 == 0.0 && sec.n0 == sec.d0 && sec.n2 == sec.d2) return notch(st, a1, a2, wn);
  return generalFit(st, a1, a2);
}

}  // namespace

void matchedPoles(double w, double zeta, double& a1, double& a2) {
  if (zeta > 1.0) {
    const double r = std::sqrt(zeta * zeta - 1.0);
    a1 = -(std::exp((r - zeta) * w) + std::exp((-zeta - r) * w));
  } else {
    a1 = -2.0 * std::exp(-zeta * w) * std::cos(std::sqrt(1.0 - zeta * zeta) * w);
  }
  a2 = std::exp(-2.0 * zeta * w);
}

Biquad matchedSection(const AnalogSection& section, double f0, double fs) {
  return design(section, f0, fs, true);
}

double Spectrum::lowest() const {
  double low = std::min(nyquist, dc);
  if (cross < 0.0) {
    const double s = std::clamp((nyquist - dc + 4.0 * cross) / (8.0 * cross), 0.0, 1.0);
    low = std::min(low, at(s));
  }
  return low;
}

void factorSpectrum(const Spectrum& form, double& c0, double& c1, double& c2) {
  const double rd = std::sqrt(form.dc);
  const double rn = std::sqrt(std::max(0.0, form.nyquist));
  const double h = (rd + rn) / 2.0;
  c0 = (h + std::sqrt(std::max(0.0, h * h + form.cross))) / 2.0;
  c1 = (rd - rn) / 2.0;
  c2 = -form.cross / (4.0 * c0);
}

namespace {

struct Probe {
  double e;      // E(a)
  double slope;  // its slope from the first index attaining the maximum
};

typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneInts __attribute__((vector_size(32)));

// The helpers take and give vectors by reference: passed by value they would have another
// calling convention in the AVX2 build than in the default one.
inline void load(const double* p, Lanes& v) { std::memcpy(&v, p, sizeof v); }

inline void toMagnitude(Lanes& v) {
  const LaneInts mask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                         0x7fffffffffffffffLL};
  v = reinterpret_cast<Lanes>(reinterpret_cast<LaneInts>(v) & mask);
}

// Every lane the largest of the four (none is a NaN).
inline void spreadLargest(Lanes& m) {
  Lanes o = __builtin_shufflevector(m, m, 2, 3, 0, 1);
  m = o > m ? o : m;
  o = __builtin_shufflevector(m, m, 1, 0, 3, 2);
  m = o > m ? o : m;
}

inline long long smallest(const LaneInts& lanes) {
  LaneInts v = lanes;
  LaneInts o = __builtin_shufflevector(v, v, 2, 3, 0, 1);
  v = o < v ? o : v;
  o = __builtin_shufflevector(v, v, 1, 0, 3, 2);
  v = o < v ? o : v;
  return v[0];
}

// The largest |ys[i]| (NaNs skipped), or 0: max does not depend on the order it is taken in.
inline double largestMagnitude(const double* ys, int n) {
  double ymax = 0.0;
  if (n < 4) {
    for (int i = 0; i < n; ++i) ymax = std::max(ymax, std::abs(ys[i]));
    return ymax;
  }
  Lanes m = {0.0, 0.0, 0.0, 0.0};
  for (int i = 0;; i += 4) {
    // The last four rows end at n, overlapping rows already seen when n is not a multiple.
    Lanes y;
    load(ys + std::min(i, n - 4), y);
    toMagnitude(y);
    m = y > m ? y : m;
    if (i + 4 >= n) break;
  }
  spreadLargest(m);
  return m[0];
}

// What a scan keeping the first strictly larger |r| finds, found four rows side by side: each
// lane keeps its own largest |r| (a NaN never wins) and the first of its rows that reached it,
// and of the lanes holding the overall largest, the lowest such row is the first. The last
// four rows end at n; the rows they share with the block before come to each lane after its
// own earlier rows, so every lane still sees its rows in order.
inline Probe probe(const double* xs, const double* ys, int n, double a) {
  n = std::min(n, 32);
  if (n < 4) {
    Probe p{-1.0, 0.0};
    int k = -1;
    for (int i = 0; i < n; ++i) {
      const double e = std::abs(xs[i] + a * ys[i]);
      if (e > p.e) {
        p.e = e;
        k = i;
      }
    }
    if (k >= 0) p.slope = xs[k] + a * ys[k] < 0.0 ? -ys[k] : ys[k];
    return p;
  }
  const Lanes av = {a, a, a, a};
  Lanes m = {-1.0, -1.0, -1.0, -1.0};
  LaneInts at = {0, 0, 0, 0};
  for (int i = 0;; i += 4) {
    const int from = std::min(i, n - 4);
    Lanes x, y;
    load(xs + from, x);
    load(ys + from, y);
    Lanes e = x + av * y;
    toMagnitude(e);
    const LaneInts larger = e > m;
    m = larger ? e : m;
    const LaneInts rows = LaneInts{0, 1, 2, 3} + from;
    at = larger ? rows : at;
    if (i + 4 >= n) break;
  }
  Lanes top = m;
  spreadLargest(top);
  Probe p{top[0], 0.0};
  if (p.e < 0.0) return p;
  const long long k = smallest(m == top ? at : LaneInts{32, 32, 32, 32});
  p.slope = xs[k] + a * ys[k] < 0.0 ? -ys[k] : ys[k];
  return p;
}

}  // namespace

// Processors with AVX2 probe with full-width vectors; abs, max and compare are exact.
ORVANE_TARGET_CLONES("avx2", "default")
double minimaxLine(const double* xs, const double* ys, int n, double start) {
  const double ymax = largestMagnitude(ys, n);
  if (n <= 0 || ymax == 0.0) return start;

  Probe ps = probe(xs, ys, n, start);
  // A flat maximum is a row that a cannot change: E can go no lower than here.
  if (ps.slope == 0.0) return start;

  double aL = start, aR = start;
  Probe pL = ps, pR = ps;
  {
    const bool up = ps.slope < 0.0;  // move against the slope
    double g = 0.01 / ymax;
    double a = start;
    Probe p = ps;
    bool bracketed = false;
    for (int move = 0; move < 60; ++move) {
      const double next = up ? a + g : a - g;
      const Probe pn = probe(xs, ys, n, next);
      if (pn.slope == 0.0) return next;
      if ((pn.slope > 0.0) == up) {
        if (up) {
          aL = a, pL = p, aR = next, pR = pn;
        } else {
          aL = next, pL = pn, aR = a, pR = p;
        }
        bracketed = true;
        break;
      }
      a = next;
      p = pn;
      g *= 2.0;
    }
    if (!bracketed) return a;
  }

  double best = pL.e < pR.e ? aL : aR;
  double bestE = std::min(pL.e, pR.e);
  for (int it = 0; it < 20 && pR.slope > pL.slope; ++it) {
    const double a = (pL.slope * aL + (pR.e - pL.e) - pR.slope * aR) / (pL.slope - pR.slope);
    const Probe p = probe(xs, ys, n, a);
    if (p.e < bestE) {
      best = a;
      bestE = p.e;
    }
    if (p.e <= (p.e + 1.0) * 1e-12 + pL.e + pL.slope * (a - aL) || p.slope == 0.0) break;
    if (p.slope > 0.0) {
      aR = a;
      pR = p;
    } else {
      aL = a;
      pL = p;
    }
  }
  return best;
}

Spectrum freeFit(const Spectrum& base, const FitPoints& points, int n) {
  const int count = points.count;
  Spectrum out{base.dc, std::numeric_limits<double>::quiet_NaN(),
               std::numeric_limits<double>::quiet_NaN()};
  if (count <= 0) return out;
  n = std::min(n, count);
  double w[FitPoints::kCapacity];
  for (int i = 0; i < count; ++i) w[i] = 1.0;
  double nyq = 0.0, cross = 0.0;
  for (int solve = 0; solve < 3; ++solve) {
    if (solve > 0) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        const double r =
            points.nyquistCoef[i] * nyq + points.crossCoef[i] * cross - points.target[i];
        w[i] *= std::abs(r) + 1e-12;
        sum += w[i];
      }
      for (int i = 0; i < n; ++i) w[i] *= n / sum;
    }
    double saa = 0.0, sab = 0.0, sbb = 0.0, sat = 0.0, sbt = 0.0;
    for (int i = 0; i < count; ++i) {
      const double a = points.nyquistCoef[i], b = points.crossCoef[i], t = points.target[i];
      saa += w[i] * a * a;
      sab += w[i] * a * b;
      sbb += w[i] * b * b;
      sat += w[i] * a * t;
      sbt += w[i] * b * t;
    }
    const double det = saa * sbb - sab * sab;
    nyq = (sat * sbb - sab * sbt) / det;
    cross = (saa * sbt - sab * sat) / det;
  }
  out.nyquist = nyq;
  out.cross = cross;
  return out;
}

}  // namespace orvane
