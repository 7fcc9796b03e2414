/*
 * Turns a band into analog sections normalised to its frequency and digital sections that follow
 * them, and evaluates either form at a given frequency. designBand picks the route by type: gain
 * types go through gainStages, which tries a fit and falls back to a matched design, and then
 * toSections, which packs the stages; cuts go through designCut; Notch and BandPass take a single
 * matched section. Each route ends in toSvf, whose output is the form digitalResponse reads. The
 * functions keep no state between calls.
 */
#include "dsp/BandDesign.h"

#include <algorithm>
#include <cmath>

#include "dsp/MatchedBell.h"
#include "dsp/MatchedSections.h"
#include "dsp/Pi.h"

namespace orvane {

namespace {

constexpr AnalogSection kUnity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// Decides whether a fit may replace the matched design. sec.d2 must not be zero, because it is a
// divisor here; gainStages sends first-order sections elsewhere.
bool accepted(const ThirdOrderFit& fit, const AnalogSection& sec, double f0, double fs) {
  if (!fit.ok) return false;
  const Biquad& b = fit.second;
  const Biquad& p = fit.first;
  // A NaN or infinity in one coefficient makes the sum non-finite, so a single test covers both
  // stages.
  if (!std::isfinite(b.b0 + b.b1 + b.b2 + b.a1 + b.a2 + p.b0 + p.b1 + p.a1)) return false;
  const double zeta = sec.d1 / (2.0 * std::sqrt(sec.d0 * sec.d2));
  const double wn = std::sqrt(sec.d0 / sec.d2) * 2.0 * kPi * f0 / fs;
  // No pole closer to the unit circle than the matched pole, and none at z = −1.
  if (!(b.a2 <= std::exp(-zeta * std::min(kPi, wn)))) return false;
  // With a2 below 1, the first test puts both poles inside the unit circle. The second bounds the
  // denominator at z = −1, by which toSvf divides.
  if (!(std::abs(b.a1) < 1.0 + b.a2 && 1.0 - b.a1 + b.a2 > 1e-6)) return false;
  return std::abs(p.a1) <= 0.95;
}

// Butterworth cut of order n into out; returns the sections written.
int cutSections(bool high, int order, AnalogSection* out) {
  int n = 0;
  for (int k = 1; k <= order / 2; ++k) {
    // Order 4 gives d1 = 0.765 and 1.848. Order 3 gives 1.0 plus the first-order section below;
    // order 1 skips this loop.
    const double d1 = 2.0 * std::sin((2 * k - 1) * kPi / (2.0 * order));
    out[n++] = high ? AnalogSection{1.0, 0.0, 0.0, 1.0, d1, 1.0}
                    : AnalogSection{0.0, 0.0, 1.0, 1.0, d1, 1.0};
  }
  if (order % 2 == 1)
    out[n++] = high ? AnalogSection{1.0, 0.0, 0.0, 1.0, 1.0, 0.0}
                    : AnalogSection{0.0, 1.0, 0.0, 1.0, 1.0, 0.0};
  return n;
}

void designCut(const BandParams& band, double fs, BandDesign& d) {
  const bool high = band.type == BandType::HighCut;
  const int h = cutSections(high, designSlope(band) / 6, d.sections);
  for (int i = 0; i < h; ++i) d.biquads[i] = matchedSection(d.sections[i], d.f0, fs);

  // A High Cut ends in an all-pass that restores the prototype's delay at DC, so its phase
  // there follows the analog one; a Low Cut has none to restore.
  double m = 0.0;
  // A Low Cut has n0 = 0, so its delay at DC would be a division by zero.
  if (high) {
    double analog = 0.0, digital = 0.0;
    for (int i = 0; i < h; ++i) {
      const AnalogSection& s = d.sections[i];
      const Biquad& b = d.biquads[i];
      analog += s.d1 / s.d0 - s.n1 / s.n0;
      digital +=
          (b.b1 + 2.0 * b.b2) / (b.b0 + b.b1 + b.b2) - (b.a1 + 2.0 * b.a2) / (1.0 + b.a1 + b.a2);
    }
    // The analog delay is in units of 1/(2π·f0) seconds; the factor converts it to samples, like
    // the digital one.
    m = analog * fs / (2.0 * kPi * d.f0) - digital;
  }
  // The all-pass delays DC by (1 − c)/(1 + c) = u samples: u = 0.5 gives c = 1/3. The floor keeps
  // c below 1, and so the pole inside the unit circle, when m is zero or negative; there pole and
  // zero nearly cancel.
  const double u = std::max(0.001, m);
  const double c = (1.0 - u) / (1.0 + u);
  d.biquads[h] = {c, 1.0, 0.0, c, 0.0};
  d.count = h + 1;
  for (int i = 0; i < d.count; ++i) d.svf[i] = toSvf(d.biquads[i]);
}

}  // namespace

GainStages gainStages(const BandParams& band, const AnalogSection* sections, int n, double gainDb,
                      double fs) {
  GainStages st;
  const double f0 = band.freq;
  const bool bell = band.type == BandType::Bell;
  const double r = f0 / (fs / 2.0);
  for (int i = 0; i < n; ++i) {
    const AnalogSection& sec = sections[i];
    if (sec.d2 == 0.0) {
      st.firsts[st.firstCount++] = matchedSection(sec, f0, fs);
      continue;
    }
    Biquad second;
    Biquad first = kNeutralFirstOrder;
    if (bell && r > 0.9) {
      // Near half the sample rate the fit is pulled towards the matched bell, fully so at fs/2.
      second = matchedBell(f0, gainDb, band.q, fs);
      if (r < 1.0) {
        // At 48 kHz a Bell at 22800 Hz has r = 0.95 and a weight of 0.5. If the fit is rejected,
        // the matched bell stays with the neutral first-order stage.
        const ThirdOrderFit fit = fitThird(sec, f0, fs, &second, (r - 0.9) / (1.0 - 0.9));
        if (accepted(fit, sec, f0, fs)) {
          second = fit.second;
          first = fit.first;
        }
      }
    } else {
      const ThirdOrderFit fit = fitThird(sec, f0, fs, nullptr, 0.0);
      if (accepted(fit, sec, f0, fs)) {
        second = fit.second;
        first = fit.first;
      } else {
        second = bell ? matchedBell(f0, gainDb, band.q, fs) : matchedSection(sec, f0, fs);
      }
    }
    st.biquads[st.biquadCount++] = second;
    // Stored even when neutral, so the stage counts depend on the sections alone and not on
    // whether a fit was accepted.
    st.firsts[st.firstCount++] = first;
  }
  return st;
}

int packStages(const GainStages& stages, Biquad* out) {
  int count = 0;
  for (int i = 0; i < stages.biquadCount; ++i) out[count++] = stages.biquads[i];
  for (int i = 0; i < stages.firstCount; i += 2) {
    const Biquad& p = stages.firsts[i];
    if (i + 1 < stages.firstCount) {
      const Biquad& q = stages.firsts[i + 1];
      // The product of two first-order stages, whose b2 and a2 are zero. Two second-order sections
      // thus pack into 2 + 1 = 3 biquads.
      out[count++] = {p.b0 * q.b0, p.b0 * q.b1 + q.b0 * p.b1, p.b1 * q.b1, p.a1 + q.a1,
                      p.a1 * q.a1};
    } else {
      out[count++] = p;
    }
  }
  return count;
}

void toSections(const GainStages& stages, int n, BandDesign& design, bool svf) {
  const int count = packStages(stages, design.biquads);
  if (svf)
    for (int i = 0; i < count; ++i) design.svf[i] = toSvf(design.biquads[i]);
  // analogResponse multiplies up to count, so the extra entries must contribute exactly 1.
  for (int i = n; i < count; ++i) design.sections[i] = kUnity;
  design.count = count;
}

SvfCoefficients toSvf(const Biquad& b) {
  // p and m are the denominator at DC and at half the sample rate; both must be positive. m0
  // becomes the gain at half the rate, and m0 + m2 the gain at DC.
  const double p = 1.0 + b.a1 + b.a2;
  const double m = 1.0 - b.a1 + b.a2;
  SvfCoefficients c;
  c.g = std::sqrt(p / m);
  c.k = 2.0 * (1.0 - b.a2) / (m * c.g);
  c.m0 = (b.b0 - b.b1 + b.b2) / m;
  c.m1 = 2.0 * (b.b0 - b.b2) / (m * c.g) - c.m0 * c.k;
  c.m2 = (b.b0 + b.b1 + b.b2) / p - c.m0;
  return c;
}

BandDesign designBand(const BandParams& band, double fs) {
  BandDesign d;
  d.f0 = band.freq;
  switch (band.type) {
    case BandType::Bell:
    case BandType::LowShelf:
    case BandType::HighShelf:
    case BandType::Tilt: {
      const int n = gainSections(band, band.gain, d.sections);
      toSections(gainStages(band, d.sections, n, band.gain, fs), n, d);
      // At 0 dB this mix passes the input unchanged, whatever rounding the design left, while g
      // and k keep their designed values.
      if (band.gain == 0.0) {
        for (int i = 0; i < d.count; ++i) {
          d.svf[i].m0 = 1.0;
          d.svf[i].m1 = 0.0;
          d.svf[i].m2 = 0.0;
        }
      }
      break;
    }
    case BandType::LowCut:
    case BandType::HighCut:
      designCut(band, fs, d);
      break;
    case BandType::Notch:
    case BandType::BandPass: {
      const double iq = 1.0 / band.q;
      d.sections[0] = band.type == BandType::Notch ? AnalogSection{1.0, 0.0, 1.0, 1.0, iq, 1.0}
                                                   : AnalogSection{0.0, iq, 0.0, 1.0, iq, 1.0};
      d.count = 1;
      d.svf[0] = toSvf(matchedSection(d.sections[0], d.f0, fs));
      break;
    }
    // With count at 0, both response functions return 1.
    default:
      break;
  }
  return d;
}

std::complex<double> digitalResponse(const BandDesign& design, double f, double fs) {
  std::complex<double> h = 1.0;
  // The bilinear frequency axis: dividing by g puts each section's own corner at w = 1. At f = 0 a
  // section yields m0 + m2.
  const double w0 = std::tan(kPi * f / fs);
  for (int i = 0; i < design.count; ++i) {
    const SvfCoefficients& c = design.svf[i];
    const double w = w0 / c.g;
    h *= c.m0 + std::complex<double>(c.m2, c.m1 * w) / std::complex<double>(1.0 - w * w, c.k * w);
  }
  return h;
}

std::complex<double> analogResponse(const BandDesign& design, double f) {
  std::complex<double> h = 1.0;
  // At x = 1 a second-order Butterworth High Cut gives 1/(1.414j), a magnitude of 0.707.
  const double x = f / design.f0;
  for (int i = 0; i < design.count; ++i) {
    const AnalogSection& s = design.sections[i];
    h *= std::complex<double>(s.n0 - s.n2 * x * x, s.n1 * x) /
         std::complex<double>(s.d0 - s.d2 * x * x, s.d1 * x);
  }
  return h;
}

}  // namespace orvane
