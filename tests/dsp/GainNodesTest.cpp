/*
 * Checks the cache that serves a band's design from nodes spaced 0.5 dB apart in gain. A first
 * design sets the key, the band's settings and rate without the gain, and fills no node. Later
 * designs under that key use the nodes, and the tests read the tags, presence flags and verdicts
 * these leave behind. So the priming call has to come first: without it the next design would
 * itself be the first.
 */
#include "dsp/GainNodes.h"

#include <gtest/gtest.h>

#include "dsp/EconomicalDesign.h"
#include "TestSupport.h"

namespace orvane {
namespace {

BandParams shelf(double gain) {
  BandParams b;
  b.type = BandType::LowShelf;
  b.freq = 300.0;
  b.gain = gain;
  b.q = 0.9;
  b.slope = 12;
  return b;
}

GainStages exactStages(BandParams b, double gain, double fs) {
  AnalogSection s[kMaxSections];
  const int n = gainSections(b, gain, s);
  return gainStages(b, s, n, gain, fs);
}

// The assertion on the counts ends only this helper, not the calling test; it keeps the loop from
// comparing sections that one side lacks.
void expectSameDesign(const BandDesign& a, const BandDesign& b) {
  ASSERT_EQ(a.count, b.count);
  for (int i = 0; i < a.count; ++i) test::expectSame(a.biquads[i], b.biquads[i]);
}

TEST(GainNodes, FirstDesignStoresTheKeyAndIsTheFullDesign) {
  GainNodes nodes;
  const BandParams b = shelf(3.25);
  expectSameDesign(nodes.design(b, 48000), designBand(b, 48000));
  EXPECT_TRUE(nodes.valid);
  EXPECT_EQ(nodes.key.freq, 300.0);
  EXPECT_EQ(nodes.keyRate, 48000.0);
  for (bool p : nodes.present) EXPECT_FALSE(p);
}

TEST(GainNodes, BetweenNodesBlendsAfterOneCheck) {
  GainNodes nodes;
  nodes.design(shelf(0.0), 48000);
  const BandDesign d = nodes.design(shelf(3.25), 48000);  // nodes 6 and 7, weight 0.5
  EXPECT_EQ(nodes.tags[6], 6);
  EXPECT_EQ(nodes.tags[7], 7);
  EXPECT_TRUE(nodes.present[6] && nodes.present[7]);
  ASSERT_EQ(nodes.verdicts[6], 1);  // a 12 dB/oct shelf blends accurately over 0.5 dB
  BandDesign want;
  want.f0 = 300.0;
  const int n = gainSections(shelf(3.25), 3.25, want.sections);
  // The sections are taken at 3.25 dB itself; only the stages are blended from the two nodes.
  toSections(blendStages(exactStages(shelf(0), 3.0, 48000), exactStages(shelf(0), 3.5, 48000), 0.5),
             n, want);
  expectSameDesign(d, want);
}

TEST(GainNodes, OnANodeUsesItWithoutBlendOrCheck) {
  GainNodes nodes;
  nodes.design(shelf(0.0), 48000);
  const BandDesign d = nodes.design(shelf(3.0), 48000);
  expectSameDesign(d, designBand(shelf(3.0), 48000));
  EXPECT_TRUE(nodes.present[6]);
  EXPECT_FALSE(nodes.present[7]);
  // 0 means not checked yet; a blend that passed reads 1.
  EXPECT_EQ(nodes.verdicts[6], 0);
}

TEST(GainNodes, NegativeGainsUseTheLowFiveBits) {
  GainNodes nodes;
  nodes.design(shelf(0.0), 48000);
  // -0.3 / 0.5 = -0.6 lies between nodes -1 and 0, and -1 & 31 is slot 31.
  nodes.design(shelf(-0.3), 48000);  // r = −1, w = 0.4
  EXPECT_TRUE(nodes.present[31]);
  EXPECT_EQ(nodes.tags[31], -1);
  EXPECT_TRUE(nodes.present[0]);
  EXPECT_EQ(nodes.tags[0], 0);
  // A node 16 dB away takes the same slot.
  nodes.node(31);
  EXPECT_EQ(nodes.tags[31], 31);
}

TEST(GainNodes, AnyKeyChangeRestartsTheCache) {
  GainNodes nodes;
  nodes.design(shelf(0.0), 48000);
  nodes.design(shelf(1.0), 48000);
  ASSERT_TRUE(nodes.present[2]);
  BandParams moved = shelf(1.0);
  // The smallest possible step up: the key compares exactly, without a tolerance.
  moved.freq = std::nextafter(300.0, 1000.0);
  expectSameDesign(nodes.design(moved, 48000), designBand(moved, 48000));
  for (bool p : nodes.present) EXPECT_FALSE(p);
  EXPECT_EQ(nodes.key.freq, moved.freq);
  // The rate is part of the key; the gain is not.
  nodes.design(moved, 96000);
  EXPECT_EQ(nodes.keyRate, 96000.0);
  // This also returns the frequency to 300 Hz, so q alone differs in the next design.
  nodes.design(shelf(5), 96000);
  BandParams q = shelf(5);
  q.q = 1.1;
  nodes.design(q, 96000);
  EXPECT_EQ(nodes.key.q, 1.1);
}

TEST(GainNodes, ShelfSlopesCompareClamped) {
  GainNodes nodes;
  BandParams a = shelf(0.0);
  a.slope = 48;  // designs as 24
  nodes.design(a, 48000);
  BandParams b = shelf(2.0);
  b.slope = 96;  // also 24: same key, so node 4 is used
  nodes.design(b, 48000);
  // Comparing 48 with 96 unclamped would restart the cache and leave this node absent.
  EXPECT_TRUE(nodes.present[4]);
}

TEST(GainNodes, EconomicalDesignUsesTheNodesForSteepShelves) {
  GainNodes nodes;
  nodes.design(shelf(0.0), 48000);
  const BandDesign d = designBandEco(shelf(6.0), 48000, &nodes, false);
  expectSameDesign(d, designBand(shelf(6.0), 48000));
  // 6.0 / 0.5 = 12 exactly, so no blend is involved.
  EXPECT_TRUE(nodes.present[12]);
}

}  // namespace
}  // namespace orvane
