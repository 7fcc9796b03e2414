/*
 * Runs one instance's audio in chunks of at most 256 samples, working in place in the output
 * buffers. Each chunk goes through the band engine, in mode 1 also the correcting FIR, then the
 * output stage, the listen blend and the fade of a mode switch; a result that is not finite is
 * silenced and the filters restart. prepare only marks the path for a restart, and the next
 * process call completes it in start. A change of phase mode is a handshake: the audio thread
 * fades out and sets switchReady, then swaps modes once postedMode brings a value.
 */
#include "dsp/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cmake/TargetClones.h"
#include "dsp/TailLength.h"
#include "records/BandFacts.h"
#include "records/GainScale.h"

namespace orvane {

namespace {

// −90 dBFS: quieter sidechain signal does not count as present.
constexpr double kSidechainFloor = 3.16227766016838e-5;

// x·0 is ±0 for a finite x and a NaN otherwise; or-ing the bits keeps the scan free of a
// chain of dependent adds, and runs four samples to a vector on processors with AVX2.
ORVANE_TARGET_CLONES("avx2", "default") bool allFinite(const double* x, int n) {
  uint64_t acc = 0;
  for (int i = 0; i < n; ++i) {
    const double z = x[i] * 0.0;
    uint64_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    acc |= bits;
  }
  // The mask drops the sign bit because a negative finite sample yields −0: −3.0 · 0.0 has only
  // that bit set and must still count as finite.
  return (acc & 0x7fffffffffffffffull) == 0;
}

void sanitize(double* x, int n) {
  if (allFinite(x, n)) return;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) x[i] = 0.0;
}

// Only called on finite samples: their magnitudes order as their bit patterns do (as signed
// integers too, the sign bit being cleared), so the largest is an integer maximum, which runs
// four samples to a vector on processors with AVX2 and two with SSE4.2.
ORVANE_TARGET_CLONES("avx2", "sse4.2", "default") double peakOf(const double* x, int n) {
  int64_t top = 0;
  for (int i = 0; i < n; ++i) {
    int64_t bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    bits &= 0x7fffffffffffffffll;
    top = bits > top ? bits : top;
  }
  double peak;
  std::memcpy(&peak, &top, sizeof peak);
  return peak;
}

// An atomic maximum. A failed exchange reloads `current`, so if the meter is emptied in between,
// the loop compares again with the new value and the peak is not lost.
void raise(std::atomic<float>& stored, float value) {
  float current = stored.load(std::memory_order_relaxed);
  while (value > current && !stored.compare_exchange_weak(current, value)) {
  }
}

}  // namespace

void Processor::prepare(double sr, int) {
  sampleRate = sr;
  autoGainCountdown = 0;
  sidechainHold = 0;
  sidechainPresent.store(false, std::memory_order_relaxed);
  zeroLatency.prepare(sr);
  naturalPhase.prepare(sr);
  outputStage.prepare(sr);
  listener.prepare(sr);
  listenRing.reset();
  listenIdle = 0;
  // Remembers a mode switch that was under way when processing stopped, so that start comes back
  // silent and settles first. This reads needsStart, so it has to stay above the line that sets
  // it.
  resumeSwitch = needsStart ? false : switchState != SwitchState::Idle;
  needsStart = true;
  postedMode.exchange(-1);
  switchReady.exchange(false);
  attemptedMode = -1;
  pendingMode = -1;
}

void Processor::takeSnapshot(const Params& p) {
  params = withGainScale(p);
  bool wanted = false;
  bool relevant = false;
  for (const BandParams& band : params.bands) {
    // An inactive band with an external sidechain still counts as wanted, which keeps the
    // sidechain flowing to the engine, but only an active one lets sidechainPresent become true.
    const bool external = band.dynamics && isDynamicsType(band.type) && band.sidechain == 1;
    wanted = wanted || external;
    relevant = relevant || (external && band.active);
  }
  zeroLatency.bandsSettled = false;
  sidechainWanted = wanted;
  sidechainRelevant = relevant;
}

