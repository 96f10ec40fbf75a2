/*
 * Tests the option table and the command-line reader. Value functions are called directly through
 * the table, to check what each option stores or refuses and with which message.
 * parse_command_line results are flattened into a short text of the options set and the bracketed
 * words, and compared with the expected text. time_scale_from and Options::scaled are checked
 * against worked factors, and concerns() against whole and partial command names.
 */
#include "cli/options.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vl {
namespace {

// The message of the option's refusal of value, none when it takes it, or
// "no such option".
std::optional<std::string> apply(Options& options, std::string_view name, std::string_view value) {
  std::span<const OptionSpec> table = option_table();
  // The function is looked up by long name and called directly. This skips the reader, so neither
  // decided() nor the given list plays any part.
  auto spec = std::ranges::find(table, name, &OptionSpec::long_name);
  if (spec == table.end()) return "no such option";
  Failure failure = spec->apply(options, value);
  if (!failure) return std::nullopt;
  return failure->message;
}

TEST(OptionValues, Accepted) {
  // One Options serves every accepted case, so repeats add up: three screens and four when
  // choices, while scale and wait end at their last values.
  Options options;
  for (auto [name, value] : {std::pair{"screen", "3"}, {"screen", "0"}, {"screen", "254"}, {"when", "0=01"},
                             {"when", "12=1111111"}, {"when", "1=0"}, {"when", "0=00000101"}, {"font", "f.bin"}, {"png", "-"},
                             {"scale", "1"}, {"scale", "8"}, {"wait", "0.25"}, {"wait", "3600"},
                             {"device", "usb:A1"}}) {
    EXPECT_EQ(apply(options, name, value), std::nullopt) << name << " " << value;
  }
  EXPECT_EQ(options.screens, (std::vector<uint8_t>{3, 0, 254}));
  ASSERT_EQ(options.when.size(), 4u);
  // "0=00000101" is read most significant digit first, giving 5.
  EXPECT_EQ(options.when[3].list, 5);
  EXPECT_EQ(options.when[0].sample, 0);
  EXPECT_EQ(options.when[0].list, 1);
  EXPECT_EQ(options.when[1].sample, 12);
  // "12=1111111" has seven ones, giving 127 for sample 12.
  EXPECT_EQ(options.when[1].list, 127);
  EXPECT_EQ(options.font, "f.bin");
  EXPECT_EQ(options.png, "-");
  EXPECT_EQ(options.scale, 8);
  EXPECT_EQ(options.wait_seconds, 3600);
  EXPECT_EQ(options.device, "usb:A1");
}

TEST(OptionValues, Refused) {
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } cases[] = {
      {"screen", "255", "--screen '255': a screen number is 0 to 254"},
      {"screen", "-1", "--screen '-1': a screen number is 0 to 254"},
      {"screen", "1x", "--screen '1x': a screen number is 0 to 254"},
      {"screen", "", "--screen '': a screen number is 0 to 254"},
      {"when", "0", "--when '0': expected SAMPLE=BITS, such as 0=01"},
      {"when", "0=", "--when '0=': expected SAMPLE=BITS, such as 0=01"},
      {"when", "=1", "--when '=1': expected SAMPLE=BITS, such as 0=01"},
      {"when", "0=2", "--when '0=2': expected SAMPLE=BITS, such as 0=01"},
      {"when", "0=11111111", "--when '0=11111111': expected SAMPLE=BITS, such as 0=01"},
      {"when", "0=010000000", "--when '0=010000000': expected SAMPLE=BITS, such as 0=01"},
      {"when", "255=1", "--when '255=1': expected SAMPLE=BITS, such as 0=01"},
      {"scale", "0", "--scale '0': a scale is 1 to 8"},
      {"scale", "9", "--scale '9': a scale is 1 to 8"},
      {"font", "", "--font: a file name is needed"},
      {"png", "", "--png: a file name is needed"},
      {"wait", "0", "--wait '0': a wait is more than 0 and at most 3600 seconds"},
      {"wait", "3600.5", "--wait '3600.5': a wait is more than 0 and at most 3600 seconds"},
      {"wait", "5s", "--wait '5s': a wait is more than 0 and at most 3600 seconds"},
      {"wait", "nan", "--wait 'nan': a wait is more than 0 and at most 3600 seconds"},
      {"wait", "", "--wait '': a wait is more than 0 and at most 3600 seconds"},
      {"device", "", "--device '': a place on the bus or a serial number is needed"},
      {"device", "usb:", "--device 'usb:': a place on the bus or a serial number is needed"},
  };
  for (const auto& c : cases) {
    // Each refused case starts from fresh options, so an earlier case cannot affect the message.
    Options options;
    EXPECT_EQ(apply(options, c.name, c.value), c.message);
  }
}

// The options and words of a command line, or why it is refused.
std::string read(const std::vector<std::string>& arguments) {
  Result<CommandLine> line = parse_command_line(arguments);
  if (!line) return "error: " + line.error().message;
  const Options& o = line->options;
  std::string text;
  if (o.help) text += "help ";
  if (o.version) text += "version ";
  if (o.strict) text += "strict ";
  if (!o.verify) text += "no-verify ";
  // block_bytes appears only when non-zero, so an unset block size prints nothing.
  if (o.block_bytes != 0) text += "block=" + std::to_string(o.block_bytes) + " ";
  for (uint8_t screen : o.screens) text += "screen=" + std::to_string(screen) + " ";
  if (!o.device.empty()) text += "device=" + o.device + " ";
  if (!o.png.empty()) text += "png=" + o.png + " ";
  // Brackets keep word boundaries and empty lists visible: "-" shows as "[-]" and no words as
  // nothing.
  for (const std::string& word : line->words) text += "[" + word + "]";
  return text;
}

