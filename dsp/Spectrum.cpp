/*
 * Turns pushed samples into dB levels for display columns. Samples enter a ring; each update
 * transforms the newest block, smooths the bin powers over time and, when visible, takes their
 * sliding maximum and running sums. levels then averages a bin range from two reads of those sums.
 * prepare must come first, as it sizes the arrays, and columns must be computed again after it
 * because bin positions depend on the rate. levels reflects the last visible update, not the
 * newest samples.
 */
#include "dsp/Spectrum.h"

#include <algorithm>
#include <cmath>

#include "dsp/Pi.h"

namespace orvane::analyzer {
namespace {

constexpr double kFloor = 1e-25;  // decaying powers stop here rather than turn denormal

// Octaves of widening at f: none up to 1 kHz, rising to 1/48 octave at 10 kHz.
double spreadOctaves(double f) { return std::clamp(std::log10(f / 1000.0), 0.0, 1.0) / 48.0; }

// r[i] = the largest v[j] with |j − i| <= w[i], in linear time: the queue holds indices whose
// values fall from front to back.
void spread(const std::vector<double>& v, const std::vector<int>& w, std::vector<double>& r,
            std::vector<int>& queue) {
  const int n = static_cast<int>(v.size());
  int* q = queue.data();
  // The live queue is q[head] to q[tail - 1]. An index enters once between restarts, so n slots
  // are enough.
  int head = 0, tail = 0;
  int next = 0;        // the next index to take in
  int lastStart = -1;  // start of the previous window
  for (int i = 0; i < n; ++i) {
    const int start = std::max(0, i - w[i]);
    const int end = std::min(n - 1, i + w[i]);
    // The queue can only slide forward. If the window reaches back past its previous start, or
    // ends before indices already taken in, the queue is rebuilt from start. With the widths set
    // in prepare this happens where they step from 0 to 2 and where they drop to 0 at 32 kHz.
    if (start < lastStart || end < next - 1) {
      head = tail = 0;
      next = start;
    }
    for (; next <= end; ++next) {
      while (tail > head && v[q[tail - 1]] <= v[next]) --tail;
      q[tail++] = next;
    }
    while (q[head] < start) ++head;
    // The queue cannot be empty here: its last index is end, which is never below start.
    r[i] = v[q[head]];
    lastStart = start;
  }
}

void prefix(const std::vector<double>& s, std::vector<double>& p) {
  // p[k] is the sum of the first k values, so p needs one entry more than s.
  p[0] = 0.0;
  for (std::size_t k = 0; k < s.size(); ++k) p[k + 1] = p[k] + s[k];
}

}  // namespace

int SpectrumFrames::sizeFor(double sampleRate) {
  // Doubling the size with the rate keeps the bin width: 48000 / 8192 and 96000 / 16384 are both
  // about 5.86 Hz.
  return sampleRate <= 50000.0 ? 8192 : sampleRate <= 100000.0 ? 16384 : 32768;
}

void SpectrumFrames::prepare(double rate) {
  release();
  if (!(rate > 0.0) || !std::isfinite(rate)) return;
  const int n = sizeFor(rate);
  AlignedFloats in = allocateAligned(static_cast<std::size_t>(n));
  AlignedFloats out = allocateAligned(static_cast<std::size_t>(n));
  // The fields are set only after everything succeeded, so a failure leaves size at 0.
  if (!in || !out || !setup.prepare(n)) {
    setup.release();
    return;
  }
  sampleRate = rate;
  size = n;
  input = std::move(in);
  output = std::move(out);
  history.assign(static_cast<std::size_t>(4 * n), 0.0f);
  window.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * i / n));
  written = 0;
}

void SpectrumFrames::release() {
  setup.release();
  input.reset();
  output.reset();
  sampleRate = 0.0;
  size = 0;
  written = 0;
}

