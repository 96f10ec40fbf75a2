/*
 * Tests how the preview composes and draws screens: compose_views turns a configuration, the
 * screens asked for and the when choices into ScreenViews, render_text draws them as a framed
 * terminal grid, and render_png draws them as a picture that decode reads back through libpng. The
 * helpers parse, views and picture record a failure but still return an empty value, so a test
 * goes on to its own checks. row_text cuts one row out of the text frame, and expect_cell checks
 * one cell pixel by pixel against a font's bits.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/builtin_font.h"
#include "config/image.h"
#include "config/parser.h"
#include "test_support.h"

namespace vl {

// Lets gtest print an Rgb in a failed check as red,green,blue; int{} makes each uint8_t print as a
// number rather than as a character.
void PrintTo(const Rgb& c, std::ostream* out) { *out << int{c.red} << "," << int{c.green} << "," << int{c.blue}; }

namespace {

Config parse(std::string_view text) {
  // On a parse error the test records a failure and goes on with an empty Config.
  Result<Config> config = parse_config(text);
  EXPECT_TRUE(config) << config.error().message;
  return config ? *config : Config{};
}

std::vector<ScreenView> views(const Config& config, std::vector<uint8_t> screens = {},
                              std::vector<WhenChoice> choices = {}) {
  Result<std::vector<ScreenView>> views = compose_views(config, screens, choices);
  // Records a failure and returns no views when compose_views refuses.
  EXPECT_TRUE(views) << views.error().message;
  return views ? *views : std::vector<ScreenView>{};
}

// A row as the frame shows it, without the blanks at its end.
std::string row_text(const Config& config, const ScreenView& view, int row) {
  std::string text = render_text(config, std::span(&view, 1));
  // The frame opens with four lines (heading, two rulers, top border), so dropping 4 + row lines
  // leaves the wanted row first.
  for (int k = 0; k < 4 + row; ++k) text.erase(0, text.find('\n') + 1);
  // A row reads " 0 |", then its cells, then "|": skipping 4 bytes and keeping up to the newline
  // less 5 leaves the cells alone; with 52 one-byte cells the newline sits at 57 and 52 bytes are
  // kept.
  text = text.substr(4, text.find('\n') - 5);
  // On an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the whole row is
  // erased, giving the empty string the cases expect.
  return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(Compose, CommandsInTheirOrder) {
  const struct {
    const char* name;
    const char* commands;  // of screen 0, row 0 shown
    std::string expected;
  } cases[] = {
      {"text from its column", R"(write 0 3 "HI")", "   HI"},
      {"cut at column 52", R"(write 0 48 "ABCDEFG")", std::string(48, ' ') + "ABCD"},
      {"from column 52 on nothing", R"(write 0 52 "ABC" write 0 255 "D")", ""},
      {"a write without text", "write 0 2 5", "  \u2591\u2591\u2591\u2591\u2591"},
      {"a write without text, cut", "write 0 50 200", std::string(50, ' ') + "\u2591\u2591"},
      {"a write of length 0", "write 0 2", ""},
      {"a clear over text", R"(write 0 0 "HELLO WORLD" clear 0 2 3)", "HE    WORLD"},
      {"a text of spaces clears", R"(write 0 0 "ABCDE" write 0 1 "   ")", "A   E"},
      {"a clear given a text clears", R"(write 0 0 "XXXXX" clear 0 0 "abc")", "   XX"},
      {"text over the device's cells", R"(write 0 0 6 write 0 2 "AB")",
       "\u2591\u2591AB\u2591\u2591"},
      {"the device's cells over text", R"(write 0 0 "ABCDEF" write 0 1 2)", "A\u2591\u2591DEF"},
      {"samples after the screen's commands, in order",
       R"(write 0 0 "AAAAAA" sample write 0 1 "BB" sample write 0 2 "C")", "ABCAAA"},
  };
  for (const auto& c : cases) {
    // Each case is one screen whose row 0 is compared; a row holds 52 cells, so 7 letters written
    // at 48 keep ABCD, and a write given a number shows that many device cells as ░.
    Config config = parse(std::string("screen ") + c.commands);
    std::vector<ScreenView> shown = views(config, {0});
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(row_text(config, shown[0], 0), c.expected) << c.name;
  }
}

TEST(Compose, BytesWithoutAGlyphAreMarked) {
  Config config = parse("screen write 0 0 \"a\tb\xC3\xA9 \x7F!\x1F\"");
  // Each byte without a glyph gets its own mark: the tab, both bytes of the UTF-8 é and 0x1F each
  // become U+FFFD, while 0x7F draws blank like a space.
  EXPECT_EQ(row_text(config, views(config)[0], 0), "a\uFFFDb\uFFFD\uFFFD  !\uFFFD");
  EXPECT_FALSE(has_glyph(31));
  EXPECT_TRUE(has_glyph(32));
  EXPECT_TRUE(has_glyph(127));  // DEL: blank, as in every converted font
  EXPECT_FALSE(has_glyph(128));
}

TEST(Compose, EachChoiceOfTheWorkedExample) {
  const Config config = parse(worked_example());
  const struct {
    uint8_t list;
    std::string heading;
    std::string row4;
  } cases[] = {
      {0, "screen 1 (manual), sample 0: when 00; pin 16 (notify); timeout 50", ""},
      {1, "screen 1 (manual), sample 0: when 01; pin 16 (notify); timeout 50", "OK"},
      {2, "screen 1 (manual), sample 0: when 10; pin 16 (notify); timeout 50", ""},
      {3, "screen 1 (manual), sample 0: when 11; pin 16 (notify); timeout 50", "FAILED!"},
  };
  for (const auto& c : cases) {
    // List k of sample 0 is named by its two bits in the heading, 0 as 00 to 3 as 11; row 2
    // belongs to the screen and stays, while row 4 changes with the list.
    std::vector<ScreenView> shown = views(config, {1}, {{0, c.list}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(heading(config, shown[0]), c.heading);
    EXPECT_EQ(row_text(config, shown[0], 2), "NO USER CONFIGURATION FOUND");
    EXPECT_EQ(row_text(config, shown[0], 4), c.row4) << c.heading;
  }
}

TEST(Compose, EveryScreenInOrderAndAChoiceWhereItsSampleIs) {
  const Config config = parse(worked_example());
  // With no screens named every screen is shown in order, and the choice for sample 0 lands on
  // screen 1, where that sample is.
  std::vector<ScreenView> shown = views(config, {}, {{0, 3}});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(heading(config, shown[0]), "screen 0 (always); no pin; timeout 50");
  EXPECT_EQ(heading(config, shown[1]), "screen 1 (manual), sample 0: when 11; pin 16 (notify); timeout 50");
  EXPECT_EQ(row_text(config, shown[1], 4), "FAILED!");
  // Named screens come in the order given; the last choice for a sample wins.
  shown = views(config, {1, 0, 1}, {{0, 3}, {0, 1}});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].screen, 1);
  EXPECT_EQ(shown[1].screen, 0);
  // shown[2] is screen 1 again, drawn with list 1, the later of the two choices.
  EXPECT_EQ(row_text(config, shown[2], 4), "OK");
}

TEST(Compose, RefusesWhatIsNotThere) {
  const Config example = parse(worked_example());
  const Config empty;
  const struct {
    const Config& config;
    std::vector<uint8_t> screens;
    std::vector<WhenChoice> choices;
    std::string message;
  } cases[] = {
      {empty, {}, {}, "the configuration has no screens to show"},
      {example, {2}, {}, "no screen 2 to show: the configuration has screens 0 to 1"},
      {example, {0}, {{0, 1}}, "no screen shown has a sample 0"},
      {example, {}, {{1, 0}}, "no screen shown has a sample 1"},
      {example, {}, {{0, 4}}, "sample 0 of screen 1 has no list when 100 (it has 00 to 11)"},
  };
  for (const auto& c : cases) {
    // Each case must be refused with exactly its message: a screen past the last, a sample that no
    // shown screen has, and list 4, written 100, where the lists run from 00 to 11.
    Result<std::vector<ScreenView>> shown = compose_views(c.config, c.screens, c.choices);
    ASSERT_FALSE(shown) << c.message;
    EXPECT_EQ(shown.error().message, c.message);
  }
}

// A configuration read back from its image shows what the text showed, the
// device's cells and the clears given a text (which the image keeps without
// it) included.
TEST(Compose, TextAndItsImageShowTheSame) {
  const Config text = parse(worked_example() +
                            R"(screen notify write 5 40 20 write 6 0 "ABCDEF" clear 6 1 "xy" sample 3
                               when 1 write 29 50 "END")");
  // The text is written as an image and read back, then both are drawn for lists 0 and 1 of sample
  // 0 and the whole frames are compared.
  Result<Config> read = read_image(write_image(text));
  ASSERT_TRUE(read) << read.error().message;
  const Config& image = *read;
  for (uint8_t list : {0, 1}) {
    EXPECT_EQ(render_text(text, views(text, {}, {{0, list}})),
              render_text(image, views(image, {}, {{0, list}})));
  }
}

TEST(Text, FrameWithRulers) {
  const Config config = parse(R"(screen write 29 49 "XYZ")");
  const std::string text = render_text(config, views(config));
  const std::string border = "   +" + std::string(kRowBytes, '-') + "+\n";
  const std::string top = "screen 0 (manual); no pin; timeout 100\n"
                          "              1         2         3         4         5\n"
                          "    0123456789012345678901234567890123456789012345678901\n" +
                          border + " 0 |" + std::string(kRowBytes, ' ') + "|\n";
  EXPECT_EQ(text.substr(0, top.size()), top);
  const std::string bottom = "29 |" + std::string(49, ' ') + "XYZ|\n" + border;
  ASSERT_GE(text.size(), bottom.size());
  EXPECT_EQ(text.substr(text.size() - bottom.size()), bottom);
  // Four lines come before the rows, then one line per row and one for the bottom border.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + kNumRows + 1);
  // No ESC byte means the text carries no terminal escape sequences.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// The picture decoded with libpng, as RGB.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;

  Rgb at(uint32_t x, uint32_t y) const {
    // Pixels are stored row after row at 3 bytes each: at width 416, pixel (1, 2) starts at (2 ×
    // 416 + 1) × 3 = 2499; size_t keeps the product from overflowing, and at() throws for a pixel
    // outside the picture.
    const size_t k = (size_t{y} * width + x) * 3;
    return {rgb.at(k), rgb.at(k + 1), rgb.at(k + 2)};
  }
};

Picture decode(const std::vector<uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  // begin_read reads only the header; format is set to RGB before PNG_IMAGE_SIZE and finish_read,
  // so the buffer is sized and filled at 3 bytes per pixel whatever the file stores.
  image.format = PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means the rows lie back to back.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) << image.message;
  return picture;
}

Picture picture(const Config& config, const Font& font, int scale, std::vector<uint8_t> screens = {}) {
  Result<std::vector<uint8_t>> png = render_png(views(config, screens), font, scale);
  EXPECT_TRUE(png) << png.error().message;
  // A refused picture yields an empty Picture, on which any at() throws and so fails the test.
  return png ? decode(*png) : Picture{};
}

// Every glyph different, and each of its rows too.
Font generated_font() {
  Font font;
  // k × 37 varies every byte and k / 8 shifts each run of eight: byte 1 is 37, and byte 8 is 297
  // mod 256 = 41.
  for (size_t k = 0; k < font.size(); ++k) font[k] = static_cast<uint8_t>(k * 37 + k / 8);
  return font;
}

// Whether the cell at row, col shows the 8 rows of bits in colour, every
// other pixel of it the screen's colour.
void expect_cell(const Picture& picture, uint32_t scale, uint32_t top, uint32_t row, uint32_t col,
                 const uint8_t* bits, Rgb colour) {
  for (uint32_t y = 0; y < 8 * scale; ++y) {
    for (uint32_t x = 0; x < 8 * scale; ++x) {
      // Each font bit covers scale × scale pixels with the top bit leftmost: at scale 3, pixel x =
      // 5 of row y = 4 reads bits[1] & 0x40.
      const bool lit = bits[y / scale] & (0x80 >> (x / scale));
      const uint32_t px = col * 8 * scale + x, py = top + row * 8 * scale + y;
      // An ASSERT in this void helper returns at the first wrong pixel, so a bad cell is reported
      // once.
      ASSERT_EQ(picture.at(px, py), lit ? colour : kScreenColour)
          << "cell " << row << "," << col << " pixel " << x << "," << y;
    }
  }
}

TEST(Picture, CellsShowTheirGlyphs) {
  const Font font = generated_font();
  // 0x01 has no glyph and write 13 0 3 writes device cells, so cells 12,21 and 13,1 must show
  // markers.
  const Config config = parse("screen write 0 0 \" AZ\" write 29 50 \"~\x7F\" write 12 20 \"a\x01\" write 13 0 3");
  for (uint32_t scale : {1u, 3u}) {
    const Picture shown = picture(config, font, static_cast<int>(scale));
    // Cells start below the caption band, which is kCaptionHeight pixels at scale 1 and grows with
    // the scale.
    const uint32_t top = kCaptionHeight * scale;
    // The font starts at the space, so byte c has glyph c - 32.
    auto glyph = [&](char c) { return &font[(static_cast<uint8_t>(c) - 32) * kGlyphBytes]; };
    expect_cell(shown, scale, top, 0, 0, glyph(' '), kGlyphColour);
    expect_cell(shown, scale, top, 0, 1, glyph('A'), kGlyphColour);
    expect_cell(shown, scale, top, 0, 2, glyph('Z'), kGlyphColour);
    expect_cell(shown, scale, top, 29, 50, glyph('~'), kGlyphColour);
    expect_cell(shown, scale, top, 29, 51, glyph('\x7F'), kGlyphColour);
    expect_cell(shown, scale, top, 12, 20, glyph('a'), kGlyphColour);
    const uint8_t none[8] = {};
    // Column 22 lies past the two bytes written at 20 and stays blank.
    expect_cell(shown, scale, top, 12, 22, none, kGlyphColour);
    // The markers: no glyph's colour, and something drawn.
    for (auto [row, col] : {std::pair{12u, 21u}, std::pair{13u, 1u}}) {
      bool marked = false;
      for (uint32_t y = 0; y < 8 * scale; ++y) {
        for (uint32_t x = 0; x < 8 * scale; ++x) {
          const Rgb pixel = shown.at(col * 8 * scale + x, top + row * 8 * scale + y);
          EXPECT_FALSE(pixel == kGlyphColour);
          marked = marked || !(pixel == kScreenColour);
        }
      }
      EXPECT_TRUE(marked) << row << "," << col;
    }
  }
}

TEST(Picture, ScreensOneBelowTheOther) {
  const Font font = generated_font();
  const Config config = parse(R"(screen write 0 0 "A" screen write 29 51 "B")");
  const struct {
    int scale;
    std::vector<uint8_t> screens;
    uint32_t width, height;
  } cases[] = {
      {1, {0}, 416, 250},
      {3, {0}, 1248, 750},
      {2, {}, 832, 500 + 4 + 500},
      {1, {1, 0, 1}, 416, 3 * 250 + 2 * 2},
  };
  for (const auto& c : cases) {
    // Width is 52 cells of 8 pixels, 416 at scale 1; each screen is 250 high, 30 rows of 8 plus a
    // 10-pixel caption, with a 2-pixel gap between screens, all times the scale: three screens at
    // scale 1 are 3 × 250 + 2 × 2 = 754.
    const Picture shown = picture(config, font, c.scale, c.screens);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
  }
  const Picture both = picture(config, font, 2);
  const uint32_t second = 500 + 4;
  // At scale 2 the first screen ends at row 500, and the 4 gap rows before the second are
  // kGapColour.
  for (uint32_t y = 500; y < second; ++y) EXPECT_EQ(both.at(0, y), kGapColour);
  // Cells start 20 rows below a screen's top, which is its caption's height at scale 2.
  expect_cell(both, 2, 20, 0, 0, &font[('A' - 32) * kGlyphBytes], kGlyphColour);
  expect_cell(both, 2, second + 20, 29, 51, &font[('B' - 32) * kGlyphBytes], kGlyphColour);
}

// Each screen's caption in the built-in font, whatever font draws the
// screen: its number, its mode, each sample's pins and their states.
TEST(Picture, CaptionsNameScreenModeAndPins) {
  const Config config = parse("screen always sample 3 4 when 10 write 0 0 \"X\" sample 5\nscreen manual");
  // Views come in the order named; the choice gives sample 0 list 2, shown as 10.
  const std::vector<ScreenView> shown = views(config, {1, 0}, {{0, 2}});
  EXPECT_EQ(shown[0].caption, "screen 1 (manual)");
  EXPECT_EQ(shown[1].caption, "screen 0 (always): pins 3,4 = 10; pin 5 = 0");

  const Picture drawn = picture(config, generated_font(), 1, {0});
  // Drawn without a choice, the sample shows list 0, so its pins read 00.
  const std::string_view text = "screen 0 (always): pins 3,4 = 00; pin 5 = 0";
  for (uint32_t y = 0; y < kCaptionHeight; ++y) {
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
      const size_t k = x / 8;
      // Band row 0 is blank, rows 1 to 8 take font rows y - 1, rows past 8 and columns past the
      // text are blank, and character k covers x from 8k to 8k + 7.
      const uint8_t bits = y == 0 || y > 8 || k >= text.size() ? 0 : builtin_font()[(text[k] - 32) * kGlyphBytes + y - 1];
      // Lit bits are kCaptionColour and all others kGapColour, so the band shares the gap's
      // colour.
      ASSERT_EQ(drawn.at(x, y), bits & (0x80 >> x % 8) ? kCaptionColour : kGapColour) << x << "," << y;
    }
  }
}

// A caption wider than the screen goes on below, broken at a space; the
// band grows by a line of glyphs for each line more.
TEST(Picture, LongCaptionsWrap) {
  const struct {
    std::string caption;
    std::vector<std::string> lines;
  } cases[] = {
      {"screen 0 (always)", {"screen 0 (always)"}},
      {"screen 0 (always): pins 0,1,2 = 000; pins 3,4 = 00; pin 5 = 0; pin 6 = 1",
       {"screen 0 (always): pins 0,1,2 = 000; pins 3,4 = 00;", "pin 5 = 0; pin 6 = 1"}},
      {std::string(kRowBytes, 'x') + "yz", {std::string(kRowBytes, 'x'), "yz"}},  // no space: cut
  };
  // Words are kept while they fit in kRowBytes characters: the first line of the second case is 51
  // characters, so " pin" would pass 52; a run without a space is cut at 52.
  for (const auto& c : cases) EXPECT_EQ(caption_lines(c.caption), c.lines) << c.caption;

  std::string text = "screen always";
  for (int pin = 0; pin < 5; ++pin) text += " sample " + std::to_string(pin);
  const Config config = parse(text);
  const std::vector<ScreenView> shown = views(config, {0}, {});
  ASSERT_EQ(caption_lines(shown[0].caption).size(), 2u) << shown[0].caption;
  const Picture drawn = picture(config, generated_font(), 1, {0});
  // The second caption line adds kGlyphBytes rows to the band; picture_size at scale 3 is exactly
  // three times the height at scale 1.
  EXPECT_EQ(drawn.height, kCaptionHeight + kGlyphBytes + kScreenHeight);
  EXPECT_EQ(picture_size(shown, 3).height, 3 * drawn.height);
}

// A picture that libpng would refuse is refused first, naming the limit.
TEST(Picture, TallerThanAPngCanBe) {
  const Config config = parse("screen");
  const std::vector<ScreenView> many(497, views(config)[0]);
  // At scale 8 each screen is 250 × 8 = 2000 rows and each of the 496 gaps is 16, so 497 × 2000 +
  // 496 × 16 = 1001936.
  Result<std::vector<uint8_t>> png = render_png(many, builtin_font(), 8);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().message,
            "a picture of 497 screens at scale 8 would be 1001936 pixels high; a PNG file holds at most 1000000: "
            "show fewer screens (--screen) or choose a smaller --scale");
}

TEST(Text, AsciiMarkersWhereTheTerminalLacksUtf8) {
  const Config config = parse("screen write 0 0 3 write 0 3 \"A\x01\"");
  const std::string text = render_text(config, views(config), Markers::kAscii);
  // Markers::kAscii draws the three device cells as # and the glyphless 0x01 as ?, so no byte of
  // 0x80 or more appears.
  EXPECT_NE(text.find("|###A?"), std::string::npos) << text;
  EXPECT_EQ(std::ranges::count_if(text, [](char c) { return static_cast<uint8_t>(c) >= 0x80; }), 0);
}

}  // namespace
}  // namespace vl
