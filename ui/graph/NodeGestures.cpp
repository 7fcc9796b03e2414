/*
 * Places band nodes and the range handle on the graph, finds which of them a point hits, and
 * derives a new band from a point. Hit tests use the same clamped centres that drawing uses, so
 * what is seen is what is hit. Edits pass through here, and release() resets the drag state.
 */
#include "ui/graph/NodeGestures.h"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace {

float distance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

double nodeLevel(const BandParams& band) { return isGainType(band.type) ? band.gain : 0.0; }

// Keeps a node reachable at the border when its frequency or level lies outside the view.
float insideX(const GraphView& view, double x) {
  return std::clamp(float(x), view.area.x + kNodeInset, view.area.right() - kNodeInset);
}
float insideY(const GraphView& view, double y) {
  return std::clamp(float(y), view.area.y + kNodeInset, view.area.bottom() - kNodeInset);
}

}  // namespace

NodePoint NodeGestures::nodeCentre(int b, const GraphView& view) const {
  const BandParams& band = model->snapshot.bands[b];
  return NodePoint{insideX(view, xOfFrequency(view, band.freq)),
                   insideY(view, yOfLevel(view, nodeLevel(band)))};
}

int NodeGestures::nodeAt(float x, float y, const GraphView& view) const {
  int best = -1;
  float bestDistance = 0.0f;
  for (int b = 0; b < kBandCount; ++b) {
    if (!model->inUse[b]) continue;
    const NodePoint c = nodeCentre(b, view);
    const float d = distance(x, y, c.x, c.y);
    if (d > kNodeHitRadius) continue;
    // The selected band wins anywhere within its radius, even if another node is nearer.
    if (b == model->selected) return b;
    // On equal distance the higher band number wins.
    if (best < 0 || d <= bestDistance) {
      best = b;
      bestDistance = d;
    }
  }
  return best;
}

float NodeGestures::rangeHandleY(const GraphView& view) const {
  const BandParams& band = model->snapshot.bands[model->selected];
  return insideY(view, yOfLevel(view, nodeLevel(band) + band.range));
}

bool NodeGestures::onRangeHandle(float x, float y, const GraphView& view) const {
  const int s = model->selected;
  if (s < 0) return false;
  const BandParams& band = model->snapshot.bands[s];
  if (!band.dynamics || !isDynamicsType(band.type)) return false;
  const NodePoint c = nodeCentre(s, view);
  const float d1 = distance(x, y, c.x, rangeHandleY(view));
  // Must be strictly nearer than the node. With a Range of 0 both coincide, and the node takes the
  // press.
  return d1 <= 8.0f && distance(x, y, c.x, c.y) > d1;
}

BandParams NodeGestures::newBand(int b, float x, float y, const GraphView& view) const {
  // The record's defaults are a new band's: Q 1, 12 dB/oct, Stereo, dynamics off at -20 dB,
  // Range -6 dB, ratio 100, 10 and 100 ms, band input, 0 dB.
  BandParams band;
  band.active = true;
  band.freq = access->constrain(paramOf(b, BandField::Frequency), frequencyAtX(view, x));
  // The type follows the constrained frequency; bounds belong to the upper type, so exactly 100 Hz
  // gives LowShelf.
  const double f = band.freq;
  band.type = f < 100.0     ? BandType::LowCut
              : f < 250.0   ? BandType::LowShelf
              : f < 8000.0  ? BandType::Bell
              : f < 14000.0 ? BandType::HighShelf
                            : BandType::HighCut;
  // Other types ignore the pointer's height and keep the default gain.
  if (isDynamicsType(band.type))
    band.gain = access->constrain(paramOf(b, BandField::Gain), levelAtY(view, y));
  return band;
}

void NodeGestures::edit(const Pairs& pairs) {
  edits->write(pairs);
  if (refresh) refresh();
}

void NodeGestures::release() {
  // Without a begun gesture there is nothing to end, so callers may release at any time.
  if (model->gestureBegun) edits->endDrag();
  model->pressed = -1;
  model->gestureBegun = false;
  mode = Mode::Node;
  withGain = false;
}

}  // namespace orvane::ui
