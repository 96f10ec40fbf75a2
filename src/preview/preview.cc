/*
 * Turns a configuration's screens into what the preview shows: each command list becomes runs of
 * cells laid over a blank grid, with one list chosen for each sample, and each resulting
 * ScreenView is drawn either as text with rulers and a border or as a palette PNG. compose_views
 * checks the screens and choices asked for before composing anything; render_png stacks the views
 * as bands, caption over screen over gap, and paints them one pixel row at a time as encode_png
 * asks, so the whole picture never lies in memory.
 */
#include "preview/preview.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "config/builtin_font.h"

namespace vl {

namespace {

// A write of a text shows its bytes, a write without one leaves len cells
// to the device, a clear blanks len cells. An image may hold other actions;
// the device knows none of them, and neither does the preview.
std::optional<CellRun> cell_run(const Config& config, const ScreenCommand& command) {
  // A command starting off the grid gives nothing; one starting on it is cut at the row's end, so
  // a text or len longer than room loses its tail.
  if (command.row >= kNumRows || command.col >= kRowBytes) return std::nullopt;
  CellRun run{command.row, command.col, {}};
  const size_t room = kRowBytes - command.col;
  if (command.action == kWrite && command.string) {
    const std::string& text = config.strings.at(*command.string);
    for (size_t k = 0; k < std::min(text.size(), room); ++k) run.cells.push_back({CellKind::kText, static_cast<uint8_t>(text[k])});
  } else if (command.action == kWrite || command.action == kClear) {
    // A len of 0 gives an empty run, dropped below like an action the preview does not know.
    run.cells.assign(std::min<size_t>(command.len, room), {command.action == kWrite ? CellKind::kRunTime : CellKind::kBlank});
  }
  if (run.cells.empty()) return std::nullopt;
  return run;
}

void overlay(std::span<const CellRun> runs, ScreenCells& cells) {
  // Later runs overwrite earlier ones cell by cell, so the order of runs is the order of drawing.
  for (const CellRun& run : runs) std::ranges::copy(run.cells, cells[run.row].begin() + run.col);
}

// A choice is refused as soon as one shown screen has its sample but no list of that number; a
// sample some screens lack is allowed, as long as at least one shown screen has it.
Failure check_choice(const Config& config, std::span<const uint8_t> shown, const WhenChoice& choice) {
  bool fits = false;
  for (uint8_t index : shown) {
    const Screen& screen = config.screens[index];
    if (choice.sample >= screen.samples.size()) continue;
    const Sample& sample = screen.samples[choice.sample];
    const size_t lists = sample.command_lists.size();
    if (choice.list >= lists) {
      return Error("sample " + std::to_string(choice.sample) + " of screen " + std::to_string(index) +
                   " has no list when " + binary(choice.list, sample.pins.size()) + " (it has " +
                   binary(0, sample.pins.size()) + " to " +
                   binary(static_cast<uint8_t>(lists - 1), sample.pins.size()) + ")");
    }
    fits = true;
  }
  if (!fits) return Error("no screen shown has a sample " + std::to_string(choice.sample));
  return std::nullopt;
}

// The ruler's line of tens above the line of units.
std::string rulers() {
  // Both lines begin with four spaces to sit over the row labels; the tens line has a digit only
  // at columns 10, 20 and so on, column 20 showing 2.
  std::string tens = "    ", units = "    ";
  for (int col = 0; col < kRowBytes; ++col) {
    tens += col % 10 == 0 && col > 0 ? static_cast<char>('0' + col / 10) : ' ';
    units += static_cast<char>('0' + col % 10);
  }
  // Trailing blanks are dropped; a line of blanks only gives npos, and npos + 1 is 0, which
  // empties it.
  tens.erase(tens.find_last_not_of(' ') + 1);
  return tens + "\n" + units + "\n";
}

// The '+' falls in the column of each row's '|', after a two-character label and a space.
std::string border() { return "   +" + std::string(kRowBytes, '-') + "+\n"; }

void append_cell(const Cell& cell, Markers markers, std::string& out) {
  if (cell.kind == CellKind::kBlank) {
    out += ' ';
  } else if (cell.kind == CellKind::kRunTime) {
    // Runtime cells are filled by the device, so they show only a mark, '#' when the output may
    // not show UTF-8.
    out += markers == Markers::kUtf8 ? "\u2591" : "#";
  } else if (!has_glyph(cell.byte)) {
    out += markers == Markers::kUtf8 ? "\uFFFD" : "?";
  } else if (cell.byte == kLastGlyph) {
    out += ' ';  // DEL is a blank glyph, and no character a terminal shows
  } else {
    out += static_cast<char>(cell.byte);
  }
}

std::string frame(const ScreenCells& cells, Markers markers) {
  std::string out = rulers() + border();
  for (int r = 0; r < kNumRows; ++r) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about "" + std::string.
    if (r < 10) out += ' ';
    out += std::to_string(r);
    out += " |";
    for (const Cell& cell : cells[r]) append_cell(cell, markers, out);
    out += "|\n";
  }
  return out + border();
}

// The picture's palette, the one order of its colours: the page's data names
// each colour instead.
enum Colour : uint8_t { kBackground, kGlyph, kRunTimeMark, kNoGlyphMark, kGap, kCaption };
// The order must match Colour's enumerators, since the painted bytes are those enumerators used as
// palette indices.
constexpr Rgb kPalette[] = {kScreenColour, kGlyphColour, kRunTimeColour, kNoGlyphColour, kGapColour, kCaptionColour};

// The bits of one pixel row of a cell, and their colour.
struct CellRow {
  uint8_t bits;
  Colour colour;
};

// Glyphs lie in the font one after another, kGlyphBytes rows each, so row y of a byte's glyph is
// at (byte - kFirstGlyph) x kGlyphBytes + y.
CellRow cell_row(const Cell& cell, const Font& font, size_t y) {
  switch (cell.kind) {
    case CellKind::kBlank:
      return {0, kBackground};
    case CellKind::kRunTime:
      return {kRunTimePattern[y], kRunTimeMark};
    case CellKind::kText:
      break;
  }
  if (!has_glyph(cell.byte)) return {kNoGlyphPattern[y], kNoGlyphMark};
  return {font[(cell.byte - kFirstGlyph) * kGlyphBytes + y], kGlyph};
}

// Eight pixels of bits, each scale times.
void paint_bits(CellRow bits, Colour background, uint32_t scale, std::span<uint8_t>::iterator& out) {
  for (int x = 0; x < 8; ++x) {
    // Bit 7 is the leftmost pixel: bits 0xC0 paint the first two pixels in the row's colour.
    const uint8_t colour = bits.bits & (0x80 >> x) ? bits.colour : background;
    // out moves on by 8 x scale pixels and stays moved for the caller, which walks it across a
    // row's cells.
    for (uint32_t k = 0; k < scale; ++k) *out++ = colour;
  }
}

// Pixel row y of a screen (before scaling), each pixel scale times.
void paint_screen_row(const ScreenView& view, const Font& font, uint32_t y, uint32_t scale, std::span<uint8_t> row) {
  auto out = row.begin();
  // Pixel row y falls in text row y / kGlyphBytes, at glyph row y % kGlyphBytes.
  for (const Cell& cell : view.cells[y / kGlyphBytes]) paint_bits(cell_row(cell, font, y % kGlyphBytes), kBackground, scale, out);
}

uint32_t caption_height(const std::vector<std::string>& lines) {
  // The first line takes kCaptionHeight and each further line one glyph height; an empty list
  // counts as one line.
  return kCaptionHeight + kGlyphBytes * static_cast<uint32_t>(std::max<size_t>(lines.size(), 1) - 1);
}

// Pixel row y of a caption's band, its lines one below the other.
void paint_caption_row(const std::vector<std::string>& lines, uint32_t y, uint32_t scale, std::span<uint8_t> row) {
  // Row 0 and rows below the last line stay the gap colour; line n covers rows n x kGlyphBytes + 1
  // to (n + 1) x kGlyphBytes.
  std::ranges::fill(row, kGap);
  const size_t line = (y - 1) / kGlyphBytes;
  if (y == 0 || line >= lines.size()) return;
  auto out = row.begin();
  for (char c : lines[line]) {
    const Cell cell{CellKind::kText, static_cast<uint8_t>(c)};
    CellRow bits = cell_row(cell, builtin_font(), (y - 1) % kGlyphBytes);
    // Caption text takes its own colour, while a mark for a missing glyph keeps its own.
    if (bits.colour == kGlyph) bits.colour = kCaption;
    paint_bits(bits, kGap, scale, out);
  }
}

// One screen's band in the picture: caption, screen, gap.
struct Band {
  // Points into the span handed to bands, so a Band must not outlive it.
  const ScreenView* view;
  std::vector<std::string> caption;
  uint32_t top = 0;  // its first row, before scaling
};

std::vector<Band> bands(std::span<const ScreenView> views) {
  std::vector<Band> out;
  uint32_t top = 0;
  for (const ScreenView& view : views) {
    out.push_back({&view, caption_lines(view.caption), top});
    // The next band starts below this one's caption, screen and gap.
    top += caption_height(out.back().caption) + kScreenHeight + kScreenGap;
  }
  return out;
}

// Pixel row y of a band, counted from its top.
void paint_band_row(const Band& band, const Font& font, uint32_t y, uint32_t scale, std::span<uint8_t> row) {
  const uint32_t caption = caption_height(band.caption);
  if (y < caption) {
    paint_caption_row(band.caption, y, scale, row);
  } else if (y - caption < kScreenHeight) {
    paint_screen_row(*band.view, font, y - caption, scale, row);
  } else {
    // The rows past the screen are its gap; picture_size leaves out the last band's gap.
    std::ranges::fill(row, kGap);
  }
}

}  // namespace

