// Any bytes as a C64 character set: refused when shorter than the two sets'
// used glyphs, otherwise a font of the three moved blocks and the built-in
// glyphs, whatever the bytes after them.
#include <algorithm>

#include "config/font.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  std::span<const uint8_t> charset(data, size);
  Result<Font> converted = font_from_charset(charset);
  if (!converted) {
    VL_FUZZ_CHECK(size < kCharsetBytes);
    VL_FUZZ_CHECK(converted.error().message == "input file must be at least 2304 bytes");
    return 0;
  }
  const Font& font = *converted;
  VL_FUZZ_CHECK(size >= kCharsetBytes);
  // The blank (code 32) is the first set's glyph 32, A is its glyph 1, a is
  // the second set's glyph 1; DEL is always blank.
  VL_FUZZ_CHECK(std::equal(font.begin(), font.begin() + 8, charset.begin() + 256));
  VL_FUZZ_CHECK(std::equal(font.begin() + 33 * 8, font.begin() + 34 * 8, charset.begin() + 8));
  VL_FUZZ_CHECK(std::equal(font.begin() + 65 * 8, font.begin() + 66 * 8, charset.begin() + 2056));
  VL_FUZZ_CHECK(std::all_of(font.begin() + 760, font.end(), [](uint8_t byte) { return byte == 0; }));
  Result<Font> again = font_from_charset(charset.first(kCharsetBytes));
  VL_FUZZ_CHECK(again && *again == font);
  return 0;
}
