// The embedded fonts and logo: what they contain, and that the graphics layer takes them.

#include <cstring>
#include <string>

#include "resources/Assets.h"
#include "ui/Palette.h"
#include "tests/support/OffscreenCanvas.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace restest {
namespace {

using namespace orvane::assets;

struct Font {
  const char* id;
  const unsigned char* data;
  std::size_t size;
};
const Font kFonts[] = {
    {orvane::ui::kFontRegular, kInterRegular, kInterRegularSize},
    {orvane::ui::kFontBold, kInterBold, kInterBoldSize},
};

// What the editor's texts may contain: Latin-1 and the few symbols it draws beyond it.
std::vector<int> editorCodePoints() {
  std::vector<int> cps;
  for (int c = 0x20; c <= 0x7E; ++c) cps.push_back(c);
  for (int c = 0xA0; c <= 0xFF; ++c) cps.push_back(c);
  for (int c : {0x221E /* ∞ */, 0x2026 /* … */, 0x2039 /* ‹ */, 0x203A /* › */, 0x00B7 /* · */})
    cps.push_back(c);
  return cps;
}

TEST(EmbeddedFontsTest, EveryGlyphTheEditorDrawsIsMappedAndNothingBeyond) {
  for (const Font& f : kFonts) {
    SCOPED_TRACE(f.id);
    stbtt_fontinfo info{};
    ASSERT_TRUE(stbtt_InitFont(&info, f.data, stbtt_GetFontOffsetForIndex(f.data, 0)));
    for (int cp : editorCodePoints())
      EXPECT_NE(stbtt_FindGlyphIndex(&info, cp), 0) << "U+" << std::hex << cp;
    // Inter has these, so their absence shows the faces really were subset.
    for (int cp : {0x0100 /* Ā */, 0x0416 /* Ж */, 0x2192 /* → */, 0x20AC /* € */})
      EXPECT_EQ(stbtt_FindGlyphIndex(&info, cp), 0) << "U+" << std::hex << cp;
    // Printable glyphs have outlines, not just a mapping.
    for (int cp : {int('A'), int('g'), 0xE9, 0x221E, 0x2026})
      EXPECT_FALSE(stbtt_IsGlyphEmpty(&info, stbtt_FindGlyphIndex(&info, cp)));
  }
  EXPECT_NE(kInterRegularSize, kInterBoldSize);
  EXPECT_NE(std::memcmp(kInterRegular, kInterBold, 256), 0);
}

TEST(EmbeddedFontsTest, BothFacesLoadAndDrawEverySymbolBoldHeavier) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  for (const Font& f : kFonts) EXPECT_TRUE(o.g.LoadFont(f.id, f.data, int(f.size)));

  const IRECT box(100, 100, 500, 160);
  int ink[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const IText style(28.f, IColor(255, 255, 255, 255), kFonts[i].id);
    ASSERT_TRUE(o.render([&](IGraphics& g) { g.DrawText(style, "Orvane EQ 1.5k", box); }));
    ink[i] = o.litCount();
    EXPECT_GT(ink[i], 200);
    EXPECT_TRUE(within(o.litBox(), box));
    // Each symbol outside Latin-1's letters alone, so a missing glyph can't hide among others.
    for (const char* s : {"\xE2\x88\x9E", "\xE2\x80\xA6", "\xE2\x80\xB9", "\xE2\x80\xBA",
                          "\xC2\xB7", "\xC3\x9F"}) {
      ASSERT_TRUE(o.render([&](IGraphics& g) { g.DrawText(style, s, box); }));
      EXPECT_GT(o.litCount(), 3) << kFonts[i].id << " " << s;
    }
  }
  EXPECT_GT(ink[1], ink[0] * 11 / 10) << "the bold face is not heavier than the regular one";
}

TEST(EmbeddedLogoTest, DecodesAs158By22RgbaWithTransparency) {
  int w = 0, h = 0, channels = 0;
  unsigned char* rgba =
      stbi_load_from_memory(kLogoPng, int(kLogoPngSize), &w, &h, &channels, 4);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 158);
  EXPECT_EQ(h, 22);
  EXPECT_EQ(channels, 4);
  int clear = 0, solid = 0;
  for (int i = 0; i < w * h; ++i) {
    clear += rgba[i * 4 + 3] == 0;
    solid += rgba[i * 4 + 3] == 255;
  }
  stbi_image_free(rgba);
  EXPECT_GT(clear, w * h / 3);
  EXPECT_GT(solid, 100);
}

TEST(EmbeddedLogoTest, LoadsAsBitmapAndDrawsFittedInsideItsBox) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  IBitmap bitmap;
  const IRECT box(50, 60, 50 + 316, 60 + 44);  // twice the natural size
  ASSERT_TRUE(o.render([&](IGraphics& g) {
    bitmap = g.LoadBitmap("ValdrunForge.png", kLogoPng, int(kLogoPngSize));
    g.DrawFittedBitmap(bitmap, box);
  }));
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.W(), 158);
  EXPECT_EQ(bitmap.H(), 22);
  EXPECT_GT(o.litCount(), 500);
  const IRECT lit = o.litBox();
  EXPECT_TRUE(within(lit, box));
  // The mark sits at the left end and the name runs across most of the width.
  EXPECT_LT(lit.L, box.L + 10);
  EXPECT_GT(lit.R, box.R - 60);
}

}  // namespace
}  // namespace restest
