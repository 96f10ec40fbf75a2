#include "config/builtin_font.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>

#include <gtest/gtest.h>

namespace vl {
namespace {

std::span<const uint8_t> glyph(int code) {
  return std::span(builtin_font()).subspan(static_cast<size_t>(code - 32) * kGlyphBytes, kGlyphBytes);
}

// The eight rows of a glyph as one number, to compare glyphs cheaply.
uint64_t packed(std::span<const uint8_t> bits) {
  uint64_t value = 0;
  for (uint8_t row : bits) value = value << 8 | row;
  return value;
}

bool blank(std::span<const uint8_t> bits) {
  return std::ranges::all_of(bits, [](uint8_t row) { return row == 0; });
}

// A slip in the drawing shows as a glyph left blank or drawn twice.
TEST(BuiltinFont, EveryCharacterDrawnAndDistinct) {
  EXPECT_TRUE(blank(glyph(' ')));
  EXPECT_TRUE(blank(glyph(127)));
  std::set<uint64_t> seen;
  for (int code = 33; code < 127; ++code) {
    EXPECT_FALSE(blank(glyph(code))) << char(code);
    EXPECT_TRUE(seen.insert(packed(glyph(code))).second) << char(code);
  }
}

TEST(BuiltinFont, GlyphsAsDrawn) {
  const uint8_t a[] = {0x38, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00};
  const uint8_t g[] = {0x00, 0x00, 0x3C, 0x44, 0x3C, 0x04, 0x38, 0x00};
  EXPECT_TRUE(std::ranges::equal(glyph('A'), a));
  EXPECT_TRUE(std::ranges::equal(glyph('g'), g));
}

// Text rows would touch otherwise.
TEST(BuiltinFont, LastPixelRowBlank) {
  for (int code = 32; code < 128; ++code) EXPECT_EQ(glyph(code).back(), 0) << char(code);
}

}  // namespace
}  // namespace vl