void SpectrumFrames::push(const float* samples, int count) {
  if (count <= 0 || !setup.ready()) return;
  const uint64_t ring = static_cast<uint64_t>(history.size());
  const int kept = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(count), ring));
  // Samples that would be overwritten within this call are skipped, but written still counts them,
  // so sample k stays at k mod 4N.
  const int first = count - kept;
  std::size_t at = static_cast<std::size_t>((written + static_cast<uint64_t>(first)) % ring);
  for (int i = first; i < count; ++i) {
    const float x = samples[i];
    history[at] = std::isfinite(x) ? x : 0.0f;
    if (++at == history.size()) at = 0;
  }
  written += static_cast<uint64_t>(count);
}

void SpectrumFrames::transform(uint64_t end, std::vector<double>& out) {
  const int n = size;
  out.resize(static_cast<std::size_t>(n / 2));
  if (!setup.ready()) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  const uint64_t ring = static_cast<uint64_t>(history.size());
  // With fewer than N samples pushed the subtraction wraps. The ring length is a power of two, so
  // the remainder still holds: end 1000, N 8192 and ring 32768 give 25576, in the part still zero
  // from prepare.
  const std::size_t start = static_cast<std::size_t>((end - static_cast<uint64_t>(n)) % ring);
  float* in = input.get();
  double sum = 0.0;
  // The N samples are at most two contiguous runs of the ring.
  const int firstRun =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), history.size() - start));
  auto take = [&](const float* from, int begin, int endAt) {
    for (int i = begin; i < endAt; ++i) {
      const float x = from[i - begin];
      in[i] = x * window[i];
      sum += static_cast<double>(x) * x;
    }
  };
  take(history.data() + start, 0, firstRun);
  take(history.data(), firstRun, n);
  if (sum == 0.0) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  setup.forward(in, output.get());
  const float* c = output.get();
  // The Hann window halves a sine's amplitude: a full-scale sine gives |X| = N/4 at its bin.
  const double scale = 16.0 / (static_cast<double>(n) * n);
  // The first two packed slots hold DC and Nyquist, not a complex pair, so the loop starts at bin
  // 1.
  out[0] = 0.0;
  for (int k = 1; k < n / 2; ++k) {
    const double re = c[2 * k], im = c[2 * k + 1];
    out[k] = scale * (re * re + im * im);
  }
}

void Spectrum::prepare(double sampleRate) {
  frames.prepare(sampleRate);
  // If the frames could not be prepared, half is 0, the arrays become empty and prepared() is
  // false.
  const std::size_t half = static_cast<std::size_t>(frames.size / 2);
  for (std::vector<double>* v : {&latest, &smoothed, &peak, &spreadSmoothed, &spreadPeak})
    v->assign(half, 0.0);
  prefixSmoothed.assign(half == 0 ? 0 : half + 1, 0.0);
  prefixPeak.assign(half == 0 ? 0 : half + 1, 0.0);
  spreadWidth.assign(half, 0);
  queue.assign(half, 0);
  for (std::size_t i = 1; i < half; ++i) {
    const double f = static_cast<double>(i) * frames.sampleRate / frames.size;
    const double c = (std::exp2(spreadOctaves(f)) - 1.0) * static_cast<double>(i);
    // At 48 kHz, bin 1707 (about 10 kHz) has c = 24.8 and gets a half-width of 26.
    if (f < 32000.0 && c > 0.5) spreadWidth[i] = static_cast<int>(std::ceil(c)) + 1;
  }
  peakSpread = false;
  // Counts as idle until the first push.
  idle = 0.5;
}

void Spectrum::push(const float* samples, int count) {
  if (count <= 0 || !prepared()) return;
  frames.push(samples, count);
  idle = 0.0;
}

