#pragma once
// Value types of the graphics layer: rectangles, colours, patterns, text styles, bitmaps,
// path options and the input records handed to controls.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace iplug {

// Mouse buttons and modifier keys of one pointer event.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // shift
  bool C = false;  // control
  bool A = false;  // alt

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a) {}
};

// Windows-style virtual key codes, whatever the platform reports.
enum EVirtualKey {
  kVK_NONE = 0x00,
  kVK_BACK = 0x08,
  kVK_TAB = 0x09,
  kVK_RETURN = 0x0D,
  kVK_ESCAPE = 0x1B,
  kVK_END = 0x23,
  kVK_HOME = 0x24,
  kVK_LEFT = 0x25,
  kVK_RIGHT = 0x27,
  kVK_DELETE = 0x2E,
};

// One key event: the virtual key code and the UTF-8 text it types (empty for none).
struct IKeyPress {
  int VK = kVK_NONE;
  char utf8[5] = {0, 0, 0, 0, 0};
  bool S = false;
  bool C = false;
  bool A = false;

  IKeyPress() = default;
  IKeyPress(const char* text, int vk, bool s = false, bool c = false, bool a = false)
      : VK(vk), S(s), C(c), A(a) {
    for (int i = 0; text && i < 4 && text[i]; ++i) utf8[i] = text[i];
  }
};

namespace igraphics {

// Left, top, right, bottom in float pixels; origin top left, y down.
struct IRECT {
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  // No area: nothing is inside.
  bool Empty() const { return !(R > L && B > T); }
  // Left and top edges inclusive, right and bottom exclusive.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  IRECT Intersect(const IRECT& o) const {
    IRECT r(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
    return r.Empty() ? IRECT() : r;
  }
  // The box over both.
  IRECT Union(const IRECT& o) const {
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  // The whole pixels the rectangle touches at all, its edges rounded outwards; empty stays
  // empty.
  IRECT GetPixelBounds() const {
    return Empty() ? IRECT() : IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B));
  }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// Alpha, red, green, blue, each 0..255: alpha comes first.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  IColor WithAlpha(int a) const { return IColor(a, R, G, B); }
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

struct IColorStop {
  IColor mColor;
  float mOffset = 0.f;
  IColorStop() = default;
  IColorStop(const IColor& color, float offset) : mColor(color), mOffset(offset) {}
};

// A solid colour, or a linear gradient between two stops (the most NanoVG draws natively).
struct IPattern {
  enum EType { kSolid, kLinear };
  EType mType = kSolid;
  float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f;
  IColorStop mStops[2];

  IPattern() = default;
  IPattern(const IColor& color) : mType(kSolid) {  // NOLINT: a colour is a pattern
    mStops[0] = IColorStop(color, 0.f);
    mStops[1] = IColorStop(color, 1.f);
  }
  // Stops beyond the second are ignored; a single stop gives that colour throughout.
  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2,
                                       std::initializer_list<IColorStop> stops) {
    IPattern p;
    p.mType = kLinear;
    p.mX1 = x1;
    p.mY1 = y1;
    p.mX2 = x2;
    p.mY2 = y2;
    int n = 0;
    for (const IColorStop& s : stops) {
      if (n < 2) p.mStops[n++] = s;
    }
    if (n == 0) p.mStops[0] = IColorStop(IColor(), 0.f);
    if (n < 2) p.mStops[1] = IColorStop(p.mStops[0].mColor, 1.f);
    return p;
  }
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// Text style: size in pixels, colour, font id, alignment, rotation in degrees about the box
// centre, and the colours of a text entry opened with this style.
struct IText {
  float mSize = 14.f;
  IColor mFGColor = IColor(255, 0, 0, 0);
  std::string mFont;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = IColor(255, 255, 255, 255);
  IColor mTextEntryFGColor = IColor(255, 0, 0, 0);

  IText() = default;
  IText(float size, const IColor& color, const char* font = "", EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& entryBG = IColor(255, 255, 255, 255),
        const IColor& entryFG = IColor(255, 0, 0, 0))
      : mSize(size),
        mFGColor(color),
        mFont(font ? font : ""),
        mAlign(align),
        mVAlign(valign),
        mAngle(angle),
        mTextEntryBGColor(entryBG),
        mTextEntryFGColor(entryFG) {}
};

// A decoded image of one graphics context. Empty when loading failed; the image itself is owned
// by the graphics object that loaded it and lives as long as that object.
class IBitmap {
 public:
  IBitmap() = default;
  IBitmap(int image, int w, int h, int frames, int scale, const std::string& name)
      : mImage(image), mW(w), mH(h), mFrames(frames), mScale(scale), mName(name) {}
  bool IsValid() const { return mImage > 0 && mW > 0 && mH > 0; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mFrames; }
  int GetScale() const { return mScale; }
  int GetImage() const { return mImage; }
  const std::string& GetName() const { return mName; }

 private:
  int mImage = 0;
  int mW = 0, mH = 0, mFrames = 1, mScale = 1;
  std::string mName;
};

enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

// Fills are always non-zero winding (NanoVG's stencil fill); the path is consumed unless
// preserved.
struct IFillOptions {
  bool mPreserve = false;
};

// Miter joins with limit 10, butt caps; the path is consumed unless preserved.
struct IStrokeOptions {
  ELineJoin mLineJoin = ELineJoin::Miter;
  ELineCap mLineCap = ELineCap::Butt;
  float mMiterLimit = 10.f;
  bool mPreserve = false;
};

// How the corner resizer acts: scale the drawing, or resize the window.
enum class EUIResizerMode { Scale = 0, Size = 1 };

}  // namespace igraphics
}  // namespace iplug
