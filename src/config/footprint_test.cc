/*
 * Checks the SRAM sums with worked figures: the fixed costs of each record, how a screen's parts
 * add up, and how controls are charged to the screens they name. Also checks the report's column
 * format, including negative free figures and figures beyond 16 bits, and the capacity messages.
 * at_row builds a clear command on a row, which is enough to cost a row buffer.
 */
#include "config/footprint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

ScreenCommand at_row(uint8_t row) {
  ScreenCommand command;
  // A clear, to show that rows named by clear commands take buffers as writes do.
  command.action = kClear;
  command.row = row;
  return command;
}

Config one_screen(const Screen& screen) {
  Config config;
  config.screens = {screen};
  return config;
}

TEST(Footprint, EmptyConfigurationCosts829) {
  Config config;
  EXPECT_EQ(footprint(config), size_t{829});
  EXPECT_EQ(memory_report(memory_use(config, 0)),
            "SRAM:\t  829 of 16384 bytes used (15555 bytes free)\n"
            "EEPROM:\t    0 of  4096 bytes used ( 4096 bytes free)\n");
}

TEST(Footprint, OneTextAndOneWriteCost966) {
  Config config;
  config.add_string("HELLO");
  Screen screen;
  ScreenCommand write = at_row(4);
  write.action = kWrite;
  config.set_string(write, 0);
  screen.commands.commands = {write};
  config.screens = {screen};
  // 65 for the screen, 10 for a list of one command (1 + 2 + 7), and 52 for its one row.
  EXPECT_EQ(footprint(config.screens[0], 0), size_t{65 + 10 + 52});
  // 829 + 8 for "HELLO" (2 + 5 + NUL) + 2 + 127 for the screen makes 966.
  EXPECT_EQ(footprint(config), size_t{966});
}

