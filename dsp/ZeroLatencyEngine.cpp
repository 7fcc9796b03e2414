/*
 * Filters the bands in place, one sub-block at a time, with settings taken in at control ticks of
 * 32 samples. At a tick, walkBands passes bands that changed or still move to update, which glides
 * the parameters, folds in the dynamic gain, and either builds a new filter behind a cross-fade or
 * ramps the present one. Between ticks, process visits the live bands in order, queues
 * neighbouring biquad bands into shared cascades, and flushes the queue before any step that needs
 * the finished audio. Detector results feed the gain at a later tick. prepare must run before
 * process, since it sizes the fades and the redesign schedule.
 */
#include "dsp/ZeroLatencyEngine.h"

#include <algorithm>
#include <cmath>

#include "dsp/BandPrototypes.h"
#include "dsp/EconomicalDesign.h"
#include "records/BandFacts.h"

namespace orvane {
namespace {

// A sub-block never exceeds one tick, so one tick of zeros stands in for a missing channel.
const double kSilence[ZeroLatencyEngine::kTick] = {};

// The halving sits on this side alone, so toLeftRight restores the level: 1.0 and 0.5 become mid
// 0.75 and side 0.25, and add back to 1.0 and 0.5.
void toMidSide(double* a, double* b, int n) {
  for (int i = 0; i < n; ++i) {
    const double m = (a[i] + b[i]) * 0.5, s = (a[i] - b[i]) * 0.5;
    a[i] = m;
    b[i] = s;
  }
}

void toLeftRight(double* a, double* b, int n) {
  for (int i = 0; i < n; ++i) {
    const double l = a[i] + b[i], r = a[i] - b[i];
    a[i] = l;
    b[i] = r;
  }
}

// x through f, converted to f's own domain and back when it differs from the band's.
void through(ZeroLatencyFilter& f, double& a, double& b, bool domainMidSide) {
  // An empty filter leaves the sample as it is, so it serves as the dry side when a band fades in
  // or out.
  if (f.count == 0) return;
  if (f.midSide == domainMidSide) {
    f.process(a, b);
    return;
  }
  // The two filters of one cross-fade can work in different domains, for example when a band moves
  // from Stereo to Mid, yet both are fed from the same audio form.
  double x, y;
  if (f.midSide) {
    x = (a + b) * 0.5;
    y = (a - b) * 0.5;
  } else {
    x = a + b;
    y = a - b;
  }
  f.process(x, y);
  if (f.midSide) {
    a = x + y;
    b = x - y;
  } else {
    a = (x + y) * 0.5;
    b = (x - y) * 0.5;
  }
}

}  // namespace

bool sameSettings(const BandParams& a, const BandParams& b) {
  // walkBands skips a settled band on this equality, so a setting missing from the list could
  // change without ever reaching the filter.
  return a.active == b.active && a.type == b.type && a.freq == b.freq && a.gain == b.gain &&
         a.q == b.q && a.slope == b.slope && a.placement == b.placement &&
         a.dynamics == b.dynamics && a.threshold == b.threshold && a.range == b.range &&
         a.ratio == b.ratio && a.attack == b.attack && a.release == b.release &&
         a.sidechain == b.sidechain && a.gainScale == b.gainScale;
}

void ZeroLatencyEngine::reset() {
  const Band fresh{};
  for (Band& band : bands) band = fresh;
  // Together these force a tick before the next sample and make walkBands update every band
  // without fades, whatever bandsSettled holds.
  firstTick = true;
  tickLeft = 0;
  readyCount = -1;
}

void ZeroLatencyEngine::prepare(double fs) {
  sampleRate = fs;
  tickSmoother.prepare(fs, kTick);
  // Both lengths are at least 1, because they later serve as a divisor and a modulus. At 48 kHz
  // the fade is 240 samples and the redesign interval 1.995, rounded to 2 ticks.
  fadeLength = std::max(1L, std::lround(0.005 * fs));
  redesignInterval = std::max(1L, std::lround(fs * 0.00133 * 0.03125));
  tickCount = 0;
  reset();
}

// The same product that update designs into the filter, but taken from the present state, so it
// can run ahead of the gain last designed in while the band waits for its turn.
double ZeroLatencyEngine::dynamicGainDb(int band) const {
  const Band& b = bands[band];
  return b.gainScale * b.dynamics.enable * b.dynamics.gainDb;
}

// While a band fades out its current filter is empty, so the domain comes from the filter that is
// still sounding.
bool ZeroLatencyEngine::midSide(const Band& band) const {
  const Filter& cur = band.filters[band.current];
  return cur.count > 0 ? cur.midSide : band.filters[1 - band.current].midSide;
}

void ZeroLatencyEngine::flushGroup(double* a, double* b, int n) {
  // At most one of the two queues holds anything, since process flushes one before it adds to the
  // other. Their order here therefore cannot swap bands.
  if (groupCount > 0) runSections(group, groupCount, a, b, n);
  groupCount = 0;
  if (gliderCount == 0) return;
  runRampingSections(gliding, glidingCount, a, b, n);
  // The ramps advance here rather than in the filters, as the cascade ran the sections directly.
  // glide is used when rampLeft covers the whole sub-block, so this never goes below zero.
  for (int q = 0; q < gliderCount; ++q) gliders[q]->rampLeft -= n;
  glidingCount = 0;
  gliderCount = 0;
}

void ZeroLatencyEngine::glide(Band& band, Filter& f, int m) {
  RampingSection* first = gliding + glidingCount;
  for (int s = 0; s < f.count; ++s) gliding[glidingCount++] = f.ramping(s, m);
  if (band.dynamics.on) {
    // The band's input is the input of its first section, so that section writes it into this
    // detector's column while it runs. The arrays hold one row per sample, hence the stride of
    // kBandCount.
    first->inputA = &detectA[0][detectCount];
    first->inputB = &detectB[0][detectCount];
    first->inputStride = kBandCount;
    detecting[detectCount++] = &band.dynamics;
  }
  gliders[gliderCount++] = &f;
}

void ZeroLatencyEngine::process(const std::array<BandParams, kBandCount>& settings, double* left,
                                double* right, int n, const double* sidechainLeft,
                                const double* sidechainRight, Listening* listener) {
  double inputA[kTick];
  double inputB[kTick];
  int p = 0;
  while (p < n) {
    if (tickLeft == 0) {
      if (firstTick || !bandsSettled) walkBands(settings);
      ++tickCount;
      firstTick = false;
      if (listener) listener->update(settings);
      tickLeft = kTick;
    }
    const bool listening = listener && !listener->idle();
    int m = std::min(tickLeft, n - p);
    // Once every band is settled and nothing is listened to, the ticks that would start in
    // the rest of the block change nothing: one sub-block serves them all, and the fused
    // cascade runs over the whole of it.
    if (m < n - p && bandsSettled && !listening) m = n - p;
    double* a = left + p;
    double* b = right + p;
    const double* scA = sidechainLeft ? sidechainLeft + p : kSilence;
    const double* scB = sidechainRight ? sidechainRight + p : kSilence;
    bool formMidSide = false;
    // Every live band joined the one left/right cascade: with nothing changing, the next
    // sub-block can run that cascade again without looking at the bands.
    bool plain = !listening && bandsSettled;

    auto visit = [&](int i) {
      Band& band = bands[i];
      // Checked again because a settled walk does not rebuild liveBands, so the list can still
      // hold a band whose fade-out has ended.
      const bool live = band.active || band.fadeLeft > 0;
      if (live) {
        const bool domain = midSide(band);
        if (domain != formMidSide) {
          plain = false;
          flushGroup(a, b, m);
          if (domain)
            toMidSide(a, b, m);
          else
            toLeftRight(a, b, m);
          formMidSide = domain;
        }
      }
      const bool captured = listening && listener->taps(i);
      if (captured) {
        // Queued bands have not touched the buffer yet; without this flush the copy would miss
        // their effect.
        flushGroup(a, b, m);
        std::copy(a, a + m, inputA);
        std::copy(b, b + m, inputB);
      }
      if (live) {
        Filter& f = band.filters[band.current];
        // The shared cascades handle biquads on both channels. A fade, a state-variable form or a
        // one-channel placement sends the band through run instead.
        const bool pairs =
            band.active && band.fadeLeft == 0 && f.gainType && !f.svfActive && f.runA && f.runB;
        // A detector in another form than the present one takes its input the plain way.
        const bool glides = pairs && f.count > 0 && f.rampLeft >= m && m <= kTick &&
                            glidingCount + f.count <= kMaxGroup &&
                            (!band.dynamics.on || band.dynamics.midSide == formMidSide);
        if (glides) {
          plain = false;
          if (groupCount > 0) flushGroup(a, b, m);
          glide(band, f, m);
        } else {
          if (band.dynamics.on) {
            plain = false;
            flushGroup(a, b, m);
            if (m <= kTick) {
              // The detector arrays have room for one tick. A longer sub-block, possible when all
              // bands are settled, runs the detector at once on the buffer instead.
              detectorInput(band.dynamics, a, b, m, formMidSide, &detectA[0][detectCount],
                            &detectB[0][detectCount], kBandCount);
              detecting[detectCount++] = &band.dynamics;
            } else {
              band.dynamics.detect(a, b, scA, scB, m, formMidSide);
            }
          }
          if (pairs && f.rampLeft == 0 && groupCount + f.count <= kMaxGroup) {
            if (gliderCount > 0) flushGroup(a, b, m);
            // The queue holds pointers into the band's own coefficients and history, so the filter
            // must not be rebuilt or resized before the flush.
            for (int s = 0; s < f.count; ++s) group[groupCount++] = {&f.biquads[s], f.history[s]};
          } else {
            plain = false;
            flushGroup(a, b, m);
            run(band, a, b, m);
          }
        }
      }
      if (captured) {
        flushGroup(a, b, m);
        listener->capture(i, inputA, inputB, a, b, m, formMidSide);
      }
    };

    // The kept cascade points at live coefficients, and walkBands drops it whenever a band is
    // updated. A count of 0 is valid and means that no band needs to run.
    if (readyCount >= 0 && plain) {
      if (readyCount > 0) runSections(ready, readyCount, a, b, m);
    } else {
      if (listening)
        for (int i = 0; i < kBandCount; ++i) visit(i);
      else
        for (int k = 0; k < liveCount; ++k) visit(liveBands[k]);
      // Still plain here means that no band forced a flush, so the queue holds the complete
      // cascade and can be kept before the flush below empties it.
      if (plain) {
        std::copy(group, group + groupCount, ready);
        readyCount = groupCount;
      }
    }
    flushGroup(a, b, m);
    if (formMidSide) toLeftRight(a, b, m);
    if (detectCount > 0) {
      detectBands(detecting, detectCount, &detectA[0][0], &detectB[0][0], kBandCount, scA, scB, m);
      detectCount = 0;
    }
    // Replays the tick boundaries that a long sub-block passed over, so the listener and the
    // redesign schedule keep time. With tickLeft 10 and m 100 the pieces are 10, 32, 32 and 26,
    // which leaves tickLeft at 6.
    for (int q = 0;;) {
      const int piece = std::min(tickLeft, m - q);
      if (listener) listener->mix(piece);
      tickLeft -= piece;
      q += piece;
      if (q == m) break;
      ++tickCount;
      if (listener) listener->update(settings);
      tickLeft = kTick;
    }
    p += m;
  }
}

void ZeroLatencyEngine::run(Band& band, double* left, double* right, int m) {
  const bool domain = midSide(band);
  Filter& fresh = band.filters[band.current];
  Filter& old = band.filters[1 - band.current];
  int j = 0;
  const double length = static_cast<double>(fadeLength);
  for (; band.fadeLeft > 0 && j < m; ++j) {
    double na = left[j], nb = right[j];
    double oa = na, ob = nb;
    through(fresh, na, nb, domain);
    through(old, oa, ob, domain);
    --band.fadeLeft;
    // The weight of the new filter rises from 1/240 to exactly 1 at a fade length of 240, so the
    // old filter is fully gone when the fade ends.
    const double w = 1.0 - static_cast<double>(band.fadeLeft) / length;
    left[j] = oa + (na - oa) * w;
    right[j] = ob + (nb - ob) * w;
  }
  // A band that has faded out leaves the remaining samples untouched.
  if (j < m && band.active) fresh.process(left + j, right + j, m - j);
}

void ZeroLatencyEngine::walkBands(const std::array<BandParams, kBandCount>& settings) {
  const bool first = firstTick;
  bool settled = true;
  for (int i = 0; i < kBandCount; ++i) {
    const BandParams& s = settings[i];
    Band& band = bands[i];
    // An inactive band needs updates until both its fade and its detector have ended; after that
    // it no longer keeps the engine unsettled.
    if (!s.active && !first && !band.active && band.fadeLeft == 0 && !band.dynamics.on) continue;
    if (!first && band.snapshotValid && sameSettings(band.snapshot, s)) continue;
    update(i, s, s.active, first);
    settled = false;
  }
  bandsSettled = settled;
  // Nothing was updated, so the live list and the kept cascade still hold.
  if (settled) return;
  readyCount = -1;
  liveCount = 0;
  sidechainInUse = false;
  for (int i = 0; i < kBandCount; ++i) {
    const Band& band = bands[i];
    if (band.active || band.fadeLeft > 0) liveBands[liveCount++] = i;
    if (band.dynamics.on && (band.dynamics.extMix > 0.0 || band.dynamics.extTarget > 0.0))
      sidechainInUse = true;
  }
}

void ZeroLatencyEngine::update(int index, const BandParams& s, bool a, bool first) {
  Band& band = bands[index];
  // Stays false unless the end of this update finds nothing left to do, which brings the band back
  // at the next tick.
  band.snapshotValid = false;
  const int e = designSlope(s);
  const bool structural =
      a != band.active ||
      (a && band.active &&
       (s.type != band.type || e != band.slope || s.placement != band.placement));
  auto apply = [&]() {
    band.active = a;
    band.type = s.type;
    band.slope = e;
    band.placement = s.placement;
  };
  bool reset;
  if (first) {
    apply();
    band.fadeLeft = 0;
    reset = true;
    if (!a) {
      band.filters[band.current].count = 0;
      updateDynamics(band, s, false, true);
      return;
    }
  } else if (structural && band.fadeLeft == 0) {
    apply();
    // The new filter is built in the other slot, so the old one keeps its coefficients and states
    // and goes on sounding through the fade.
    band.current = 1 - band.current;
    band.fadeLeft = fadeLength;
    reset = true;
    if (!a) {
      band.filters[band.current].count = 0;
      updateDynamics(band, s, false, true);
      return;
    }
  } else if (structural) {
    // The change is retried at later ticks, once the running cross-fade is over.
    if (!band.active) updateDynamics(band, s, false, true);
    return;
  } else {
    if (!band.active) {
      updateDynamics(band, s, false, true);
      return;
    }
    reset = false;
  }

  if (s.freq != band.lastFreq) {
    band.lastFreq = s.freq;
    band.lastLogFreq = std::log(s.freq);
  }
  if (s.q != band.lastQ) {
    band.lastQ = s.q;
    band.lastLogQ = std::log(s.q);
  }

  bool moving = false;
  if (reset) {
    band.logFreq = band.lastLogFreq;
    band.gain = s.gain;
    band.logQ = band.lastLogQ;
    band.gainScale = s.gainScale;
  } else {
    auto smooth = [&](double& v, double t) {
      // Returns true on the step that lands as well, so a finer design follows one tick later,
      // when nothing moves any more.
      if (v == t) return false;
      v = tickSmoother.stepTo(v, t, 1e-6);
      return true;
    };
    moving = smooth(band.logFreq, band.lastLogFreq);
    // smooth stands before the ||, because the other order would skip the glide of this parameter
    // whenever an earlier one moved.
    moving = smooth(band.gain, s.gain) || moving;
    moving = smooth(band.logQ, band.lastLogQ) || moving;
    // Left out of moving on purpose of effect: the scale acts through the dynamic gain alone, and
    // a change shows up as a difference in d below.
    smooth(band.gainScale, s.gainScale);
  }

  updateDynamics(band, s, isDynamicsType(band.type) && s.dynamics, first);

  Dynamics& dyn = band.dynamics;
  const double d = band.gainScale * dyn.enable * dyn.gainDb;
  Filter& f = band.filters[band.current];
  if (reset || moving) {
    dyn.designedDb = d;
  } else {
    if (f.gainType && f.svfActive) {
      // Two samples at the final coefficients must have passed, as the biquad restarts from its
      // last two inputs and outputs.
      if (f.rampLeft == 0 && f.steadySamples >= 2)
        f.leaveSvf();
      else if (!band.roughDesign)
        return;
    }
    if (d == dyn.designedDb) {
      if (!band.roughDesign) {
        band.snapshotValid = !dyn.on;
        band.snapshot = s;
        return;
      }
    } else {
      // Bands take turns so that dynamics-driven designs spread over the ticks.
      if ((tickCount + static_cast<unsigned>(index)) % static_cast<unsigned>(redesignInterval) != 0)
        return;
      dyn.designedDb = d;
    }
  }

  BandParams target = s;
  // Once the glide has landed, the setting itself is used, which avoids the rounding of a
  // logarithm and its exponential.
  target.freq = band.logFreq == band.lastLogFreq ? s.freq : std::exp(band.logFreq);
  target.gain = band.gain + dyn.designedDb;
  target.q = band.logQ == band.lastLogQ ? s.q : std::exp(band.logQ);
  // A gain band that stays in biquad form runs none of the design's state-variable forms.
  const bool svf = reset || !f.gainType || moving || f.svfActive;
  const BandDesign design = designBandEco(target, sampleRate, dyn.on ? &band.gainNodes : nullptr,
                                          !moving, &band.bellGrid, svf);
  band.roughDesign = moving;

  if (reset) {
    f.build(design, band.type, band.placement);
    return;
  }
  // The ramp lasts until the next expected design: one tick during a glide, or the band's next
  // turn otherwise, 64 samples at an interval of 2.
  const int length = moving ? kTick : redesignInterval * kTick;
  // Must come before rampTo, which computes its steps for the form that is active.
  if (f.gainType && moving && !f.svfActive) f.enterSvf();
  f.rampTo(design, length);
}

void ZeroLatencyEngine::updateDynamics(Band& band, const BandParams& s, bool on, bool jump) {
  Dynamics& dyn = band.dynamics;
  // The dynamics fade over about the same time as a structural change: 32/240 per tick reaches the
  // end in 8 ticks.
  const double step = static_cast<double>(kTick) / static_cast<double>(fadeLength);
  if (jump)
    dyn.enable = on ? 1.0 : 0.0;
  else if (on)
    dyn.enable = std::min(dyn.enable + step, 1.0);
  else
    dyn.enable = std::max(dyn.enable - step, 0.0);

  if (!on && dyn.enable == 0.0) {
    if (dyn.on) {
      // The filter still carries the last dynamic gain designed in; one strict redesign
      // brings it back to the plain band gain.
      if (dyn.designedDb != 0.0) band.roughDesign = true;
      dyn = Dynamics{};
      band.detectorCache = DetectorCache{};
    }
    return;
  }

  dyn.extTarget = s.sidechain == 1 ? 1.0 : 0.0;
  dyn.extStep = 1.0 / static_cast<double>(fadeLength);
  // A detector that is just starting has no earlier source to fade from, so it takes the chosen
  // one at once.
  if (jump || !dyn.on) dyn.extMix = dyn.extTarget;
  dyn.on = true;
  placementFlags(s.placement, dyn.midSide, dyn.runA, dyn.runB);

  DetectorCache& cache = band.detectorCache;
  const double fs = sampleRate;
  bool remade = false;
  if (!cache.valid || s.type != cache.type || band.logFreq != cache.logFreq ||
      band.logQ != cache.logQ || fs != cache.sampleRate) {
    const double f = std::exp(band.logFreq), q = std::exp(band.logQ);
    dyn.detector = regionFilter(s.type, f, q, fs);
    // The hold lasts one period of this frequency, with 20 Hz as the floor. At 48 kHz a Bell at
    // 1000 Hz holds 48 samples; a LowShelf at 60 Hz gives 15 Hz, raised to 20, and holds 2400.
    double fd = std::min(0.49 * fs, f);
    if (s.type == BandType::LowShelf) fd *= 0.25;
    const double fh = fd < 20.0 ? 20.0 : std::min(0.5 * fs, fd);
    dyn.holdLength = static_cast<int>(std::ceil(fs / fh));
    dyn.peakDecay = std::exp(-fh / fs);
    cache.type = s.type;
    cache.logFreq = band.logFreq;
    cache.logQ = band.logQ;
    cache.sampleRate = fs;
    remade = true;
  }
  if (s.threshold != dyn.threshold || dyn.gate == 0.0) {
    // Amplitude 3 dB below the threshold, a hair lower so that a level right at that point still
    // exceeds it.
    dyn.gate = std::pow(10.0, (s.threshold - 3.0) / 20.0) * 0.999999999;
    dyn.threshold = s.threshold;
  }
  dyn.range = s.range;
  // The share of the overshoot to act on: ratio 1 gives 0, ratio 4 gives 0.75, and from 100 upward
  // it counts as a full limit of 1.
  dyn.slope = s.ratio >= 100.0 ? 1.0 : 1.0 - 1.0 / s.ratio;
  // remade also covers a new sample rate, on which both coefficients depend.
  if (remade || s.attack != cache.attackMs || s.release != cache.releaseMs) {
    dyn.attackCoef = std::exp(-1000.0 / (fs * s.attack));
    dyn.releaseCoef = std::exp(-1000.0 / (fs * s.release));
    cache.attackMs = s.attack;
    cache.releaseMs = s.release;
  }
  cache.valid = true;
}

}  // namespace orvane
