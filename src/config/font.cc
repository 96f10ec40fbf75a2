#include "config/font.h"

#include <algorithm>
#include <vector>

namespace vl {

namespace {

using Glyph = std::array<uint8_t, kGlyphBytes>;

// Characters the C64 sets lack, drawn for the device.
constexpr Glyph backspace = {0x00, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x00};  // the backslash
constexpr Glyph circumflex = {0x18, 0x3C, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph underscore = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00};
constexpr Glyph backtick = {0x30, 0x18, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph left_curly = {0x1C, 0x30, 0x30, 0x60, 0x30, 0x30, 0x1C, 0x00};
constexpr Glyph pipe_symbol = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00};
constexpr Glyph right_curly = {0x38, 0x0C, 0x0C, 0x06, 0x0C, 0x0C, 0x38, 0x00};
constexpr Glyph tilde = {0x64, 0x92, 0x92, 0x4C, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph del = {};

struct BuiltIn {
  int code;
  const Glyph& glyph;
};

constexpr BuiltIn kBuiltIns[] = {
    {'\\', backspace},  {'^', circumflex}, {'_', underscore},   {'`', backtick}, {'{', left_curly},
    {'|', pipe_symbol}, {'}', right_curly}, {'~', tilde}, {127, del},
};

constexpr int kFirstCode = 32;
constexpr size_t kBlockBytes = 256;  // 32 glyphs

// Where each block of 32 output glyphs comes from in the character set: the
// C64 keeps punctuation and digits behind the upper-case letters, and the
// lower-case letters in its second set.
struct Block {
  size_t from;
  size_t to;
};
constexpr Block kBlocks[] = {{256, 0}, {0, 256}, {2048, 512}};

}  // namespace

bool has_load_address(std::span<const uint8_t> file) { return file.size() == kLoadedCharsetBytes; }

Result<Font> font_from_charset(std::span<const uint8_t> charset) {
  if (charset.size() < kCharsetBytes) {
    return Error("input file must be at least " + std::to_string(kCharsetBytes) + " bytes");
  }
  Font font;
  for (const Block& block : kBlocks) {
    std::copy_n(charset.begin() + block.from, kBlockBytes, font.begin() + block.to);
  }
  for (const BuiltIn& built_in : kBuiltIns) {
    std::ranges::copy(built_in.glyph, font.begin() + (built_in.code - kFirstCode) * kGlyphBytes);
  }
  return font;
}

Result<Font> font_from_file(std::span<const uint8_t> bytes) {
  // A shorter file would leave the rest of the font to whatever lies behind it.
  if (bytes.size() < kFontBytes) return Error("font file must be at least " + std::to_string(kFontBytes) + " bytes");
  Font font;
  std::copy_n(bytes.begin(), kFontBytes, font.begin());
  return font;
}

}  // namespace vl
