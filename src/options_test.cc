/*
 * Tests each option's apply function directly, without parsing a command line. Accepted values are
 * checked for what they record in Options, and refused values for their exact message.
 */
#include "options.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Finds the spec by its long name and runs its apply function, returning the refusal or nullopt.
std::optional<std::string> apply(Options& options, std::string_view name, std::string_view value) {
  std::span<const OptionSpec> table = option_table();
  auto spec = std::ranges::find(table, name, &OptionSpec::long_name);
  EXPECT_NE(spec, table.end()) << name;
  return spec->apply(options, value);
}

TEST(OptionValues, Accepted) {
  Options options;
  // All values go into one Options. Repeated screen and when values accumulate, while scale, wait
  // and device are overwritten, so scale ends at 8 and wait at 3600.
  for (auto [name, value] : {std::pair{"screen", "3"}, {"screen", "0"}, {"screen", "254"}, {"when", "0=01"},
                             {"when", "12=1111111"}, {"when", "1=0"}, {"font", "f.bin"}, {"png", "-"},
                             {"scale", "1"}, {"scale", "8"}, {"wait", "0.25"}, {"wait", "3600"},
                             {"device", "usb:A1"}}) {
    EXPECT_EQ(apply(options, name, value), std::nullopt) << name << " " << value;
  }
  EXPECT_EQ(options.screens, (std::vector<uint8_t>{3, 0, 254}));
  ASSERT_EQ(options.when.size(), 3u);
  EXPECT_EQ(options.when[0].sample, 0);
  // "0=01" gives list 1; the second entry, "12=1111111", gives 127 because all seven bits are set.
  EXPECT_EQ(options.when[0].list, 1);
  EXPECT_EQ(options.when[1].sample, 12);
  EXPECT_EQ(options.when[1].list, 127);
  EXPECT_EQ(options.font, "f.bin");
  EXPECT_EQ(options.png, "-");
  EXPECT_EQ(options.scale, 8);
  EXPECT_EQ(options.wait_seconds, 3600);
  EXPECT_EQ(options.device, "usb:A1");
}

// Each case names an option, a value and the full message expected back, covering bounds,
// malformed text and empty values.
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
  // A fresh Options for each case keeps one refusal's state from affecting the next.
  for (const auto& c : cases) {
    Options options;
    EXPECT_EQ(apply(options, c.name, c.value), c.message);
  }
}

}  // namespace
}  // namespace vl
