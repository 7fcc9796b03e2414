// Fonts and bitmaps loaded from memory into each graphics context; text drawing and measuring.

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "GraphicsTestSupport.h"
#include "tests/support/DrawOnce.h"
#include "tests/support/TempFolder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace gfxtest {
namespace {

// Black under white ink, so one colour channel is enough to tell text from backdrop; litBox relies
// on this and reads red only.
const IColor kBack(255, 0, 0, 0);
const IColor kInk(255, 255, 255, 255);
const char* kFont = "Test-Inter-Regular";

// The bounding box of pixels brighter than the backdrop within area; empty when none.
IRECT litBox(IGraphicsOffscreen& g, const IRECT& area) {
  const std::vector<uint8_t> px = g.ReadPixels();
  // Start values that the first lit pixel replaces on every side; r still at -1 after the loops
  // means nothing was lit.
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
  for (int y = int(area.T); y < int(area.B); ++y) {
    for (int x = int(area.L); x < int(area.R); ++x) {
      // Four bytes per pixel, red first. The threshold drops the faintest anti-aliased edge
      // pixels, so the box can come out slightly tighter than the ink.
      if (px[(size_t(y) * size_t(g.Width()) + size_t(x)) * 4] > 40) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x + 1);
        b = std::max(b, y + 1);
      }
    }
  }
  return r < 0 ? IRECT() : IRECT(float(l), float(t), float(r), float(b));
}

// Turns a failed frame into a test failure. The ASSERT returns from this helper only, so the
// calling test carries on and its pixel checks may then fail as well.
void drawOnce(IGraphicsOffscreen& g, std::function<void(IGraphics&)> draw) {
  ASSERT_TRUE(orvane::test::drawOnce(g, std::move(draw), kBack));
}

// Expects w * h * 4 bytes of RGBA in rows without padding, hence the stride of w * 4. A failed
// encode yields a null pointer, which becomes an empty vector.
std::vector<unsigned char> pngOf(const std::vector<unsigned char>& rgba, int w, int h) {
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &len);
  std::vector<unsigned char> out(png, png + (png ? len : 0));
  // The encoder hands over a malloc'd buffer; its bytes have been copied into out by now.
  std::free(png);
  return out;
}

TEST(FontTest, FontsLoadFromMemoryIntoEachContext) {
  const std::vector<unsigned char>& inter = interRegular();
  ASSERT_FALSE(inter.empty()) << "fonts-inter is needed";
  const std::vector<unsigned char> garbage(4000, 0x5A);
  // Two editors open at once: each has its own context and its own fonts.
  IGraphicsOffscreen a(nullptr, 800, 450), b(nullptr, 800, 450);
  ASSERT_TRUE(a.IsValid() && b.IsValid());
  for (IGraphicsOffscreen* g : {&a, &b}) {
    EXPECT_TRUE(g->LoadFont(kFont, inter.data(), int(inter.size())));
    EXPECT_TRUE(g->LoadFont(kFont, inter.data(), int(inter.size())));  // again: a no-op
    // Neither unreadable bytes nor a valid pointer with length zero may register a font.
    EXPECT_FALSE(g->LoadFont("Garbage", garbage.data(), int(garbage.size())));
    EXPECT_FALSE(g->LoadFont("Empty", inter.data(), 0));
  }
  const IRECT box(100, 100, 400, 160);
  // Both contexts have loaded their fonts before either draws, so a has to draw correctly after b
  // was set up and used.
  for (IGraphicsOffscreen* g : {&a, &b}) {
    drawOnce(*g, [&](IGraphics& gr) {
      gr.DrawText(IText(24.f, kInk, kFont), "Orvane EQ 1k", box);
      // Naming a font that failed to load must leave the area dark, not fall back to another face.
      // The two boxes share no rows, so each check sees just its own text.
      gr.DrawText(IText(24.f, kInk, "Garbage"), "never drawn", IRECT(100, 300, 400, 360));
    });
    EXPECT_FALSE(litBox(*g, box).Empty());
    EXPECT_TRUE(litBox(*g, IRECT(100, 300, 400, 360)).Empty());
  }
}

class TextTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so a new context, which is why the font is loaded here every
  // time.
  void SetUp() override {
    ASSERT_TRUE(g.IsValid());
    ASSERT_TRUE(g.LoadFont(kFont, interRegular().data(), int(interRegular().size())));
  }
  IGraphicsOffscreen g{nullptr, 800, 450};
};

