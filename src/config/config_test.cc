/*
 * Checks the configuration's defaults, that the string pool keeps duplicate texts at new indices,
 * that set_string takes the pooled text's length, and that a sample gets one command list per pin
 * state.
 */
#include "config/config.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Config, NewConfigurationIsEmptyWithDefaultTimeout) {
  Config config;
  EXPECT_EQ(config.timeout, 100);
  EXPECT_TRUE(config.strings.empty());
  EXPECT_TRUE(config.controls.empty());
  EXPECT_TRUE(config.screens.empty());
}

TEST(Config, StringPoolKeepsDuplicates) {
  Config config;
  EXPECT_EQ(config.add_string("HI"), 0);
  EXPECT_EQ(config.add_string("HO"), 1);
  EXPECT_EQ(config.add_string("HI"), 2);
  EXPECT_EQ(config.strings, (std::vector<std::string>{"HI", "HO", "HI"}));
}

TEST(Config, SetStringTakesTheTextsLength) {
  Config config;
  config.add_string("");
  config.add_string("HELLO");
  ScreenCommand command;
  // The stale length set beforehand shows that set_string overwrites it.
  command.len = 99;
  config.set_string(command, 1);
  EXPECT_EQ(command.string, 1);
  EXPECT_EQ(command.len, 5);
  config.set_string(command, 0);
  EXPECT_EQ(command.len, 0);
}

TEST(Config, SampleHasOneCommandListPerPinState) {
  // No pins leave a single state, so there is one list; seven pins, the most a sample may have,
  // give 128.
  EXPECT_EQ(Sample().command_lists.size(), 1u);
  EXPECT_EQ(Sample({3}).command_lists.size(), 2u);
  Sample three({1, 8, 23});
  EXPECT_EQ(three.command_lists.size(), 8u);
  EXPECT_EQ(three.pins, (std::vector<uint8_t>{1, 8, 23}));
  EXPECT_EQ(Sample({0, 1, 2, 3, 4, 5, 6}).command_lists.size(), 128u);
}

}  // namespace
}  // namespace vl
