#pragma once
// The whole chain's response to one band, measured as a host hears it: band 0 set through
// the host parameters, an impulse through the bundle in 64-bit, the reported latency taken
// out, and the recorded response compared with the band's analog prototype. Shared by the
// accuracy test and the table tool, so both measure the same way.

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "TestHost.h"
#include "dsp/BandDesign.h"
#include "dsp/Pi.h"
#include "plugin/Params.h"

namespace orvane::host {

struct ChainResponse {
  std::vector<double> impulse;  // left output from the impulse on
  int latency = 0;              // reported by the plug-in, removed when evaluating
  BandParams band;              // what the plug-in was given, read back through the host
  double settleDrift = 0.0;     // largest sample difference between the two measurements
  bool decayed = false;         // the response fell to the floor within the recording limit
  bool stereoMatch = true;      // right output equals the left for the same input on both
  std::string error;            // empty on success

  // The response at f with the latency removed: a direct DFT of the whole recording.
  std::complex<double> at(double f, double fs) const {
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / fs);
    std::complex<double> rotor = std::polar(1.0, 2.0 * kPi * f * latency / fs), sum = 0.0;
    for (size_t n = 0; n < impulse.size(); ++n) {
      sum += impulse[n] * rotor;
      rotor *= step;
      // The running product drifts by about one rounding per step; renormalising keeps the
      // phase exact to ~1e-13 rad over the longest recordings.
      if ((n & 1023) == 1023) rotor /= std::abs(rotor);
    }
    return sum;
  }
};

// Settling: the zero-latency bands glide with a 20 ms time constant and a natural-phase
// redesign takes 10 ms plus a 10 ms cross-fade, so half a second of silence leaves them
// settled many times over; the second impulse, another half second later, shows it.
constexpr double kSettleSeconds = 0.5;
// A recording ends once a whole window stays below the floor. The window spans a full
// period at 20 Hz, so a ringing response cannot hide in a zero crossing; the floor is 1e-15
// of the impulse, so the unrecorded tail (a geometric decay from below the floor) adds less
// than 1e-11 to the response for poles as close as 1e-4 to the unit circle: 1e-7 dB even at
// the −60 dB floor.
constexpr double kTailFloor = 1e-15;
constexpr double kQuietSeconds = 0.05;
constexpr double kLongestSeconds = 4.0;

inline bool setPlainValue(Plugin& p, int id, double plain) {
  const ParamID pid = static_cast<ParamID>(id);
  return p.controller->setParamNormalized(pid, p.controller->plainParamToNormalized(pid, plain)) ==
         Steinberg::kResultOk;
}

inline double plainValue(Plugin& p, int id) {
  const ParamID pid = static_cast<ParamID>(id);
  return p.controller->normalizedParamToPlain(pid, p.controller->getParamNormalized(pid));
}

