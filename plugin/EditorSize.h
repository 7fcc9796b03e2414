#pragma once
// Host window sizes in pixels against editor sizes in points, at the platform window scale.

namespace orvane {

// The editor's sizes in points: what it opens at and what a double click on the grip restores,
// and its limits. The framework takes them from the plug-in's Config.
inline constexpr int kEditorWidth = 1280;
inline constexpr int kEditorHeight = 720;
inline constexpr int kMinEditorWidth = 800;
inline constexpr int kMinEditorHeight = 450;
inline constexpr int kMaxEditorSize = 16384;

// The largest whole point size n with trunc(n·scale) ≤ pixels, or 0 when there is none.
int fitPoints(int pixels, double scale);

// Snaps a host size (both in and out, in pixels) to whole point sizes within the editor's
// limits. A scale that is not a positive finite number counts as 1.
void fitHostSize(int& width, int& height, double scale);

}  // namespace orvane