// Runs on the first process call after prepare. A mode posted since then wins over the snapshot's,
// and an interrupted switch resumes in SilentSettling at gain 0.
void Processor::start() {
  const int32_t m = postedMode.exchange(-1, std::memory_order_acquire);
  activeMode = m >= 0 ? m : params.phaseMode;
  naturalPhase.reset();
  // A band listened to from the start is never preceded by the full mix.
  if (listenRequest.load(std::memory_order_relaxed) >= 16 && !params.bypass)
    for (int k = 0; k < kListenRing; ++k) listenRing.at(kListenWeight, k) = 1.0;
  if (resumeSwitch) {
    switchState = SwitchState::SilentSettling;
    switchGain = 0.0;
  } else {
    switchState = SwitchState::Idle;
    switchGain = 1.0;
  }
  switchCounter = 0;
  needsStart = false;
  resumeSwitch = false;
}

void Processor::updateSidechainPresent(const double* const* sidechain, int n) {
  bool found = false;
  if (sidechain && n > 0) {
    for (int c = 0; c < 2 && !found; ++c) {
      for (int i = 0; i < n; ++i) {
        const double x = sidechain[c][i];
        if (std::isfinite(x) && std::fabs(x) > kSidechainFloor) {
          found = true;
          break;
        }
      }
    }
  }
  // One sample above the floor keeps the sidechain present for 0.3 s, which bridges short pauses.
  // At 48 kHz the hold is 14400 samples, so with silent blocks of 480 the flag drops at the
  // thirtieth.
  sidechainHold = found ? static_cast<int32_t>(0.3 * sampleRate) : std::max(0, sidechainHold - n);
  sidechainPresent.store(sidechainHold > 0 && sidechainRelevant, std::memory_order_relaxed);
}

void Processor::process(const double* const* inputs, double* const* outputs, int n,
                        const double* const* sidechain) {
  if (needsStart) start();
  // The sidechain is kept after the last band stops wanting it for as long as the engine still
  // reports it in use.
  if (!sidechainWanted && !zeroLatency.sidechainInUse) sidechain = nullptr;
  updateSidechainPresent(sidechain, n);
  double peakLeft = 0.0;
  double peakRight = 0.0;
  double sideLeft[kChunk];
  double sideRight[kChunk];
  double gains[kChunk];
  for (int offset = 0; offset < n; offset += kChunk) {
    const int c = std::min(kChunk, n - offset);
    const size_t bytes = sizeof(double) * static_cast<size_t>(c);
    // The level is computed again once 1024 samples have passed, which is every fourth full chunk.
    // With auto-gain off the countdown stays at 0, so turning it on computes a level in the very
    // next chunk.
    if (params.autoGain && autoGainCountdown <= 0) {
      autoGainDb = autoGain.db(params.bands, sampleRate);
      autoGainCountdown = 1024;
    }
    if (sidechain) {
      std::memcpy(sideLeft, sidechain[0] + offset, bytes);
      std::memcpy(sideRight, sidechain[1] + offset, bytes);
      sanitize(sideLeft, c);
      sanitize(sideRight, c);
    }
    double* out[2] = {outputs[0] + offset, outputs[1] + offset};
    for (int ch = 0; ch < 2; ++ch) {
      if (out[ch] != inputs[ch] + offset) std::memcpy(out[ch], inputs[ch] + offset, bytes);
      sanitize(out[ch], c);
    }

    OutputStage::Settings settings;
    settings.wet = params.wet / 100.0;
    settings.gainDb = params.autoGain ? autoGainDb : params.outputGain;
    settings.bypass = params.bypass;
    // The latency follows the mode that is running, not the one requested, because the two differ
    // until a switch completes.
    settings.latency = latencyOf(activeMode, sampleRate);
    // While the dry signal is not heard, the longest dry delay is all that must be kept.
    outputStage.capture(out, c, outputStage.readsDry(settings) ? 0 : std::max(c - 128, 0));

    const int32_t word = listenRequest.load(std::memory_order_relaxed);
    const bool idleBefore = listener.idle();
    // The word packs the mode above four band bits: 37 is mode 2, band 5. The request must precede
    // the band engine, which feeds the listener through `tap`, and idleBefore must be read before
    // both.
    listener.request(params.bypass ? 0 : word / 16, word % 16);

    ZeroLatencyEngine::ListeningOf<Listener> tap(listener);
    zeroLatency.process(params.bands, out[0], out[1], c, sidechain ? sideLeft : nullptr,
                        sidechain ? sideRight : nullptr, &tap);
    // Done for each chunk, so a short gain excursion in the middle of a long block is still held,
    // while the current values are stored once per call.
    holdGainChanges();
    if (activeMode == 1) naturalPhase.process(params.bands.data(), out[0], out[1], c);
    outputStage.process(out, c, settings, gains);
    // The blend goes on until the listener has been idle for more than 128 samples, the longest
    // delay in the ring, so that the end of a listened passage still comes out.
    if (!(idleBefore && listener.idle() && listenIdle > 128)) {
      listenBlend(out, c, settings.latency, gains);
      listenIdle = idleBefore && listener.idle() ? listenIdle + c : 0;
    }
    advanceSwitch(out, c);

    if (!allFinite(out[0], c) || !allFinite(out[1], c)) {
      std::memset(out[0], 0, bytes);
      std::memset(out[1], 0, bytes);
      recover();
    } else {
      // Peaks are taken only from chunks that passed the finite test, as peakOf requires.
      peakLeft = std::max(peakLeft, peakOf(out[0], c));
      peakRight = std::max(peakRight, peakOf(out[1], c));
    }
    autoGainCountdown = params.autoGain ? autoGainCountdown - c : 0;
  }
  raise(meter.left, static_cast<float>(peakLeft));
  raise(meter.right, static_cast<float>(peakRight));
  for (int b = 0; b < kBandCount; ++b)
    gainChanges.current[b].store(dynamicGainDb(b), std::memory_order_relaxed);
}