// Commands that give no cells are dropped; the rest keep their order.
std::vector<CellRun> cell_runs(const Config& config, const ScreenCommandList& list) {
  std::vector<CellRun> runs;
  for (const ScreenCommand& command : list.commands) {
    if (std::optional<CellRun> run = cell_run(config, command)) runs.push_back(std::move(*run));
  }
  return runs;
}

ScreenCells compose(const Config& config, const Screen& screen, std::span<const uint8_t> lists) {
  ScreenCells cells;
  overlay(cell_runs(config, screen.commands), cells);
  // Sample k's chosen list is laid after the screen's own commands, so samples draw over them.
  for (size_t k = 0; k < screen.samples.size(); ++k) overlay(cell_runs(config, screen.samples[k].command_lists.at(lists[k])), cells);
  return cells;
}

Result<std::vector<ScreenView>> compose_views(const Config& config, std::span<const uint8_t> screens,
                                              std::span<const WhenChoice> choices) {
  std::vector<uint8_t> shown(screens.begin(), screens.end());
  // No screens asked for means every screen, in order.
  for (size_t k = 0; screens.empty() && k < config.screens.size(); ++k) shown.push_back(static_cast<uint8_t>(k));
  if (shown.empty()) return Error("the configuration has no screens to show");
  for (uint8_t index : shown) {
    if (index >= config.screens.size()) {
      return Error("no screen " + std::to_string(index) + " to show: the configuration has screens 0 to " +
                   std::to_string(config.screens.size() - 1));
    }
  }
  for (const WhenChoice& choice : choices) {
    // Every choice is checked before any view is built, so a bad one returns only an error.
    if (Failure refused = check_choice(config, shown, choice)) return *refused;
  }
  std::vector<ScreenView> views(shown.size());
  for (size_t v = 0; v < shown.size(); ++v) {
    const Screen& screen = config.screens[shown[v]];
    views[v].screen = shown[v];
    // Samples no choice names show list 0; a choice naming a sample this screen lacks is skipped
    // for it, and of two choices for one sample the later wins.
    views[v].lists.assign(screen.samples.size(), 0);
    for (const WhenChoice& choice : choices) {
      if (choice.sample < screen.samples.size()) views[v].lists[choice.sample] = choice.list;
    }
    views[v].cells = compose(config, screen, views[v].lists);
    // caption reads the lists chosen just above, so it must come after them.
    views[v].caption = caption(config, views[v]);
  }
  return views;
}

