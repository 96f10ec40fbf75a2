/*
 * Tests the diagnostic helpers. first_of_each_kind must group messages that differ only in numbers
 * and quoted words, cap each kind and count the rest. double_quoted must escape text so the
 * language reads it back.
 */
#include "base/diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// Reduces warnings to their located text, so a summary line, which has no line, shows bare.
std::vector<std::string> located(const std::vector<Warning>& warnings) {
  std::vector<std::string> texts;
  for (const Warning& warning : warnings) texts.push_back(warning.located());
  return texts;
}

TEST(FirstOfEachKind, KeepsTheFirstOfEachKindAndCountsTheRest) {
  const std::vector<Warning> warnings = {
      Warning("write of 40 cells at column 10 runs to column 49; a row ends at column 39", 1),
      Warning("'300' is cut to 8 bits and becomes 44", 2),
      Warning("write of 41 cells at column 0 runs to column 40; a row ends at column 39", 3),
      Warning("'0x1FF' is cut to 8 bits and becomes 255", 4),
      Warning("write of 50 cells at column 3 runs to column 52; a row ends at column 39", 5),
      Warning("\"\xC3\xA9\" (U+00E9) at column 2 has no glyph in the device's font (32 to 127)", 6),
      Warning("'999' is cut to 8 bits and becomes 231", 7),
  };
  EXPECT_EQ(located(first_of_each_kind(warnings, 2)),
            (std::vector<std::string>{
                "line 1: write of 40 cells at column 10 runs to column 49; a row ends at column 39",
                "line 2: '300' is cut to 8 bits and becomes 44",
                "line 3: write of 41 cells at column 0 runs to column 40; a row ends at column 39",
                "and 1 more like it",
                "line 4: '0x1FF' is cut to 8 bits and becomes 255",
                "and 1 more like it",
                "line 6: \"\xC3\xA9\" (U+00E9) at column 2 has no glyph in the device's font (32 to 127)",
            }));
  // As many as shown: nothing left to count.
  EXPECT_EQ(first_of_each_kind(warnings, 3).size(), warnings.size());
}

TEST(FirstOfEachKind, AHundredOfEachByDefault) {
  std::vector<Warning> warnings;
  // The 326 warnings differ only in their quoted number, so they are all one kind.
  for (int k = 0; k < 326; ++k) warnings.emplace_back("'" + std::to_string(k) + "': unknown keyword", k + 1);
  const std::vector<Warning> first = first_of_each_kind(warnings);
  // 100 warnings are shown, plus one summary line counting the other 226.
  ASSERT_EQ(first.size(), kMostWarningsOfAKind + 1);
  EXPECT_EQ(first[kMostWarningsOfAKind - 1].line, 100);
  EXPECT_EQ(first.back().message, "and 226 more like it");
}

TEST(DoubleQuoted, ReadsBackAsTheWord) {
  EXPECT_EQ(double_quoted("abc"), "\"abc\"");
  EXPECT_EQ(double_quoted("a\"bc\""), "\"a\\\"bc\\\"\"");
  EXPECT_EQ(double_quoted("a\\b"), "\"a\\\\b\"");
  // ESC comes out as \x1B, so the bracket sequence cannot act on a terminal.
  EXPECT_EQ(double_quoted("\x1B[2J"), "\"\\x1B[2J\"");
}

}  // namespace
}  // namespace vl