float Processor::dynamicGainDb(int band) const {
  return static_cast<float>(zeroLatency.dynamicGainDb(band));
}

// Holds the largest change in the direction of each band's range, and clears it when dynamics are
// off or the range changes sign. With a range of −12 dB, changes of −3, −5 and −4 dB leave −5
// held, and a positive one is ignored.
void Processor::holdGainChanges() {
  for (int b = 0; b < kBandCount; ++b) {
    const BandParams& band = params.bands[static_cast<size_t>(b)];
    const bool positive = band.range > 0.0;
    if (!band.dynamics || rangePositive[b] != positive) {
      gainChanges.held[b].store(0.0f, std::memory_order_relaxed);
      rangePositive[b] = positive;
      if (!band.dynamics) continue;
    }
    const float v = dynamicGainDb(b);
    if ((positive && v > 0.0f) || (!positive && v <= 0.0f)) {
      float held = gainChanges.held[b].load(std::memory_order_relaxed);
      while (std::fabs(v) > std::fabs(held) &&
             !gainChanges.held[b].compare_exchange_weak(held, v)) {
      }
    }
  }
}

void Processor::listenBlend(double* const* out, int c, int latency, const double* gains) {
  const double* left = listener.outLeft();
  const double* right = listener.outRight();
  const double* weight = listener.weight();
  for (int k = 0; k < c; ++k) {
    // The ring is written before it is read, since at latency 0 the read position is the sample
    // just stored. The delay may not exceed 128, the ring's size less one.
    listenRing.at(kListenLeft, 0) = left[k];
    listenRing.at(kListenRight, 0) = right[k];
    listenRing.at(kListenWeight, 0) = weight[k];
    const double w = listenRing.at(kListenWeight, -latency);
    out[0][k] = (1.0 - w) * out[0][k] + gains[k] * listenRing.at(kListenLeft, -latency);
    out[1][k] = (1.0 - w) * out[1][k] + gains[k] * listenRing.at(kListenRight, -latency);
    listenRing.advance(1);
  }
}