TEST(CommandLineReading, OptionsAndWords) {
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"convert", "a", "b"}, "[convert][a][b]"},
      {{"--strict", "convert", "a", "--screen", "1", "b"}, "strict screen=1 [convert][a][b]"},
      {{"--screen=2", "-dA1B2"}, "screen=2 device=A1B2 "},
      {{"-d", "1-4", "identify"}, "device=1-4 [identify]"},
      {{"--png", "-", "preview", "-"}, "png=- [preview][-]"},
      // Everything after "--" is a word, however it looks.
      {{"--", "-x.conf"}, "[-x.conf]"},
      {{"convert", "--", "-x.conf", "--strict"}, "[convert][-x.conf][--strict]"},
      {{"-"}, "[-]"},
      // The first of help and version decides; nothing after it is refused.
      {{"-hv"}, "help "},
      {{"-v", "-h", "convert", "a", "b"}, "version [convert][a][b]"},
      {{"preview", "--help"}, "help [preview]"},
      {{"--help", "--scale", "9", "--bogus", "boot"}, "help [boot]"},
      // Only whole names: a shortened name would change its meaning as
      // options are added.
      {{"--sc", "3"}, "error: unknown option '--sc'"},
      {{"--s"}, "error: unknown option '--s'"},
      {{"--no-verify"}, "no-verify "},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-vx"}, "version "},
      {{"-xv"}, "error: unknown option '-x'"},
      {{"--verbose", "convert"}, "error: unknown option '--verbose'"},
      {{"--help=all"}, "error: option '--help' takes no value"},
      {{"--screen"}, "error: option '--screen' needs a value"},
      {{"boot", "-d"}, "error: option '-d' needs a value"},
      {{"--scale", "9"}, "error: --scale '9': a scale is 1 to 8"},
      {{"--block-size", "64"}, "block=64 "},
      {{"--block-size=254"}, "block=254 "},
      {{"--block-size", "2"}, "block=2 "},
      // An odd block would leave half a word; 256 would be counted as 0.
      {{"--block-size", "65"}, "error: --block-size '65': a block is an even number of bytes, 2 to 254"},
      {{"--block-size", "256"}, "error: --block-size '256': a block is an even number of bytes, 2 to 254"},
      {{"--block-size", "0"}, "error: --block-size '0': a block is an even number of bytes, 2 to 254"},
  };
  for (const auto& c : cases) {
    std::string line;
    // The arguments joined with spaces label a failing case in the test output.
    for (const std::string& argument : c.arguments) line += argument + ' ';
    EXPECT_EQ(read(c.arguments), c.expected) << line;
  }
}

TEST(TimeScale, OnlyAFactorOfAtMostOneShortensTheWaits) {
  const struct {
    const char* text;
    double factor;
  } cases[] = {
      {nullptr, 1}, {"0.1", 0.1}, {"1", 1},    {"0.5", 0.5}, {"1e-3", 0.001}, {"", 1},  {"0", 1},   {"-0.1", 1},
      {"1.5", 1},   {"10", 1},    {"0.1s", 1}, {" 0.1x", 1}, {"nan", 1},      {"inf", 1}, {"fast", 1},
  };
  // A null pointer stands for an unset variable and is printed as "(unset)".
  for (const auto& c : cases) EXPECT_EQ(time_scale_from(c.text), c.factor) << (c.text ? c.text : "(unset)");
}

// These cases expect Options::scaled to round to the nearest millisecond and never return zero.
// 1006 ms at 0.1 is 100.6, so 101; 4 ms gives 0.4, so 1; and 0 ms also gives 1.
TEST(TimeScale, ScaledWaitsAreRoundedAndNeverZero) {
  using std::chrono::milliseconds;
  const struct {
    double scale;
    milliseconds real;
    milliseconds scaled;
  } cases[] = {
      {1, milliseconds(5000), milliseconds(5000)}, {0.1, milliseconds(5000), milliseconds(500)},
      {0.1, milliseconds(1006), milliseconds(101)}, {0.1, milliseconds(4), milliseconds(1)},
      {0.001, milliseconds(0), milliseconds(1)},
  };
  for (const auto& c : cases) {
    Options options;
    // time_scale is set directly, without going through time_scale_from.
    options.time_scale = c.scale;
    EXPECT_EQ(options.scaled(c.real), c.scaled) << c.scale << " x " << c.real.count() << " ms";
  }
}

TEST(OptionTable, EachOptionConcernsCommandsByName) {
  std::span<const OptionSpec> table = option_table();
  auto device = std::ranges::find(table, "device", &OptionSpec::long_name);
  EXPECT_TRUE(device->concerns("identify"));
  EXPECT_TRUE(device->concerns("reset"));
  EXPECT_FALSE(device->concerns("convert"));
  // "rese" is a prefix of "reset" and must not match, because concerns() compares whole names.
  EXPECT_FALSE(device->concerns("rese"));
  // help has an empty commands list, so it concerns any command, list among them.
  EXPECT_TRUE(std::ranges::find(table, "help", &OptionSpec::long_name)->concerns("list"));
}

}  // namespace
}  // namespace vl
