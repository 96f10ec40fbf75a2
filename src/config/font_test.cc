/*
 * Tests font_from_charset: each output glyph comes from its block of the C64 sets, built-in glyphs
 * replace the characters those sets lack, and at least 2304 bytes are required. Charset numbers
 * every glyph in its first two rows, so the glyph found in the font tells which input glyph it was
 * copied from.
 */
#include "config/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

using Glyph = std::vector<uint8_t>;

// A character set whose every glyph is unlike all others: its first two
// bytes hold its number.
std::vector<uint8_t> Charset(size_t size) {
  std::vector<uint8_t> charset(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t glyph = i / kGlyphBytes;
    const size_t row = i % kGlyphBytes;
    // Row 0 holds the low byte of the glyph number, row 1 the high byte, and rows 2 to 7 hold 0x5A
    // + row. For glyph 257 the rows are 0x01, 0x01, then 0x5C to 0x61.
    charset[i] = static_cast<uint8_t>(row == 0 ? glyph : row == 1 ? glyph >> 8 : 0x5A + row);
  }
  return charset;
}

Glyph GlyphAt(std::span<const uint8_t> bytes, size_t glyph) {
  // Glyph n is the eight bytes from n * kGlyphBytes.
  return {bytes.begin() + glyph * kGlyphBytes, bytes.begin() + (glyph + 1) * kGlyphBytes};
}

// The font starts at code 32, so code c is glyph c - 32.
Glyph OfCode(const Font& font, int code) { return GlyphAt(font, code - 32); }

// A failed conversion is recorded, and a zero font is returned so the test goes on.
Font Convert(const std::vector<uint8_t>& charset) {
  Result<Font> font = font_from_charset(charset);
  EXPECT_TRUE(font) << font.error().message;
  return font ? *font : Font{};
}

TEST(FontFromCharset, TakesEachCharacterFromItsPlaceInTheC64Sets) {
  const std::vector<uint8_t> charset = Charset(kCharsetBytes);
  const Font font = Convert(charset);
  struct Source {
    int code;
    size_t input_glyph;
  };
  // ' ' and '!' keep their numbers, '@' to ']' come from glyphs 0 to 29, and 'a' (97) comes from
  // 257, the second glyph of the second set.
  const Source sources[] = {
      {' ', 32}, {'!', 33}, {'0', 48}, {'?', 63},          // first set, 32 to 63
      {'@', 0},  {'A', 1},  {'Z', 26}, {'[', 27}, {']', 29},  // first set, 0 to 31
      {'a', 257}, {'z', 282},                              // second set, 1 to 26
  };
  for (const Source& source : sources) {
    EXPECT_EQ(OfCode(font, source.code), GlyphAt(charset, source.input_glyph))
        << "code " << source.code;
  }
  // Every code that is not built in comes from the block rule.
  for (int code = 32; code < 128; ++code) {
    // These codes are overwritten by built-ins after the blocks are copied.
    if (std::string_view("\\^_`{|}~\x7f").find(static_cast<char>(code)) != std::string_view::npos)
      continue;
    // Codes 32 to 63 use the same glyph number, 64 to 95 use code - 64, and 96 to 127 use 256 +
    // code - 96; for example '~'-less 'z' (122) is glyph 282.
    const size_t input_glyph = code < 64 ? code : code < 96 ? code - 64 : 256 + code - 96;
    EXPECT_EQ(OfCode(font, code), GlyphAt(charset, input_glyph)) << "code " << code;
  }
}

TEST(FontFromCharset, DrawsTheCharactersTheC64Lacks) {
  const Font font = Convert(Charset(kCharsetBytes));
  const struct {
    int code;
    Glyph glyph;
  } built_ins[] = {
      {'\\', {0x00, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x00}},
      {'^', {0x18, 0x3C, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}},
      {'`', {0x30, 0x18, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {'{', {0x1C, 0x30, 0x30, 0x60, 0x30, 0x30, 0x1C, 0x00}},
      {'|', {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00}},
      {'}', {0x38, 0x0C, 0x0C, 0x06, 0x0C, 0x0C, 0x38, 0x00}},
      {'~', {0x64, 0x92, 0x92, 0x4C, 0x00, 0x00, 0x00, 0x00}},
      {127, Glyph(8, 0)},
  };
  for (const auto& built_in : built_ins) {
    EXPECT_EQ(OfCode(font, built_in.code), built_in.glyph) << "code " << built_in.code;
  }
  // Index 60 is code 92, the backslash, which checks the code - 32 placement without OfCode.
  EXPECT_EQ(GlyphAt(font, 60), built_ins[0].glyph);  // bytes 480 to 487
}

TEST(FontFromCharset, NeedsTheFirst2304Bytes) {
  Result<Font> short_by_one = font_from_charset(Charset(kCharsetBytes - 1));
  ASSERT_FALSE(short_by_one);
  EXPECT_EQ(short_by_one.error().message, "input file must be at least 2304 bytes");
  // An empty input is refused as well.
  EXPECT_FALSE(font_from_charset({}));

  // A full set: the glyphs the font does not use change nothing.
  std::vector<uint8_t> full = Charset(4096);
  // Glyphs 64 to 255 of the first set and everything from byte 2304 onward are unused, so filling
  // them must leave the font unchanged.
  std::fill(full.begin() + 512, full.begin() + 2048, 0xEE);
  std::fill(full.begin() + 2304, full.end(), 0xDD);
  EXPECT_EQ(Convert(full), Convert(Charset(kCharsetBytes)));
}

}  // namespace
}  // namespace vl