TEST(Footprint, ScreenCostsByItsParts) {
  Sample sample = Sample({0});
  Sample sample_with_command = sample;
  sample_with_command.command_lists[1].commands = {at_row(2)};
  struct Case {
    const char* name;
    std::vector<ScreenCommand> own;
    std::vector<Sample> samples;
    size_t bytes;
  };
  // 66 is 65 plus an empty list's header. Two commands cost 18 (2 × (2 + 7)). A shared row pays
  // one 52-byte buffer, so the last case has a single row charge.
  const Case cases[] = {
      {"empty", {}, {}, 66},
      {"two commands on one row", {at_row(3), at_row(3)}, {}, 66 + 18 + 52},
      {"two commands on two rows", {at_row(3), at_row(4)}, {}, 66 + 18 + 104},
      {"a sample of one pin", {}, {sample}, 66 + 2 + 10},
      {"a command in a sample's list", {}, {sample_with_command}, 66 + 2 + 10 + 2 + 52},
      {"a command on a row the screen already uses",
       {at_row(2)},
       {sample_with_command},
       66 + 9 + 2 + 10 + 2 + 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.commands.commands = c.own;
    screen.samples = c.samples;
    Config config = one_screen(screen);
    EXPECT_EQ(footprint(config.screens[0], 0), c.bytes);
    // The configuration adds its 829 base and a 2-byte reference to the screen.
    EXPECT_EQ(footprint(config), 829 + 2 + c.bytes);
  }
}

TEST(Footprint, SampleCountsItsListsSparse) {
  // kSampleBytes, one list reference and that list's 1-byte header.
  EXPECT_EQ(footprint(Sample()), size_t{2 + 2 + 1});
  EXPECT_EQ(footprint(Sample({7})), size_t{2 + 2 + 4 + 1 + 1});
  Sample three = Sample({0, 1, 2});
  three.command_lists[6].commands = {at_row(0), at_row(1)};
  // 2 + 3 pin references + 8 list references (16) + 8 list headers + 2 command references (4)
  // makes 36.
  EXPECT_EQ(footprint(three), size_t{2 + 6 + 16 + 8 + 4});
}

TEST(Footprint, CommandListFullAndSparse) {
  ScreenCommandList list;
  list.commands = {at_row(0), at_row(1), at_row(2)};
  EXPECT_EQ(footprint(list.commands[0]), size_t{7});
  EXPECT_EQ(sparse_footprint(list), size_t{1 + 6});
  EXPECT_EQ(footprint(list), size_t{1 + 27});
}

TEST(Footprint, ControlIsChargedToItselfAndEveryScreenItNames) {
  Config config;
  config.screens.resize(3);
  config.controls = {{5, kManual, {0, 1, 2}}};
  // 5 plus one byte for each of the three screens it names.
  EXPECT_EQ(footprint(config.controls[0]), size_t{8});
  for (const Screen& screen : config.screens) EXPECT_EQ(footprint(screen, 1), size_t{66 + 2});
  EXPECT_EQ(footprint(config), size_t{829 + 2 + 8 + 3 * (2 + 66 + 2)});
  // A control that names a screen twice drives it twice.
  config.controls = {{5, kManual, {1, 1}}};
  // Naming screen 1 twice makes it pay two driver references (4), and the control pays 5 + 2.
  EXPECT_EQ(footprint(config), size_t{829 + 2 + 7 + (2 + 66) + (2 + 66 + 4) + (2 + 66)});
}

TEST(Footprint, ReportShowsOverfullMemoryAsNegativeFree) {
  Config config;
  // One text of n bytes costs n + 3.
  config.add_string(std::string(17000 - 829 - 3, 'X'));
  EXPECT_EQ(memory_report(memory_use(config, 300)),
            "SRAM:\t17000 of 16384 bytes used ( -616 bytes free)\n"
            "EEPROM:\t  300 of  4096 bytes used ( 3796 bytes free)\n");
  EXPECT_EQ(memory_report({829, 5000}),
            "SRAM:\t  829 of 16384 bytes used (15555 bytes free)\n"
            "EEPROM:\t 5000 of  4096 bytes used ( -904 bytes free)\n");
}

// Thirty rows of 52 bytes in each of the screens.
Config full_screens(int count) {
  Config config;
  for (int screen = 0; screen < count; ++screen) {
    Screen& added = config.screens.emplace_back();
    for (uint8_t row = 0; row < kNumRows; ++row) added.commands.commands.push_back(at_row(row));
  }
  return config;
}

// The device's own sums are 16 bits wide; a report cut to them would show a
// configuration far too large as one that fits.
TEST(Footprint, FiguresBeyondSixteenBitsAreReportedWhole) {
  Config config = full_screens(52);
  // Each screen costs 2 + 65 + 1 + 30 × (9 + 52) = 1898, so 52 × 1898 + 829 = 99525.
  EXPECT_EQ(footprint(config), size_t{829 + 52 * (2 + 65 + 1 + 30 * (9 + 52))});
  EXPECT_EQ(memory_report(memory_use(config, 70000)),
            "SRAM:\t99525 of 16384 bytes used (-83141 bytes free)\n"
            "EEPROM:\t70000 of  4096 bytes used (-65904 bytes free)\n");
}

std::vector<std::string> messages(const std::vector<Diagnostic>& problems) {
  std::vector<std::string> texts;
  for (const Diagnostic& problem : problems) texts.push_back(problem.located());
  return texts;
}

TEST(Capacity, EepromAndSramLimits) {
  // Exactly full memories give no problem, and one byte over the EEPROM gives just its message.
  EXPECT_TRUE(capacity_problems({16384, 4096}).empty());
  EXPECT_EQ(messages(capacity_problems({16384, 4097})),
            std::vector<std::string>{"configuration image of 4097 bytes does not fit the device's 4096 bytes of EEPROM"});
  // An image size of 0 leaves only the SRAM message.
  EXPECT_EQ(messages(capacity_problems(memory_use(full_screens(52), 0))),
            std::vector<std::string>{"the configuration needs 99525 bytes of SRAM; the device has 16384"});
}

}  // namespace
}  // namespace vl