std::string mode_name(uint8_t mode) {
  std::string_view word = mode_word(mode);
  // When mode_word gives an empty word, the number is shown instead: mode 7 becomes "mode 7".
  return word.empty() ? "mode " + std::to_string(mode) : std::string(word);
}

std::string heading(const Config& config, const ScreenView& view) {
  const Screen& screen = config.screens.at(view.screen);
  std::string text = "screen " + std::to_string(view.screen) + " (" + mode_name(screen.mode) + ")";
  for (size_t k = 0; k < view.lists.size(); ++k) {
    text += ", sample " + std::to_string(k) + ": when " + binary(view.lists[k], screen.samples[k].pins.size());
  }
  // What the frame cannot show: the pins that bring the screen up, and
  // how long the device waits.
  std::string pins;
  for (const Control& control : config.controls) {
    if (std::ranges::find(control.screens, view.screen) == control.screens.end()) continue;
    // Each control whose screens include this one adds its pin, the first after "; pin " and the
    // rest after ", pin ".
    pins += (pins.empty() ? "; pin " : ", pin ") + std::to_string(control.pin) + " (" + mode_name(control.mode) + ")";
  }
  return text + (pins.empty() ? "; no pin" : pins) + "; timeout " + std::to_string(config.timeout);
}

std::string caption(const Config& config, const ScreenView& view) {
  const Screen& screen = config.screens.at(view.screen);
  std::string text = "screen " + std::to_string(view.screen) + " (" + mode_name(screen.mode) + ")";
  for (size_t k = 0; k < view.lists.size(); ++k) {
    const std::vector<uint8_t>& pins = screen.samples[k].pins;
    text += k == 0 ? ": " : "; ";
    // A sample read from pins 4 and 5 adds "pins 4,5 = " and its list in binary over two digits.
    text += pins.size() == 1 ? "pin " : "pins ";
    for (size_t p = 0; p < pins.size(); ++p) text += (p ? "," : "") + std::to_string(pins[p]);
    text += " = " + binary(view.lists[k], pins.size());
  }
  return text;
}

