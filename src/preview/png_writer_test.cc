/*
 * Tests encode_png by decoding what it writes with libpng's simplified reader and comparing each
 * pixel, and checks that bad sizes and palettes come back as errors.
 */
#include "preview/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Every row painted with its own pattern comes back, in its colours.
TEST(EncodePng, RowsComeBackInTheirColours) {
  const Rgb palette[] = {{1, 2, 3}, {250, 128, 0}, {0, 0, 255}};
  std::vector<uint32_t> asked;
  Result<std::vector<uint8_t>> png = encode_png(5, 3, palette, [&](uint32_t y, std::span<uint8_t> row) {
    asked.push_back(y);
    // Pixel (x, y) takes palette index (x + y) mod 3, so neighbouring rows differ and all three
    // colours appear.
    for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>((x + y) % 3);
  });
  ASSERT_TRUE(png) << png.error().message;
  EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1, 2}));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size())) << image.message;
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 3u);
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE gives width x height x 3 bytes for RGB: 5 x 3 x 3 = 45 here.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const Rgb& want = palette[(x + y) % 3];
      // Three bytes a pixel, five pixels a row: pixel (4, 2) starts at (2 x 5 + 4) x 3 = 42.
      const size_t at = (y * 5 + x) * 3;
      EXPECT_EQ((Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}), want) << x << "," << y;
    }
  }
}

// libpng's own refusal comes back as an error, not as a crash or a file.
TEST(EncodePng, RefusalsAreErrors) {
  const Rgb palette[] = {{0, 0, 0}};
  auto paint = [](uint32_t, std::span<uint8_t>) {};
  // A zero width passes encode_png's own checks and is refused inside libpng, whose message comes
  // back after the same prefix.
  Result<std::vector<uint8_t>> no_width = encode_png(0, 4, palette, paint);
  ASSERT_FALSE(no_width);
  EXPECT_TRUE(no_width.error().message.starts_with("cannot write PNG: ")) << no_width.error().message;
  EXPECT_FALSE(encode_png(4, 4, {}, paint));
  Result<std::vector<uint8_t>> too_tall = encode_png(1, kMaxPngRows + 1, palette, paint);
  ASSERT_FALSE(too_tall);
  EXPECT_EQ(too_tall.error().message, "cannot write PNG: a picture of 1 x 1000001 pixels; at most 1000000 each way");
  // Exactly kMaxPngRows is allowed; one more is refused before libpng is set up.
  EXPECT_TRUE(encode_png(1, kMaxPngRows, palette, paint));
  // 257 colours is one past the palette's limit.
  EXPECT_FALSE(encode_png(4, 4, std::vector<Rgb>(257), paint));
}

}  // namespace
}  // namespace vl