void Spectrum::update(double dt, const Settings& settings, bool visible) {
  if (!prepared() || settings.freeze) return;
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0, 1.0) : 0.0;
  // The idle time before this tick decides, so a tick right after a push is fresh whatever its dt.
  // After half a second without samples the input becomes 0 and the curve decays.
  const double t = idle;
  idle = t + dt;
  const bool fresh = t < 0.5;
  if (fresh && frames.setup.ready()) frames.transform(frames.written, latest);

  // The exponential makes the decay independent of the tick rate: two ticks of dt/2 keep the same
  // share as one of dt.
  const double a = std::exp(-dt / kSpeedSeconds[std::min<int>(settings.speed, 3)]);
  const double b = std::pow(10.0, -0.3 * dt);  // 3 dB per second
  const std::size_t half = smoothed.size();
  for (std::size_t i = 0; i < half; ++i) {
    const double x = fresh ? latest[i] : 0.0;
    double s = smoothed[i] + (x - smoothed[i]) * (1.0 - a);
    if (s < kFloor) s = 0.0;
    smoothed[i] = s;
    double p = 0.0;
    if (settings.peakHold) {
      p = std::max(peak[i] * b, s);
      if (p < kFloor) p = 0.0;
    }
    // With peak hold off this is 0, so switching it on starts from the current smoothed value.
    peak[i] = p;
  }
  if (!visible) return;

  spread(smoothed, spreadWidth, spreadSmoothed, queue);
  prefix(spreadSmoothed, prefixSmoothed);
  if (settings.peakHold) {
    spread(peak, spreadWidth, spreadPeak, queue);
    prefix(spreadPeak, prefixPeak);
    peakSpread = true;
  } else {
    // Clears the old peak curve once, not on each tick.
    if (peakSpread) {
      std::fill(spreadPeak.begin(), spreadPeak.end(), 0.0);
      std::fill(prefixPeak.begin(), prefixPeak.end(), 0.0);
    }
    peakSpread = false;
  }
}

void Spectrum::columns(const double* frequencies, int count, Columns& out) const {
  const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
  out.lo.assign(n, -1.0);
  out.hi.assign(n, -1.0);
  out.oct.assign(n, 0.0);
  const double rate = frames.sampleRate;
  const double binsPerHz = rate > 0.0 ? frames.size / rate : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double f = frequencies[i];
    // Written as a negation so that NaN is rejected too; an unprepared rate of 0 rejects every
    // frequency.
    if (!(f > 0.0 && f < rate / 2.0)) continue;
    const double c = spreadOctaves(f);
    double lo = f * std::exp2(-c) * binsPerHz;
    double hi = f * std::exp2(c) * binsPerHz;
    // A column covers at least one bin: 1 kHz at 48 kHz lies at bin 170.67 and gets 170.17 to
    // 171.17.
    if (hi - lo < 1.0) {
      lo = f * binsPerHz - 0.5;
      hi = f * binsPerHz + 0.5;
    }
    out.lo[i] = lo;
    out.hi[i] = hi;
    out.oct[i] = std::log2(f / 1000.0);
  }
}

void Spectrum::levels(const Columns& cols, const Settings& settings, std::vector<float>& out,
                      bool usePeak) const {
  const std::vector<double>& s = usePeak ? spreadPeak : spreadSmoothed;
  const std::vector<double>& p = usePeak ? prefixPeak : prefixSmoothed;
  const std::size_t count = cols.lo.size();
  out.assign(count, -200.0f);
  if (s.empty()) return;
  const double nb = static_cast<double>(s.size());
  const int last = static_cast<int>(s.size()) - 1;
  const double g = kTiltDb[std::min<int>(settings.tilt, 4)];
  // Integral of the bin powers up to x, each bin a unit-wide step centred on its index (the
  // positions are shifted by half a bin).
  auto integral = [&](double x) {
    // At x = nb the clamp makes this p[last] + s[last], the full sum, instead of reading past s.
    const int k = std::min(static_cast<int>(std::floor(x)), last);
    return p[k] + s[k] * (x - k);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double lo = cols.lo[i], hi = cols.hi[i];
    if (hi < 0.0) continue;
    // For that range u = 170.67 and v = 171.67, which weighs bin 170 by 0.33 and bin 171 by 0.67.
    const double u = std::clamp(lo + 0.5, 0.0, nb);
    const double v = std::clamp(hi + 0.5, 0.0, nb);
    const double mean = (integral(v) - integral(u)) / (hi - lo);
    if (mean > 1e-20) out[i] = static_cast<float>(10.0 * std::log10(mean) + g * cols.oct[i]);
  }
}

}  // namespace orvane::analyzer