TEST_F(TextTest, MeasureTextReturnsTheWidthAndMovesTheRectToWhereTheTextGoes) {
  const IRECT box(100, 100, 400, 160);
  struct Case {
    EAlign h;
    EVAlign v;
  };
  // Not every combination, but each horizontal and each vertical alignment occurs at least once.
  const Case cases[] = {{EAlign::Near, EVAlign::Middle},
                        {EAlign::Center, EVAlign::Middle},
                        {EAlign::Far, EVAlign::Middle},
                        {EAlign::Near, EVAlign::Top},
                        {EAlign::Center, EVAlign::Bottom}};
  for (const Case& c : cases) {
    const IText style(20.f, kInk, kFont, c.h, c.v);
    // MeasureText overwrites the rect it is given, so each case starts from a fresh copy. With
    // this box, Near keeps L at 100, Center keeps the middle at 250 and Far keeps R at 400.
    IRECT r = box;
    const float w = g.MeasureText(style, "Natural Phase", r);
    EXPECT_GT(w, 60.f);
    EXPECT_LT(w, 200.f);
    EXPECT_NEAR(r.W(), w, 1.f);
    if (c.h == EAlign::Near) {
      EXPECT_FLOAT_EQ(r.L, box.L);
    }
    if (c.h == EAlign::Center) {
      EXPECT_NEAR(r.MW(), box.MW(), 0.5f);
    }
    if (c.h == EAlign::Far) {
      EXPECT_FLOAT_EQ(r.R, box.R);
    }
    if (c.v == EVAlign::Top) {
      EXPECT_NEAR(r.T, box.T, 0.5f);
    }
    if (c.v == EVAlign::Middle) {
      EXPECT_NEAR(r.MH(), box.MH(), 1.f);
    }
    if (c.v == EVAlign::Bottom) {
      EXPECT_NEAR(r.B, box.B, 0.5f);
    }
    EXPECT_GT(r.H(), 15.f);
  }
  // Two rects, because the order in which a macro's arguments are evaluated is not fixed and each
  // call moves its own rect. The second comparison reuses the moved rects, as only the returned
  // widths count.
  IRECT shortBox = box, longBox = box;
  const IText style(20.f, kInk, kFont, EAlign::Near);
  EXPECT_LT(g.MeasureText(style, "1k", shortBox), g.MeasureText(style, "10k", longBox));
  EXPECT_GT(g.MeasureText(IText(40.f, kInk, kFont), "10k", longBox),
            g.MeasureText(IText(20.f, kInk, kFont), "10k", shortBox));

  // With an unknown font the width is 0 and the rect stays as it was.
  IRECT unknown = box;
  EXPECT_EQ(g.MeasureText(IText(20.f, kInk, "No-Such-Font"), "text", unknown), 0.f);
  EXPECT_EQ(unknown, box);
}

TEST_F(TextTest, DrawnTextStaysInsideTheMeasuredRect) {
  for (EAlign h : {EAlign::Near, EAlign::Center, EAlign::Far}) {
    const IRECT box(100, 100, 500, 160);
    const IText style(22.f, kInk, kFont, h, EVAlign::Middle);
    IRECT measured = box;
    // Only the moved rect matters here. The drawing below gets the original box, so measuring and
    // drawing each work out the alignment for themselves and must agree.
    g.MeasureText(style, "Zero Latency", measured);
    drawOnce(g, [&](IGraphics& gr) { gr.DrawText(style, "Zero Latency", box); });
    // Scans well beyond the box on all sides, so text that spills out is seen. The 1 px allowance
    // below is for anti-aliased edges.
    const IRECT lit = litBox(g, IRECT(0, 60, 800, 200));
    ASSERT_FALSE(lit.Empty());
    EXPECT_GE(lit.L, measured.L - 1.f);
    EXPECT_LE(lit.R, measured.R + 1.f);
    EXPECT_GE(lit.T, measured.T - 1.f);
    EXPECT_LE(lit.B, measured.B + 1.f);
    // Glyphs fill most of the advance.
    EXPECT_GT(lit.W(), 0.8f * measured.W());
  }
}

TEST_F(TextTest, AngleRotatesTextAboutTheBoxCentre) {
  // Tall and narrow, centred on (320, 225). Upright text would be wider than tall, so the height
  // check fails unless the text is turned, and the centre checks fail if it turns about another
  // point.
  const IRECT box(300, 50, 340, 400);
  drawOnce(g, [&](IGraphics& gr) {
    gr.DrawText(IText(20.f, kInk, kFont, EAlign::Center, EVAlign::Middle, -90.f), "DYNAMICS", box);
  });
  const IRECT lit = litBox(g, g.GetBounds());
  ASSERT_FALSE(lit.Empty());
  EXPECT_GT(lit.H(), 3.f * lit.W());
  EXPECT_NEAR(lit.MW(), box.MW(), 3.f);
  EXPECT_NEAR(lit.MH(), box.MH(), 3.f);
}

class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.IsValid()); }
  // 4 × 2: the left half red, the right half green.
  std::vector<unsigned char> twoColours() {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool left = x < 2;
        rgba.insert(rgba.end(), {static_cast<unsigned char>(left ? 255 : 0),
                                 static_cast<unsigned char>(left ? 0 : 255), 0, 255});
      }
    }
    return pngOf(rgba, 4, 2);
  }
  IGraphicsOffscreen g{nullptr, 800, 450};
};

