// Draws the maker's logo, "ValdrunForge.png": 158 x 22 RGBA on transparency, an amber anvil
// and the name in Inter (Bold "Valdrun", Regular "Forge"). Run at build time so the repository
// holds the recipe, not a binary.
//
//   orvane_logo_maker Inter-Bold.otf Inter-Regular.otf out.png

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kW = 158;
constexpr int kH = 22;

struct Rgb {
  float r, g, b;
};
const Rgb kAmber{214, 170, 85};
const Rgb kName{201, 209, 220};
const Rgb kForge{138, 149, 165};

struct Canvas {
  std::vector<float> px = std::vector<float>(size_t(kW) * kH * 4, 0.f);  // straight alpha, 0..1

  void blend(int x, int y, const Rgb& c, float coverage) {
    if (x < 0 || y < 0 || x >= kW || y >= kH || coverage <= 0.f) return;
    float* p = &px[(size_t(y) * kW + size_t(x)) * 4];
    const float a = std::min(coverage, 1.f);
    const float outA = a + p[3] * (1.f - a);
    const float src[3] = {c.r / 255.f, c.g / 255.f, c.b / 255.f};
    for (int i = 0; i < 3; ++i) p[i] = (src[i] * a + p[i] * p[3] * (1.f - a)) / outA;
    p[3] = outA;
  }

  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out(px.size());
    for (size_t i = 0; i < px.size(); ++i)
      out[i] = static_cast<unsigned char>(std::lround(std::clamp(px[i], 0.f, 1.f) * 255.f));
    // Fully transparent pixels carry no colour, which keeps the PNG small.
    for (size_t i = 0; i < out.size(); i += 4)
      if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
    return out;
  }
};

struct Pt {
  float x, y;
};

// Non-zero winding test of one sample point.
bool inside(const std::vector<Pt>& poly, float x, float y) {
  int winding = 0;
  for (size_t i = 0, n = poly.size(); i < n; ++i) {
    const Pt& a = poly[i];
    const Pt& b = poly[(i + 1) % n];
    const float cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
    if (a.y <= y && b.y > y && cross > 0) ++winding;
    if (a.y > y && b.y <= y && cross < 0) --winding;
  }
  return winding != 0;
}

// 8 x 8 samples per pixel: enough for edges this small to look even.
void fillPolygon(Canvas& c, const std::vector<Pt>& poly, const Rgb& colour) {
  constexpr int kS = 8;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kS; ++sy)
        for (int sx = 0; sx < kS; ++sx)
          hits += inside(poly, x + (sx + 0.5f) / kS, y + (sy + 0.5f) / kS) ? 1 : 0;
      c.blend(x, y, colour, float(hits) / (kS * kS));
    }
  }
}

std::vector<unsigned char> readFile(const char* path) {
  std::vector<unsigned char> data;
  if (FILE* f = std::fopen(path, "rb")) {
    unsigned char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  return data;
}

struct Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
  explicit Face(const char* path) : data(readFile(path)) {
    ok = !data.empty() &&
         stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0));
  }
};

// Returns the pen position after the text; draws only when colour is given.
float text(Canvas* c, const Face& face, float px, const char* s, float x, float baseline,
           const Rgb& colour) {
  // px is the em size, as in CSS, not ascender to descender.
  const float emScale = stbtt_ScaleForMappingEmToPixels(&face.info, px);
  for (const char* p = s; *p; ++p) {
    const int cp = static_cast<unsigned char>(*p);
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&face.info, cp, &advance, &lsb);
    if (c) {
      const float fx = x - std::floor(x);
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&face.info, cp, emScale, emScale, fx, 0.f, &x0, &y0, &x1,
                                          &y1);
      const int w = x1 - x0, h = y1 - y0;
      if (w > 0 && h > 0) {
        std::vector<unsigned char> glyph(size_t(w) * h);
        stbtt_MakeCodepointBitmapSubpixel(&face.info, glyph.data(), w, h, w, emScale, emScale, fx,
                                          0.f, cp);
        for (int gy = 0; gy < h; ++gy)
          for (int gx = 0; gx < w; ++gx)
            c->blend(int(std::floor(x)) + x0 + gx, int(baseline) + y0 + gy, colour,
                     glyph[size_t(gy) * w + gx] / 255.f);
      }
    }
    x += advance * emScale;
    if (p[1])
      x +=
          stbtt_GetCodepointKernAdvance(&face.info, cp, static_cast<unsigned char>(p[1])) * emScale;
  }
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s Inter-Bold.otf Inter-Regular.otf out.png\n", argv[0]);
    return 2;
  }
  const Face bold(argv[1]), regular(argv[2]);
  if (!bold.ok || !regular.ok) {
    std::fprintf(stderr, "cannot read the fonts\n");
    return 1;
  }
  Canvas canvas;

  // The anvil: a flat face with the horn to the left, a waist and a flared foot.
  const std::vector<Pt> anvil = {
      {1.0f, 4.5f},   {20.5f, 4.5f}, {20.5f, 9.0f}, {16.0f, 10.5f}, {14.5f, 13.5f}, {18.0f, 17.0f},
      {18.0f, 19.5f}, {4.0f, 19.5f}, {4.0f, 17.0f}, {7.5f, 13.5f},  {6.5f, 10.5f},  {4.0f, 9.0f},
  };
  fillPolygon(canvas, anvil, kAmber);

  // The name: cap height about 11.5 px, baseline so caps sit centred; shrunk to fit if needed.
  const float left = 27.f, room = float(kW) - left - 1.f;
  float size = 16.f;
  while (size > 8.f && text(nullptr, regular, size, "Forge",
                            text(nullptr, bold, size, "Valdrun", left, 0, kName), 0, kName) -
                               left >
                           room)
    size -= 0.25f;
  const float baseline = 17.f;
  const float afterName = text(&canvas, bold, size, "Valdrun", left, baseline, kName);
  text(&canvas, regular, size, "Forge", afterName, baseline, kForge);

  const std::vector<unsigned char> rgba = canvas.bytes();
  if (!stbi_write_png(argv[3], kW, kH, 4, rgba.data(), kW * 4)) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
