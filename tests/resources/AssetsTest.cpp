// The embedded fonts and logo: what they contain, and that the graphics layer takes them.

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "framework/IParam.h"
#include "plugin/Params.h"
#include "resources/Assets.h"
#include "ui/panel/KnobLook.h"
#include "ui/Palette.h"
#include "ui/panel/PanelDrawing.h"
#include "ui/panel/ReadoutText.h"
#include "ui/panel/SlopeScale.h"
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

// A face under the id the editor uses, with a pointer to its embedded bytes; nothing here owns or
// frees them.
struct Font {
  const char* id;
  const unsigned char* data;
  std::size_t size;
};
// The order matters: the drawing test takes index 0 as regular and index 1 as bold when it
// compares their ink.
const Font kFonts[] = {
    {orvane::ui::kFontRegular, kInterRegular, kInterRegularSize},
    {orvane::ui::kFontBold, kInterBold, kInterBoldSize},
};

// What the editor's texts may contain: Latin-1 and the few symbols it draws beyond it.
std::vector<int> editorCodePoints() {
  std::vector<int> cps;
  for (int c = 0x20; c <= 0x7E; ++c) cps.push_back(c);
  // Starts at 0xA0 because 0x7F to 0x9F are control codes without a glyph to draw.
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
    // stb_truetype returns glyph index 0 for a code point the font does not map, so 0 means
    // missing here and in the checks below.
    for (int cp : editorCodePoints())
      EXPECT_NE(stbtt_FindGlyphIndex(&info, cp), 0) << "U+" << std::hex << cp;
    // Inter has these, so their absence shows the faces really were subset.
    for (int cp : {0x0100 /* Ā */, 0x0416 /* Ж */, 0x2192 /* → */, 0x20AC /* € */})
      EXPECT_EQ(stbtt_FindGlyphIndex(&info, cp), 0) << "U+" << std::hex << cp;
    // Printable glyphs have outlines, not just a mapping.
    for (int cp : {int('A'), int('g'), 0xE9, 0x221E, 0x2026})
      EXPECT_FALSE(stbtt_IsGlyphEmpty(&info, stbtt_FindGlyphIndex(&info, cp)));
  }
  // Both faces would pass the loop above even if they were the same data under two names;
  // different sizes and different opening bytes rule that out.
  EXPECT_NE(kInterRegularSize, kInterBoldSize);
  EXPECT_NE(std::memcmp(kInterRegular, kInterBold, 256), 0);
}

// The code points of UTF-8 text; -1 for a byte that does not decode.
std::vector<int> codePoints(const std::string& text) {
  std::vector<int> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits give the length of the sequence: 0 is one byte, 110 two, 1110 three, 11110
    // four. A continuation byte in first place starts with 10, matches none of them and gives 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also catches a sequence cut off by the end of the text. Stepping on by one byte keeps the
    // loop moving and lets it pick up again at the next lead byte.
    if (n == 0 || i + size_t(n) > text.size()) {
      out.push_back(-1);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. For C2 B7,
    // n is 2 and the mask 0x1F, leaving 2; then 2 << 6 | 0x37 gives 0xB7.
    int cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(n);
  }
  return out;
}

// Every text the band panel and the band readout draw, from the functions that make them.
std::vector<std::string> panelAndReadoutTexts() {
  // These labels are typed in by hand, so a label added to the panel has to be added here as well.
  // The texts after them come from the functions that make them and follow changes there.
  std::vector<std::string> texts = {"FREQ",  "GAIN",  "Q",      "TYPE",   "PLACE",    "Solo",
                                    "Delta", "SOLO",  "DELTA",  "SLOPE",  "DYNAMICS", "DYN",
                                    "RANGE", "RATIO", "THRESH", "ATTACK", "RELEASE",  "SIDECH",
                                    "Int",   "Ext",   "SIG",    "GR"};
  for (int band = 1; band <= orvane::kBandCount; ++band) texts.push_back(std::to_string(band));
  for (int field : {orvane::BandField::Type, orvane::BandField::Placement}) {
    iplug::IParam param;
    orvane::initParam(orvane::paramOf(0, field), param);
    for (int i = 0; i < param.NDisplayTexts(); ++i) texts.push_back(param.GetDisplayText(i));
  }
  // Every note name, and the values lines of every type.
  for (int n = 0; n < 12; ++n)
    texts.push_back(orvane::text::noteText(440.0 * std::pow(2.0, (n - 0.3) / 12.0)));
  // Relies on the type numbers running from 0 to Tilt without a gap. The slope labels are taken
  // per type because the number of positions comes from the type's scale.
  for (int type = 0; type <= orvane::BandType::Tilt; ++type) {
    orvane::BandParams b;
    b.type = type;
    b.freq = 1234.5;
    b.gain = -3.5;
    for (const std::string& line : orvane::text::readoutLines(b)) texts.push_back(line);
    const orvane::ui::SlopeScale scale = orvane::ui::slopeScaleOf(type);
    for (int i = 0; i < scale.positions; ++i) texts.push_back(orvane::ui::slopeLabel(scale, i));
  }
  using orvane::text::Unit;
  // The first element must name its type: the others are bare braces, from which the loop cannot
  // deduce one.
  for (const auto& [unit, value] : {std::pair<Unit, double>{Unit::Hz, 1500.0},
                                    {Unit::Hz, 40.0},
                                    {Unit::Db, -6.0},
                                    {Unit::Db, 2.0},
                                    {Unit::Plain, 0.71},
                                    {Unit::Ratio, 4.0},
                                    {Unit::Ratio, 100.0},
                                    {Unit::Ms, 250.0}}) {
    const orvane::ui::KnobTexts t =
        orvane::ui::knobTexts(orvane::ui::kBigKnobLook, {}, 1.f, unit, value);
    // The number and its unit are separate texts, so both are collected.
    texts.push_back(t.value.text);
    texts.push_back(t.unit.text);
  }
  // Scale labels and readout take a direction, so both directions are gathered in case their signs
  // differ.
  for (bool up : {false, true}) {
    for (int k = 0; k < 4; ++k) texts.push_back(orvane::ui::meterScaleLabel(k, 9.f, up));
    texts.push_back(orvane::ui::meterReadout(4.5f, up));
  }
  return texts;
}

