/*
 * Designs a band at any gain by interpolating between exact stage designs kept at half-decibel
 * gains. design() asks stagesFor() for the stages and falls back to designBand() when it gets
 * null; stagesFor() takes its neighbours from node(), which fills slots on demand. Nodes, tags and
 * verdicts belong to the remembered key and rate.
 */
#include "dsp/GainNodes.h"

#include <algorithm>
#include <cmath>

#include "dsp/BandPrototypes.h"
#include "dsp/EconomicalDesign.h"
#include "records/BandFacts.h"

namespace orvane {

// Every return is of d, so that it is built where the caller keeps it.
BandDesign GainNodes::design(const BandParams& b, double fs, const AnalogSection* prototype,
                             int count, bool svf) {
  BandDesign d;
  GainStages blend;
  const GainStages* st = stagesFor(b, fs, blend);
  if (!st) {
    d = designBand(b, fs);
    return d;
  }
  d.f0 = b.freq;
  const int n = prototype ? count : gainSections(b, b.gain, d.sections);
  if (prototype) std::copy(prototype, prototype + count, d.sections);
  toSections(*st, n, d, svf);
  if (b.gain == 0.0) {
    for (int i = 0; i < d.count; ++i) {
      d.svf[i].m0 = 1.0;
      d.svf[i].m1 = 0.0;
      d.svf[i].m2 = 0.0;
    }
  }
  return d;
}

const GainStages* GainNodes::stagesFor(const BandParams& b, double fs, GainStages& blend) {
  if (!isDynamicsType(b.type)) return nullptr;

  const bool shelf = b.type != BandType::Bell;
  // Gain is left out of the comparison, so a moving gain keeps the nodes. After any other change
  // the first call only records the key and returns null; nodes are built from the next matching
  // call on.
  const bool matches = valid && b.type == key.type &&
                       (!shelf || designSlope(b) == designSlope(key)) && b.freq == key.freq &&
                       b.q == key.q && fs == keyRate;
  if (!matches) {
    key = b;
    keyRate = fs;
    valid = true;
    for (bool& p : present) p = false;
    return nullptr;
  }

  // Floor keeps w in [0, 1) for cuts too: −1.3 dB gives u = −2.6, r = −3, w = 0.4, between the
  // nodes at −1.5 and −1 dB.
  const double u = 2.0 * b.gain;
  const double lower = std::floor(u);
  const double w = u - lower;
  const int r = static_cast<int>(lower);
  const GainStages& at = node(r);
  if (!(w > 0.0)) return &at;
  // r + 1 is in another slot than r: its look-up does not displace the lower node.
  const GainStages& upper = node(r + 1);
  uint8_t& verdict = verdicts[r & (kSlots - 1)];
  if (verdict == 0) {
    // Checked once per pair: the midpoint blend against the exact stages there.
    AnalogSection sections[kMaxSections];
    const double mid = (r + 0.5) / 2.0;
    const int n = gainSections(key, mid, sections);
    const GainStages exact = gainStages(key, sections, n, mid, keyRate);
    const GainStages half = blendStages(at, upper, 0.5);
    double local[32];
    const double* sines = blendCheckSines(fs, local);
    verdict = 1;
    for (int i = 0; i < 32; ++i) {
      const double s = sines[i];
      const double ratio = stagesPower(half, s) / stagesPower(exact, s);
      // Written negated so that a NaN ratio also rejects the pair.
      if (!(ratio >= 1.0 / kBlendTolerance && ratio <= kBlendTolerance)) {
        verdict = 2;
        break;
      }
    }
  }
  if (verdict == 2) return nullptr;
  blendStages(at, upper, w, blend);
  return &blend;
}

const GainStages& GainNodes::node(int r) {
  const int slot = r & (kSlots - 1);
  // Steps kSlots apart share a slot, so the tag must match as well.
  if (present[slot] && tags[slot] == r) return stages[slot];
  AnalogSection sections[kMaxSections];
  const double gain = r * 0.5;
  const int n = gainSections(key, gain, sections);
  stages[slot] = gainStages(key, sections, n, gain, keyRate);
  tags[slot] = r;
  present[slot] = true;
  // The old verdict judged the displaced node's pair.
  verdicts[slot] = 0;
  return stages[slot];
}

}  // namespace orvane