// Steps the switch once per sample and applies its gain, then handles posts once per chunk. `want`
// is therefore fixed for the whole chunk, and a post that arrives affects the fade from the next
// chunk on.
void Processor::advanceSwitch(double* const* outputs, int n) {
  const int32_t mode = params.phaseMode;
  // A mode that timed out is not tried again until the parameter changes; otherwise the output
  // would fade out over and over.
  if (mode != attemptedMode) attemptedMode = -1;
  const bool want = !params.bypass && ((pendingMode >= 0 && pendingMode != activeMode) ||
                                       (mode != activeMode && mode != attemptedMode));
  // Fade fractions in floating point: both fades last 10 ms, at least one sample.
  const double step = 1.0 / std::max(1.0, std::round(0.01 * sampleRate));
  const int32_t settle = static_cast<int32_t>(0.1 * sampleRate);
  const int32_t timeout = static_cast<int32_t>(sampleRate);

  for (int i = 0; i < n; ++i) {
    if (switchState == SwitchState::Idle && !want) break;
    switch (switchState) {
      case SwitchState::Idle:
        switchState = SwitchState::FadingOut;
        break;
      case SwitchState::FadingOut:
        if (!want) {
          // A switch called off halfway fades back in from the gain reached, without a jump.
          switchState = SwitchState::FadingIn;
        } else {
          // Within half a step of the end counts as the end, so rounding never stretches a fade.
          switchGain = switchGain - step < 0.5 * step ? 0.0 : switchGain - step;
          if (switchGain == 0.0) {
            switchCounter = 0;
            switchReady.exchange(true, std::memory_order_release);
            switchState = SwitchState::SilentWaiting;
          }
        }
        break;
      case SwitchState::SilentWaiting:
        ++switchCounter;
        break;
      case SwitchState::SilentSettling:
        // The new mode runs silently for 100 ms, 4800 samples at 48 kHz, before it is heard.
        if (++switchCounter >= settle) switchState = SwitchState::FadingIn;
        break;
      case SwitchState::FadingIn:
        if (switchGain + step < 1.0 - 0.5 * step) {
          switchGain += step;
        } else {
          switchGain = 1.0;
          switchState = SwitchState::Idle;
        }
        break;
    }
    if (switchGain != 1.0) {
      outputs[0][i] *= switchGain;
      outputs[1][i] *= switchGain;
    }
  }

  const int32_t posted = postedMode.exchange(-1, std::memory_order_acquire);
  // A post that comes before the fade has ended waits in pendingMode, which also keeps `want`
  // true, until the gain reaches 0 or bypass is on.
  if (posted >= 0) pendingMode = posted;
  if (pendingMode >= 0) {
    if (pendingMode == activeMode) {
      pendingMode = -1;
    } else if (switchGain == 0.0 || params.bypass) {
      activeMode = pendingMode;
      pendingMode = -1;
      naturalPhase.reset();
      switchState = SwitchState::SilentSettling;
      switchGain = 0.0;
      switchCounter = 0;
      switchReady.exchange(false, std::memory_order_release);
      return;
    }
  }
  if (switchState == SwitchState::SilentWaiting) {
    // No post came within a second, so the old mode fades back in and the requested one is noted
    // as attempted.
    if (switchCounter >= timeout) {
      attemptedMode = mode;
      switchState = SwitchState::FadingIn;
      switchReady.exchange(false, std::memory_order_release);
    } else if (!want) {
      switchState = SwitchState::FadingIn;
      switchReady.exchange(false, std::memory_order_release);
    }
  }
}

// Called after a chunk that was not finite: a NaN in recursive filter state would feed back into
// later samples indefinitely.
void Processor::recover() {
  // The signal path restarts from zero state; the switch, meters, holds and the auto-gain
  // level survive.
  zeroLatency.reset();
  naturalPhase.reset();
  outputStage.reset();
  listener.reset();
  listenRing.reset();
  listenIdle = 0;
}

int32_t Processor::tailFor(const Params& p, double fs) { return tailLength(p, fs); }

}  // namespace orvane