TEST_F(BitmapTest, PngDecodesFromMemoryAndDrawsUnscaledOrFitted) {
  const std::vector<unsigned char> png = twoColours();
  ASSERT_FALSE(png.empty());
  const IBitmap bitmap = g.LoadBitmap("two.png", png.data(), int(png.size()));
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.W(), 4);
  EXPECT_EQ(bitmap.H(), 2);
  // Loading the same name again must give the same image, not a second one.
  EXPECT_EQ(g.LoadBitmap("two.png", png.data(), int(png.size())).GetImage(), bitmap.GetImage());

  drawOnce(g, [&](IGraphics& gr) {
    // Drawn 1:1, the image covers only x 10 to 13 and y 10 to 11 of this box, so (13, 11) is its
    // last texel and (20, 10) is still backdrop.
    gr.DrawBitmap(bitmap, IRECT(10, 10, 100, 100));
    // 4 x 2 fitted to 80 x 40 is a scale of 20, so red meets green at x = 140. The samples at 110
    // and 170 stay clear of the blend there, and 185 lies past the right edge.
    gr.DrawFittedBitmap(bitmap, IRECT(100, 100, 180, 140));
  });
  EXPECT_TRUE(near(g.GetPixel(10, 10), IColor(255, 255, 0, 0), 10)) << str(g.GetPixel(10, 10));
  EXPECT_TRUE(near(g.GetPixel(13, 11), IColor(255, 0, 255, 0), 10)) << str(g.GetPixel(13, 11));
  EXPECT_TRUE(near(g.GetPixel(20, 10), kBack, 4));  // unscaled: nothing past the image
  EXPECT_TRUE(near(g.GetPixel(110, 120), IColor(255, 255, 0, 0), 10));
  EXPECT_TRUE(near(g.GetPixel(170, 120), IColor(255, 0, 255, 0), 10));
  EXPECT_TRUE(near(g.GetPixel(185, 120), kBack, 4));
}

TEST_F(BitmapTest, DataThatIsNoPngGivesAnEmptyBitmapThatDrawsNothing) {
  const std::vector<unsigned char> junk(500, 0x42);
  const IBitmap bitmap = g.LoadBitmap("junk.png", junk.data(), int(junk.size()));
  EXPECT_FALSE(bitmap.IsValid());
  EXPECT_FALSE(g.LoadBitmap("none.png", nullptr, 0).IsValid());
  // Would cover the whole frame if it drew anything, so one pixel in the middle is enough to
  // check.
  drawOnce(g, [&](IGraphics& gr) { gr.DrawFittedBitmap(bitmap, IRECT(0, 0, 800, 450)); });
  EXPECT_TRUE(near(g.GetPixel(400, 200), kBack, 4));
  // A failed name is not remembered: the next try with good data loads.
  const std::vector<unsigned char> png = twoColours();
  EXPECT_TRUE(g.LoadBitmap("junk.png", png.data(), int(png.size())).IsValid());
}

TEST(PngTest, AWrittenFrameReadsBackAsTheSamePicture) {
  IGraphicsOffscreen g(nullptr, 800, 450);
  ASSERT_TRUE(g.IsValid());
  drawOnce(g, [](IGraphics& gr) {
    // Covers the backdrop entirely; the strip then fills only the top left. That asymmetry makes a
    // flipped or mirrored picture fail the samples at the end.
    gr.FillRect(IColor(255, 12, 13, 16), gr.GetBounds());
    gr.FillRect(IColor(255, 214, 170, 85), IRECT(0, 0, 400, 32));
  });
  const orvane::test::TempFolder temp("frame");
  ASSERT_FALSE(temp.path().empty());
  // Kept in a named string because path points into it until the file has been read back.
  const std::string file = (temp / "frame.png").string();
  const char* path = file.c_str();
  ASSERT_TRUE(g.WritePNG(path));
  EXPECT_FALSE(g.WritePNG("/nonexistent-dir/frame.png"));
  std::vector<unsigned char> png;
  if (FILE* f = std::fopen(path, "rb")) {
    // An int, so that EOF stays distinct from a byte of 255.
    int c;
    while ((c = std::fgetc(f)) != EOF) png.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  // Decoded by a second editor's context and drawn 1:1.
  IGraphicsOffscreen viewer(nullptr, 800, 450);
  const IBitmap frame = viewer.LoadBitmap("frame.png", png.data(), int(png.size()));
  ASSERT_TRUE(frame.IsValid());
  EXPECT_EQ(frame.W(), 800);
  EXPECT_EQ(frame.H(), 450);
  drawOnce(viewer, [&](IGraphics& gr) { gr.DrawBitmap(frame, gr.GetBounds()); });
  // Inside the strip, then below it, then to its right. Red and blue differ widely in the strip's
  // colour, so swapped channels would show too.
  EXPECT_TRUE(near(viewer.GetPixel(10, 10), IColor(255, 214, 170, 85), 1));
  EXPECT_TRUE(near(viewer.GetPixel(10, 40), IColor(255, 12, 13, 16), 1));
  EXPECT_TRUE(near(viewer.GetPixel(500, 10), IColor(255, 12, 13, 16), 1));
}

}  // namespace
}  // namespace gfxtest
