#include "dsp/EconomicalDesign.h"

#include <algorithm>
#include <cmath>

#include "dsp/BandPrototypes.h"
#include "dsp/MatchedBell.h"
#include "dsp/MatchedSections.h"

namespace orvane {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sinSq(double f, double fs) {
  const double h = std::sin(kPi * f / fs);
  return h * h;
}

double biquadPower(const Biquad& b, double s) {
  const double p = b.b0 + b.b1 + b.b2;
  const double m = b.b0 - b.b1 + b.b2;
  return (p * p * (1.0 - s) + m * m * s - 16.0 * b.b0 * b.b2 * s * (1.0 - s)) /
         denominatorPower(b.a1, b.a2, s);
}

double digitalPower(const BandDesign& d, double s) {
  double p = 1.0;
  for (int i = 0; i < d.count; ++i) p *= biquadPower(d.biquads[i], s);
  return p;
}

double analogPower(const BandDesign& d, double f) {
  double p = 1.0;
  for (int i = 0; i < d.count; ++i) p *= power(d.sections[i], f / d.f0);
  return p;
}

bool within(double a, double b, double t) { return !(a > b * t) && !(b > a * t); }

BandDesign plainDesign(const BandParams& b, double fs) {
  BandDesign d;
  d.f0 = b.freq;
  const int n = gainSections(b, b.gain, d.sections);
  GainStages st;
  for (int i = 0; i < n; ++i) {
    const AnalogSection& s = d.sections[i];
    if (s.d2 != 0.0)
      st.biquads[st.biquadCount++] =
          b.type == BandType::Bell ? matchedBell(d.f0, b.gain, b.q, fs) : matchedSection(s, d.f0, fs);
    else
      st.firsts[st.firstCount++] = matchedSection(s, d.f0, fs);
  }
  toSections(st, n, d);
  if (b.gain == 0.0) {
    for (int i = 0; i < d.count; ++i) {
      d.biquads[i] = Biquad{};
      d.svf[i] = toSvf(d.biquads[i]);
    }
  }
  return d;
}

}  // namespace

GainStages blendStages(const GainStages& a, const GainStages& b, double x) {
  GainStages out = a;
  auto mix = [x](Biquad& o, const Biquad& p, const Biquad& q) {
    o.b0 = p.b0 + (q.b0 - p.b0) * x;
    o.b1 = p.b1 + (q.b1 - p.b1) * x;
    o.b2 = p.b2 + (q.b2 - p.b2) * x;
    o.a1 = p.a1 + (q.a1 - p.a1) * x;
    o.a2 = p.a2 + (q.a2 - p.a2) * x;
  };
  for (int i = 0; i < a.biquadCount; ++i) mix(out.biquads[i], a.biquads[i], b.biquads[i]);
  for (int i = 0; i < a.firstCount; ++i) mix(out.firsts[i], a.firsts[i], b.firsts[i]);
  return out;
}

double stagesPower(const GainStages& st, double s) {
  double p = 1.0;
  for (int i = 0; i < st.biquadCount; ++i) p *= biquadPower(st.biquads[i], s);
  for (int i = 0; i < st.firstCount; ++i) p *= biquadPower(st.firsts[i], s);
  return p;
}

bool plainHolds(const BandParams& band, const BandDesign& plain, double fs) {
  (void)band;  // the plain design carries the band's prototype in its sections
  if (plain.count <= 0) return true;
  const double top = std::min(0.4999 * fs, 20000.0);
  const double r = std::pow(top / 1000.0, 1.0 / 23.0);
  for (int k = 0; k < 24; ++k) {
    const double f = 1000.0 * std::pow(r, k);
    const double t = f <= 16000.0 ? kPlainTolerance : kPlainTopTolerance;
    if (!within(analogPower(plain, f), digitalPower(plain, sinSq(f, fs)), t)) return false;
  }
  return true;
}

bool plainMatches(const BandDesign& plain, const BandDesign& full, double fs) {
  const double top = std::min(0.4999 * fs, 20000.0);
  const double r = std::pow(top / 20.0, 1.0 / 47.0);
  for (int k = 0; k < 48; ++k) {
    const double s = sinSq(20.0 * std::pow(r, k), fs);
    if (!within(digitalPower(plain, s), digitalPower(full, s), kPlainMatchTolerance)) return false;
  }
  return true;
}

BandDesign designBandEco(const BandParams& b, double fs, GainNodes* nodes, bool strict) {
  switch (b.type) {
    case BandType::Bell:
    case BandType::LowShelf:
    case BandType::HighShelf:
    case BandType::Tilt:
      break;
    default:
      return designBand(b, fs);
  }
  // Made only where it is used, so that the node cache is touched only there.
  auto full = [&] { return nodes ? nodes->design(b, fs) : designBand(b, fs); };

  if (b.gain != 0.0) {
    const bool steepShelf =
        (b.type == BandType::LowShelf || b.type == BandType::HighShelf) && designSlope(b) > 6;
    const bool steepTilt = b.type == BandType::Tilt && b.slope >= 7;
    if (steepShelf || steepTilt) return full();
  }

  const BandDesign plain = plainDesign(b, fs);
  if (b.gain == 0.0) return plain;
  // Above half the sample rate a Bell only grazes the audio band: its matched bell serves.
  const bool highBell = b.type == BandType::Bell && b.freq >= fs / 2.0;
  if (!highBell && !plainHolds(b, plain, fs)) return full();
  if (strict) {
    BandDesign f = full();
    if (!plainMatches(plain, f, fs)) return f;
  }
  return plain;
}

}  // namespace orvane