inline ChainResponse measureChain(const BandParams& band, double fs, int phaseMode) {
  using Steinberg::Vst::kSample64;
  ChainResponse r;
  Plugin p;
  if (p.initialize() != Steinberg::kResultOk) {
    r.error = "initialize failed";
    return r;
  }
  const double values[][2] = {
      {double(paramOf(0, BandField::Active)), 1.0},
      {double(paramOf(0, BandField::Type)), double(band.type)},
      {double(paramOf(0, BandField::Frequency)), band.freq},
      {double(paramOf(0, BandField::Gain)), band.gain},
      {double(paramOf(0, BandField::Q)), band.q},
      {double(paramOf(0, BandField::Slope)), double(slopeIndexOf(band.slope))},
      {double(ParamIndex::PhaseMode), double(phaseMode)},
  };
  for (const auto& v : values)
    if (!setPlainValue(p, static_cast<int>(v[0]), v[1])) {
      r.error = "parameter " + std::to_string(static_cast<int>(v[0])) + " refused";
      return r;
    }
  // The prototype is that of the values the plug-in holds, after the normalised round trip.
  r.band = bandFrom([&](int id) { return plainValue(p, id); }, 0);
  if (r.band.type != band.type || r.band.slope != band.slope) {
    r.error = "type or slope did not survive the host parameters";
    return r;
  }

  const int block = 512;
  if (!p.start(fs, block, kSample64)) {
    r.error = "start failed";
    return r;
  }
  r.latency = static_cast<int>(p.processor->getLatencySamples());
  AudioBuffers buffers(kSample64, block);
  auto silence = [&](double seconds) {
    buffers.fillSilence();
    for (long done = 0, total = std::lround(seconds * fs); done < total; done += block)
      if (p.process(buffers.data(block)) != Steinberg::kResultOk) return false;
    return true;
  };
  auto record = [&](std::vector<double>& out) {
    const long quiet = std::lround(kQuietSeconds * fs), longest = std::lround(kLongestSeconds * fs);
    long quietRun = 0;
    out.clear();
    bool first = true;
    while (static_cast<long>(out.size()) < longest) {
      buffers.fillSilence();
      if (first) {
        buffers.setInput(0, 0, 0, 1.0);
        buffers.setInput(0, 1, 0, 1.0);
      }
      if (p.process(buffers.data(block)) != Steinberg::kResultOk) return false;
      for (int i = 0; i < block; ++i) {
        const double y = buffers.output(0, i);
        if (buffers.output(1, i) != y) r.stereoMatch = false;
        out.push_back(y);
        quietRun = std::abs(y) < kTailFloor ? quietRun + 1 : 0;
      }
      // Not before the FIR's whole span has passed: its centre tap comes only after latency.
      if (quietRun >= quiet && static_cast<long>(out.size()) > 2 * r.latency + quiet) {
        out.resize(out.size() - static_cast<size_t>(quietRun));
        return true;
      }
      first = false;
    }
    return false;
  };
  std::vector<double> later;
  if (!silence(kSettleSeconds)) {
    r.error = "process failed";
    return r;
  }
  r.decayed = record(r.impulse);
  const bool laterDecayed = silence(kSettleSeconds) && record(later);
  r.decayed = r.decayed && laterDecayed;
  const size_t n = std::max(r.impulse.size(), later.size());
  for (size_t i = 0; i < n; ++i) {
    const double a = i < r.impulse.size() ? r.impulse[i] : 0.0;
    const double b = i < later.size() ? later[i] : 0.0;
    r.settleDrift = std::max(r.settleDrift, std::abs(a - b));
  }
  return r;
}

struct ChainError {
  double magnitudeDb = 0.0;
  double phaseDeg = 0.0;
  double magnitudeAt = 0.0;  // where the largest errors are, in Hz
  double phaseAt = 0.0;
};

// Levels below this compare as this, as in the band design's own table.
constexpr double kChainFloorDb = -60.0;
// Phase is compared only where the prototype is above this: further down it means little.
constexpr double kPhaseFloorDb = -30.0;

inline ChainError chainError(const ChainResponse& r, double fs, int points) {
  const BandDesign prototype = designBand(r.band, fs);
  const double top = std::min(20000.0, 0.4999 * fs);
  ChainError e;
  for (int i = 0; i < points; ++i) {
    const double f = 20.0 * std::pow(top / 20.0, i / (points - 1.0));
    const std::complex<double> a = analogResponse(prototype, f), d = r.at(f, fs);
    const double aDb = 20.0 * std::log10(std::abs(a));
    const double mag = std::abs(std::max(kChainFloorDb, 20.0 * std::log10(std::abs(d))) -
                                std::max(kChainFloorDb, aDb));
    if (mag > e.magnitudeDb) e.magnitudeDb = mag, e.magnitudeAt = f;
    if (aDb > kPhaseFloorDb) {
      // arg of the quotient: already wrapped to ±180°.
      const double phase = std::abs(std::arg(d / a)) * 180.0 / kPi;
      if (phase > e.phaseDeg) e.phaseDeg = phase, e.phaseAt = f;
    }
  }
  return e;
}

}  // namespace orvane::host
