// Pictures of a few colours as PNG files, written with libpng.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

struct Rgb {
  uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Fills one row of pixels, each an index into the palette; rows are asked
// for top first, once each, so that a tall picture never lies in memory
// whole. The row holds what was painted into it before.
using RowPainter = std::function<void(uint32_t y, std::span<uint8_t> row)>;

// libpng writes no picture taller (nor wider) by default.
inline constexpr uint32_t kMaxPngRows = 1000000;

// The PNG file of a width x height picture of up to 256 colours, up to
// kMaxPngRows each way.
Result<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, std::span<const Rgb> palette,
                                        const RowPainter& paint);

}  // namespace vl
