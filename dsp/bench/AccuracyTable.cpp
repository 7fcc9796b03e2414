// Prints the accuracy table: per case and sample rate, the largest magnitude error in dB of
// the band design against its analog prototype, beside the bilinear (cookbook) baseline.
// Markdown, so that it can be pasted into docs/accuracy.md as it is.

#include <cstdio>

#include "dsp/bench/AccuracyCases.h"

int main() {
  using namespace orvane::bench;
  AccuracyCase cases[kAccuracyCaseCapacity];
  const int n = accuracyCases(cases);
  std::printf(
      "Largest magnitude error in dB against the analog prototype, 20 Hz to min(20 kHz, "
      "0.4999·fs), levels below %g dB compared as %g dB: Orvane EQ / bilinear (cookbook).\n\n",
      kFloorDb, kFloorDb);
  std::printf("| case |");
  for (double fs : kAccuracyRates) std::printf(" %g kHz |", fs / 1000);
  std::printf("\n|---|");
  for (double fs : kAccuracyRates) std::printf("---:|"), (void)fs;
  std::printf("\n");
  for (int i = 0; i < n; ++i) {
    std::printf("| %s |", cases[i].label);
    for (double fs : kAccuracyRates)
      std::printf(" %.4f / %.2f |", designError(cases[i].band, fs),
                  cookbookError(cases[i].band, fs));
    std::printf("\n");
  }
  return 0;
}
