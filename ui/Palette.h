#pragma once
// The colours every editor control shares, the band colours and the font ids.

#include "framework/graphics/IGraphicsStructs.h"

namespace orvane::ui {

using iplug::igraphics::IColor;

inline const IColor kWindowColour{255, 12, 13, 16};
inline const IColor kBarColour{255, 21, 23, 27};
inline const IColor kSeparatorColour{255, 38, 44, 54};
inline const IColor kFieldColour{255, 31, 36, 45};
inline const IColor kFieldBorderColour{255, 44, 51, 62};
inline const IColor kTextColour{255, 201, 209, 220};
inline const IColor kDimTextColour{255, 107, 118, 134};
inline const IColor kLabelGreyColour{255, 138, 149, 165};
inline const IColor kAmberColour{255, 214, 170, 85};
inline const IColor kCyanColour{255, 63, 200, 224};
// Alpha is chosen per use.
inline IColor curveColour(int alpha) { return IColor(alpha, 243, 227, 189); }

// Band b (0 to 15) at the given alpha: hues 47 degrees apart, so neighbours never look alike.
IColor bandColour(int band, int alpha = 255);

inline constexpr const char* kFontRegular = "Orvane-Inter-Regular";
inline constexpr const char* kFontBold = "Orvane-Inter-Bold";

}  // namespace orvane::ui