std::vector<std::string> caption_lines(std::string_view caption) {
  std::vector<std::string> lines;
  // Each line breaks at the last space at or before kRowBytes and drops that space; with no such
  // space, or one only at the start, it is cut at kRowBytes. The remainder becomes the last line,
  // so an empty caption still gives one line.
  while (caption.size() > kRowBytes) {
    size_t end = caption.rfind(' ', kRowBytes);
    if (end == 0 || end == std::string_view::npos) end = kRowBytes;
    lines.emplace_back(caption.substr(0, end));
    // caption[end] is in range because the caption is longer than kRowBytes and end is at most
    // kRowBytes.
    caption.remove_prefix(std::min(caption.size(), end + (caption[end] == ' ' ? 1 : 0)));
  }
  lines.emplace_back(caption);
  return lines;
}

std::string render_text(const Config& config, std::span<const ScreenView> views, Markers markers) {
  std::string out;
  for (const ScreenView& view : views) {
    // Views are set apart by one blank line.
    if (!out.empty()) out += '\n';
    out += heading(config, view) + "\n" + frame(view.cells, markers);
  }
  return out;
}

PictureSize picture_size(std::span<const ScreenView> views, int scale) {
  const auto k = static_cast<uint64_t>(scale);
  uint64_t height = 0;
  for (const ScreenView& view : views) {
    height += caption_height(caption_lines(view.caption)) + kScreenHeight + kScreenGap;
  }
  // Every band adds kScreenGap and the last one's is taken off; max keeps an empty span of views
  // at 0 instead of wrapping below zero.
  return {kScreenWidth * k, (std::max<uint64_t>(height, kScreenGap) - kScreenGap) * k};
}

Result<std::vector<uint8_t>> render_png(std::span<const ScreenView> views, const Font& font, int scale) {
  if (views.empty() || scale < 1 || scale > kMaxScale) return Error("nothing to draw at that scale");
  const auto k = static_cast<uint32_t>(scale);
  const uint64_t height = picture_size(views, scale).height;
  // Compared in 64 bits before narrowing to uint32_t for encode_png, so many screens at a large
  // scale cannot wrap into a small height.
  if (height > kMaxPngRows) {
    return Error("a picture of " + std::to_string(views.size()) + " screens at scale " + std::to_string(scale) +
                 " would be " + std::to_string(height) + " pixels high; a PNG file holds at most " +
                 std::to_string(kMaxPngRows) + ": show fewer screens (--screen) or choose a smaller --scale");
  }
  // Each row before scaling gives k rows of the picture: the row is painted
  // once and handed over k times. Rows are asked for in order: the band
  // only moves on.
  const std::vector<Band> laid_out = bands(views);
  size_t band = 0;
  // No source row reaches UINT32_MAX, since the height is at most kMaxPngRows, so the first call
  // always paints.
  uint32_t painted = UINT32_MAX;
  return encode_png(kScreenWidth * k, static_cast<uint32_t>(height), kPalette,
                    [&](uint32_t y, std::span<uint8_t> row) {
                      const uint32_t source = y / k;
                      // Repeated rows rely on encode_png handing back the same buffer still
                      // holding the last painting, as RowPainter promises.
                      if (source == painted) return;
                      painted = source;
                      while (band + 1 < laid_out.size() && laid_out[band + 1].top <= source) ++band;
                      paint_band_row(laid_out[band], font, source - laid_out[band].top, k, row);
                    });
}

}  // namespace vl
