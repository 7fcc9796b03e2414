// Prints the chain accuracy table: per band-design accuracy case and sample rate, the largest
// magnitude error (dB) and phase error (degrees) of the whole chain, measured with an impulse
// through the bundle, against the analog prototype, for Zero Latency and Natural Phase side
// by side. Markdown, so that it can be pasted into docs/accuracy.md as it is.
//
//   orvane_phase_table [grid points, default 1000]

#include <cstdio>
#include <cstdlib>

#include "ChainResponse.h"
#include "dsp/bench/AccuracyCases.h"

int main(int argc, char** argv) {
  using namespace orvane::host;
  using orvane::bench::AccuracyCase;
  using orvane::bench::kAccuracyRates;
  const int points = argc > 1 ? std::max(2, std::atoi(argv[1])) : orvane::bench::kGridPoints;
  AccuracyCase cases[orvane::bench::kAccuracyCaseCapacity];
  const int n = orvane::bench::accuracyCases(cases);

  std::printf(
      "Largest error of the whole chain (impulse through the plug-in, latency removed) "
      "against the analog prototype, %d log-spaced points from 20 Hz to min(20 kHz, "
      "0.4999·fs): magnitude in dB (levels below %g dB compared as %g dB) / phase in "
      "degrees (where the prototype is above %g dB), Zero Latency | Natural Phase.\n\n",
      points, kChainFloorDb, kChainFloorDb, kPhaseFloorDb);
  std::printf("| case |");
  for (double fs : kAccuracyRates)
    std::printf(" %g kHz ZL dB / ° | %g kHz NP dB / ° |", fs / 1000, fs / 1000);
  std::printf("\n|---|");
  for (double fs : kAccuracyRates) std::printf("---:|---:|"), (void)fs;
  std::printf("\n");

  double drift = 0.0;
  size_t longest[4] = {};
  int failures = 0;
  for (int i = 0; i < n; ++i) {
    std::printf("| %s |", cases[i].label);
    for (int r = 0; r < 4; ++r) {
      const double fs = kAccuracyRates[r];
      for (int mode : {0, 1}) {
        const ChainResponse chain = measureChain(cases[i].band, fs, mode);
        if (!chain.error.empty() || !chain.decayed || !chain.stereoMatch) {
          std::fprintf(stderr, "%s at %g Hz, mode %d: %s%s%s\n", cases[i].label, fs, mode,
                       chain.error.c_str(), chain.decayed ? "" : " did not decay",
                       chain.stereoMatch ? "" : " left and right differ");
          ++failures;
        }
        drift = std::max(drift, chain.settleDrift);
        longest[r] = std::max(longest[r], chain.impulse.size());
        const ChainError e = chainError(chain, fs, points);
        std::printf(" %.3f / %.2f |", e.magnitudeDb, e.phaseDeg);
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\nLongest impulse response recorded (to 1e-15):");
  for (int r = 0; r < 4; ++r)
    std::printf(" %zu samples at %g kHz%s", longest[r], kAccuracyRates[r] / 1000,
                r < 3 ? "," : ".\n");
  std::printf("Largest change of a response between 0.5 s and 1 s or more after set-up: %.3g.\n",
              drift);
  return failures == 0 ? 0 : 1;
}
