/*
 * Converts text one code point at a time in both directions. utf8ToUtf16 fills a caller's fixed
 * buffer and, when it is full, cuts the text between characters, never inside a surrogate pair;
 * utf16ToUtf8 appends to a growing string.
 */
#pragma once
// UTF-8 ⇄ UTF-16 for host strings (names, value texts). Characters outside the basic plane
// become surrogate pairs; malformed UTF-8 becomes U+FFFD.

#include <string>

#include "pluginterfaces/base/ftypes.h"

namespace iplug {

// Writes at most capacity units including the terminating zero.
inline void utf8ToUtf16(const std::string& text, Steinberg::char16* out, int capacity) {
  if (!out || capacity <= 0) return;
  int n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
  auto put = [&](char32_t u) {
    if (u >= 0x10000) {
      // A pair needs two units and the terminator one more: with capacity 4 it fits at n = 1 but
      // not at n = 2.
      if (n + 2 >= capacity) return false;
      u -= 0x10000;
      // U+1F600 leaves 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
      out[n++] = static_cast<Steinberg::char16>(0xD800 + (u >> 10));
      out[n++] = static_cast<Steinberg::char16>(0xDC00 + (u & 0x3FF));
      return true;
    }
    if (n + 1 >= capacity) return false;
    out[n++] = static_cast<Steinberg::char16>(u);
    return true;
  };
  while (*s) {
    // Stays U+FFFD when the lead byte matches no pattern below, such as a stray continuation byte.
    char32_t u = 0xFFFD;
    int extra = 0;
    if (*s < 0x80)
      u = *s;
    else if ((*s & 0xE0) == 0xC0) {
      u = *s & 0x1F;
      extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      u = *s & 0x0F;
      extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
      u = *s & 0x07;
      extra = 3;
    }
    ++s;
    for (int i = 0; i < extra; ++i) {
      // The offending byte is not consumed, so C3 41 gives U+FFFD and then 'A'. The terminating
      // zero fails this test too, which keeps a truncated sequence from reading past the end.
      if ((*s & 0xC0) != 0x80) {
        u = 0xFFFD;
        break;
      }
      u = (u << 6) | (*s++ & 0x3F);
    }
    // Four-byte forms can exceed Unicode's range: F4 90 80 80 decodes to 0x110000.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
    if (!put(u)) break;
  }
  out[n] = 0;
}

// Reads at most maxUnits units, stopping at a zero unit.
inline std::string utf16ToUtf8(const Steinberg::char16* text, int maxUnits) {
  std::string out;
  if (!text) return out;
  for (int i = 0; i < maxUnits && text[i]; ++i) {
    char32_t u = static_cast<char16_t>(text[i]);
    // The bound on i + 1 comes first so that a high surrogate in the last permitted unit doesn't
    // cause a read beyond maxUnits.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // U+00E9 becomes C3 A9: the top bits go in the lead byte, the low six in the continuation
      // byte.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace iplug
