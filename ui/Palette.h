#pragma once
// The colours every editor control shares, the band colours and the font ids.

#include "framework/graphics/IGraphicsStructs.h"

namespace orvane::ui {

using iplug::igraphics::IColor;

// The window.
inline const IColor kWindowColour{255, 12, 13, 16};
inline const IColor kBarColour{255, 21, 23, 27};
inline const IColor kSeparatorColour{255, 38, 44, 54};

// Text. Bright text stands on a highlight, a typed field or the band readout, and marks the
// A/B slot shown; dark text and icons stand on amber or on a light ground.
inline const IColor kTextColour{255, 201, 209, 220};
inline const IColor kDimTextColour{255, 107, 118, 134};  // disabled rows, captions at rest
inline const IColor kLabelGreyColour{255, 138, 149, 165};
inline const IColor kBrightTextColour{255, 255, 255, 255};
inline const IColor kRowTextColour{255, 230, 233, 238};  // list rows and the panel's fields
inline const IColor kValueTextColour{255, 241, 227, 194};
inline const IColor kSwitchTextColour{255, 216, 221, 228};
inline const IColor kDarkTextColour{255, 17, 17, 17};
inline const IColor kTabTextColour{255, 0, 0, 0};  // the band number on its tab

// Accents.
inline const IColor kAmberColour{255, 214, 170, 85};
inline const IColor kAmberHaloColour{70, 214, 170, 85};
inline const IColor kCyanColour{255, 63, 200, 224};
inline const IColor kAlertColour{255, 255, 107, 107};  // the remove button under the pointer
inline const IColor kStrikeColour{255, 224, 90, 90};   // the line through a missing signal
inline const IColor kBoostColour{255, 147, 189, 90};   // a dynamic gain change upwards
inline const IColor kCutColour{255, 221, 100, 70};     // and downwards

// Fields, typed fields and pop-up lists.
inline const IColor kFieldColour{255, 31, 36, 45};
inline const IColor kFieldBorderColour{255, 44, 51, 62};
inline const IColor kEntryColour{255, 11, 13, 17};     // the ground of a typed field
inline const IColor kCaretColour{255, 136, 136, 136};  // carets and scroll arrows
inline const IColor kListColour{255, 26, 28, 33};
inline const IColor kOutlineColour{255, 69, 74, 83};  // lists, separators, buttons, switches
inline const IColor kHighlightColour{255, 44, 51, 62};
inline const IColor kBandMenuColour{255, 29, 32, 37};
inline const IColor kBandMenuBorderColour{34, 255, 255, 255};
inline const IColor kBandMenuHoverColour{16, 255, 255, 255};

// Knobs, sliders and buttons.
inline const IColor kControlColour{255, 36, 39, 45};         // knob and slider bodies
inline const IColor kControlOutlineColour{255, 58, 64, 74};  // their outlines
inline const IColor kKnobEdgeColour{255, 0, 0, 0};           // the column knobs' rim
inline const IColor kTrackColour{255, 42, 45, 51};           // arcs and tracks at rest
inline const IColor kButtonColour{255, 42, 45, 51};
inline const IColor kButtonHoverColour{255, 106, 112, 122};
inline const IColor kButtonIconColour{255, 174, 180, 189};
inline const IColor kIconOutlineColour{255, 240, 217, 168};  // the placement icons' rings

// The band panel, the readout and the note strip.
inline const IColor kPanelTopColour{255, 26, 28, 33};
inline const IColor kPanelBottomColour{255, 17, 19, 23};
inline const IColor kPanelOutlineColour{18, 255, 255, 255};
inline const IColor kPanelDividerColour{20, 255, 255, 255};
inline const IColor kReadoutOffColour{90, 255, 255, 255};  // the readout's power icon when off
inline const IColor kNoteKeyColour{255, 184, 192, 202};
inline const IColor kNoteBlackKeyColour{255, 32, 37, 45};

// Alpha is chosen per use.
inline IColor curveColour(int alpha) { return IColor(alpha, 243, 227, 189); }

// Band b (0 to 15) at the given alpha: hues 47 degrees apart, so neighbours never look alike.
IColor bandColour(int band, int alpha = 255);

// Text sizes are given in points of kTextFactor px (at panel scale 1).
inline constexpr float kTextFactor = 1.21f;
inline constexpr const char* kFontRegular = "Orvane-Inter-Regular";
inline constexpr const char* kFontBold = "Orvane-Inter-Bold";

}  // namespace orvane::ui
