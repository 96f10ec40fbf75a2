#include "preview/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace vl {

namespace {

constexpr size_t kMaxColours = 256;
static_assert(kMaxPngRows == PNG_USER_HEIGHT_MAX && kMaxPngRows == PNG_USER_WIDTH_MAX);

// libpng reports a failure by a long jump, which must not cross a frame that
// holds objects with destructors: the message waits here in plain storage.
struct Failed {
  char message[200] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* failed = static_cast<Failed*>(png_get_error_ptr(png));
  std::strncat(failed->message, message, sizeof failed->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void on_flush(png_structp) {}

// Holds nothing with a destructor of its own: see Failed.
bool write_picture(png_structp png, png_infop info, uint32_t width, uint32_t height,
                   std::span<const Rgb> palette, const RowPainter& paint, std::span<uint8_t> row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[kMaxColours];
  for (size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
  png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
  // Filters only help pictures whose neighbouring pixels differ gradually.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // Few colours in long runs: run-length matching packs them nearly as well
  // as a full search, in a fraction of the time.
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    paint(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, std::span<const Rgb> palette,
                                        const RowPainter& paint) {
  if (palette.empty() || palette.size() > kMaxColours) return Error("a PNG palette holds 1 to 256 colours");
  if (width > kMaxPngRows || height > kMaxPngRows) {
    return Error("cannot write PNG: a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels; at most " + std::to_string(kMaxPngRows) + " each way");
  }
  Failed failed;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failed, on_error, on_warning);
  if (!png) return Error("cannot write PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(width);
  png_set_write_fn(png, &out, on_write, on_flush);
  if (!info) std::strcpy(failed.message, "out of memory");
  bool written = info && write_picture(png, info, width, height, palette, paint, row);
  png_destroy_write_struct(&png, &info);
  if (!written) return Error("cannot write PNG: " + std::string(failed.message));
  return out;
}

}  // namespace vl
