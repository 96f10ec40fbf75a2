// What a configuration shows: its screens composed cell by cell as the
// device keeps them, drawn as text frames or as one picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"
#include "config/font.h"
#include "preview/png_writer.h"

namespace vl {

// A cell is blank, shows a byte of a text, or is one that a write without
// a text leaves to the device to fill at run time.
enum class CellKind : uint8_t { kBlank, kText, kRunTime };

struct Cell {
  CellKind kind = CellKind::kBlank;
  uint8_t byte = 0;  // for kText
};

using ScreenCells = std::array<std::array<Cell, kRowBytes>, kNumRows>;

// Sample `sample` of a screen runs its command list `list` (when BITS).
struct WhenChoice {
  uint8_t sample = 0;
  uint8_t list = 0;
};

// One screen as shown: which command list each of its samples runs, the
// cells that result, and the picture's caption for it.
struct ScreenView {
  uint8_t screen = 0;
  std::vector<uint8_t> lists;  // one per sample of the screen
  ScreenCells cells;
  std::string caption;
};

// The cells one command sets: from its column on, cut at the row's end.
struct CellRun {
  uint8_t row = 0;
  uint8_t col = 0;
  std::vector<Cell> cells;
};

// What each command of a list sets, in order; a command that sets nothing
// has no run.
std::vector<CellRun> cell_runs(const Config& config, const ScreenCommandList& list);

// The runs of the screen's own commands in order, then of the chosen list
// of each sample in order; a later run covers what an earlier one put in
// its cells. lists holds one entry per sample, each below the sample's
// number of lists.
ScreenCells compose(const Config& config, const Screen& screen, std::span<const uint8_t> lists);

// The screens to show (every screen when none are named), in the order
// given, each sample running its first list unless a choice names another.
// A choice applies to every shown screen that has its sample; one that fits
// no shown screen, or names a list the sample lacks, is refused, as is a
// screen that does not exist.
Result<std::vector<ScreenView>> compose_views(const Config& config, std::span<const uint8_t> screens,
                                              std::span<const WhenChoice> choices);

// A mode's word, "mode N" for a number the language has no word for.
std::string mode_name(uint8_t mode);

// "screen 1 (manual), sample 0: when 01; pin 16 (notify); timeout 50"
std::string heading(const Config& config, const ScreenView& view);
// The same, for a picture's caption: "screen 1 (manual): pins 3,5 = 01; pin
// 7 = 1", each sample by its pins, the first pin the leftmost digit.
std::string caption(const Config& config, const ScreenView& view);

// A caption as the picture draws it: lines of at most kRowBytes characters,
// broken at spaces where there are any.
std::vector<std::string> caption_lines(std::string_view caption);

// How a frame marks the cells of the device and the bytes without a glyph:
// "░" and "�", or, where a terminal cannot show them, '#' and '?'.
enum class Markers : uint8_t { kUtf8, kAscii };

// Each screen under its heading as a frame of kNumRows rows of kRowBytes
// cells with rulers.
std::string render_text(const Config& config, std::span<const ScreenView> views, Markers markers = Markers::kUtf8);

// The picture's colours: light glyphs on the C64's blue, markers of their
// own for the cells of the device and for bytes without a glyph.
inline constexpr Rgb kScreenColour = {0x35, 0x28, 0x79};
inline constexpr Rgb kGlyphColour = {0x9A, 0x8D, 0xEB};
inline constexpr Rgb kRunTimeColour = {0x70, 0x70, 0x70};
inline constexpr Rgb kNoGlyphColour = {0xE8, 0xC0, 0x40};
inline constexpr Rgb kGapColour = {0x00, 0x00, 0x00};
inline constexpr Rgb kCaptionColour = {0xE0, 0xE0, 0xE0};
// Hatching for the cells of the device, a box for a byte without a glyph.
inline constexpr std::array<uint8_t, kGlyphBytes> kRunTimePattern = {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11};
inline constexpr std::array<uint8_t, kGlyphBytes> kNoGlyphPattern = {0xFE, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE, 0x00};

inline constexpr int kMaxScale = 8;
inline constexpr uint32_t kScreenWidth = kRowBytes * 8;
inline constexpr uint32_t kScreenHeight = kNumRows * 8;
inline constexpr uint32_t kScreenGap = 2;  // between screens, before scaling
// A caption's lines in the built-in font with a blank row above and below,
// on the gap's colour: kCaptionHeight for one line, kGlyphBytes more for each
// further line.
inline constexpr uint32_t kCaptionHeight = 10;

// The size of the picture of the views at a scale from 1 to kMaxScale.
struct PictureSize {
  uint64_t width = 0, height = 0;
};
PictureSize picture_size(std::span<const ScreenView> views, int scale);

// The screens one below the other, each under its caption, each
// kScreenWidth x kScreenHeight pixels times scale (1 to kMaxScale), as a
// PNG file. A picture taller than a PNG can be is refused.
Result<std::vector<uint8_t>> render_png(std::span<const ScreenView> views, const Font& font, int scale);

}  // namespace vl