TEST(EmbeddedFontsTest, EveryTextOfTheBandPanelAndReadoutHasItsGlyphsInBothFaces) {
  const std::vector<std::string> texts = panelAndReadoutTexts();
  // Shared by both faces and used after the loop. It guards the test itself: if the special
  // symbols vanished from the collected texts, the glyph checks would still pass but prove less.
  std::set<int> seen;
  for (const Font& f : kFonts) {
    SCOPED_TRACE(f.id);
    stbtt_fontinfo info{};
    ASSERT_TRUE(stbtt_InitFont(&info, f.data, stbtt_GetFontOffsetForIndex(f.data, 0)));
    for (const std::string& text : texts)
      for (int cp : codePoints(text)) {
        seen.insert(cp);
        // Stops at the first byte that does not decode, since -1 is no code point to look up.
        ASSERT_GE(cp, 0) << text;
        EXPECT_NE(stbtt_FindGlyphIndex(&info, cp), 0) << text << ": U+" << std::hex << cp;
      }
  }
  // The texts really contain what lies beyond ASCII: the middle dot, the infinity sign, a sharp.
  for (int cp : {0xB7, 0x221E, int('#')}) EXPECT_EQ(seen.count(cp), 1u) << std::hex << cp;
}

TEST(EmbeddedFontsTest, BothFacesLoadAndDrawEverySymbolBoldHeavier) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  // Both faces are loaded under their ids before a style below refers to them by that id.
  for (const Font& f : kFonts) EXPECT_TRUE(o.g.LoadFont(f.id, f.data, int(f.size)));

  const IRECT box(100, 100, 500, 160);
  int ink[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const IText style(28.f, IColor(255, 255, 255, 255), kFonts[i].id);
    ASSERT_TRUE(o.render([&](IGraphics& g) { g.DrawText(style, "Orvane EQ 1.5k", box); }));
    // Read before the symbol loop renders again; the comparison of the faces needs the ink of the
    // full line of text.
    ink[i] = o.litCount();
    EXPECT_GT(ink[i], 200);
    EXPECT_TRUE(within(o.litBox(), box));
    // Each symbol outside Latin-1's letters alone, so a missing glyph can't hide among others.
    for (const char* s :
         {"\xE2\x88\x9E", "\xE2\x80\xA6", "\xE2\x80\xB9", "\xE2\x80\xBA", "\xC2\xB7", "\xC3\x9F"}) {
      ASSERT_TRUE(o.render([&](IGraphics& g) { g.DrawText(style, s, box); }));
      // The limit is low because a middle dot lights few pixels even at this size.
      EXPECT_GT(o.litCount(), 3) << kFonts[i].id << " " << s;
    }
  }
  // Bold must have over a tenth more ink: 2000 lit pixels in regular ask for more than 2200.
  // Multiplying first matters, as 11 / 10 alone is 1 in integers.
  EXPECT_GT(ink[1], ink[0] * 11 / 10) << "the bold face is not heavier than the regular one";
}

TEST(EmbeddedLogoTest, DecodesAs158By22RgbaWithTransparency) {
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for four bytes per pixel whatever the image holds, while channels reports
  // what the file itself has. So the check for 4 below shows that the PNG carries its own alpha.
  unsigned char* rgba = stbi_load_from_memory(kLogoPng, int(kLogoPngSize), &w, &h, &channels, 4);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 158);
  EXPECT_EQ(h, 22);
  EXPECT_EQ(channels, 4);
  int clear = 0, solid = 0;
  for (int i = 0; i < w * h; ++i) {
    // Alpha is the fourth byte of each pixel, and the comparison adds 1 or 0.
    clear += rgba[i * 4 + 3] == 0;
    solid += rgba[i * 4 + 3] == 255;
  }
  stbi_image_free(rgba);
  // Of 158 * 22 = 3476 pixels, more than 1158 must be fully clear, so a logo on an opaque
  // background fails.
  EXPECT_GT(clear, w * h / 3);
  EXPECT_GT(solid, 100);
}

TEST(EmbeddedLogoTest, LoadsAsBitmapAndDrawsFittedInsideItsBox) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  // Declared outside the callback so that the bitmap loaded during the render can still be
  // examined afterwards.
  IBitmap bitmap;
  // Doubling both sides keeps the proportions, so a fitted drawing can fill the box without empty
  // bands.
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
  // The box ends at 366, so the lit area has to reach past 306.
  EXPECT_GT(lit.R, box.R - 60);
}

}  // namespace
}  // namespace restest
