#pragma once
// The graph's coordinate system: a warped logarithmic frequency axis from 15 Hz to 30 kHz and a
// linear gain axis around the vertical centre. Pure functions, shared by the graph, the
// analyser view, the sliders, the band panel and the readout.

#include "ui/Rect.h"

namespace orvane::ui {

struct GraphView {
  Rect area;
  double warp = 0.0;      // -1 to 1
  double dbRange = 12.0;  // dB from the centre line to 0.45 of the height
  bool notes = false;
};

// The note names' strip along the graph's bottom, when the Notes option shows it.
inline constexpr float kNoteStripHeight = 24.0f;

inline constexpr double kAxisLowHz = 15.0;
inline constexpr double kAxisHighHz = 30000.0;

// t of a frequency: 0 at 15 Hz, 1 at 30 kHz (logarithmic).
double axisPosition(double hz);
// The frequency at t.
double axisFrequency(double t);

// The warped position p (fraction of the width) of t, and its inverse (p clamped to [0, 1]).
// 20 kHz keeps its place whatever the warp; the warp redistributes what lies below it.
double warped(double t, double warp);
double unwarped(double p, double warp);

// The x pixel of a frequency, and the frequency under an x pixel (clamped to the axis).
double xOfFrequency(const GraphView& view, double hz);
double frequencyAtX(const GraphView& view, double x);

// The y pixel of a level, and the level change of a vertical pointer movement.
double yOfLevel(const GraphView& view, double db);
double levelAtY(const GraphView& view, double y);
double levelChangeOf(const GraphView& view, double dy);

// The equal-tempered semitone nearest to hz (from A 440), within the 58 below and 73 above it:
// where the Notes option snaps a frequency.
double noteSnapped(double hz);

}  // namespace orvane::ui
