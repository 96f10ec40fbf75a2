/*
 * Table-driven checks of utf8_character against well-formed sequences of each length and the
 * malformed kinds it must refuse, and of fnv1a against fixed expected hashes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vl {
namespace {

TEST(Utf8Character, TakesWellFormedSequencesOnly) {
  struct Case {
    std::string_view text;
    char32_t code;
    size_t size;  // 0: none
  };
  const Case kCases[] = {
      {"A rest", U'A', 1},
      {"\xC3\xA9t\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"", 0, 0},
      {"\x80", 0, 0},                // a continuation byte first
      {"\xC3", 0, 0},                // cut short
      {"\xE2\x82", 0, 0},            // cut short
      {"\xC3(", 0, 0},               // no continuation
      {"\xC0\xAF", 0, 0},            // overlong, two bytes
      {"\xE0\x80\xAF", 0, 0},        // overlong, three bytes
      {"\xF0\x80\x80\xAF", 0, 0},    // overlong, four bytes
      {"\xED\xA0\x80", 0, 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},    // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
  };
  for (const Case& c : kCases) {
    const std::optional<Utf8Character> character = utf8_character(c.text);
    // A size of 0 marks a case that must yield nothing; its code is not looked at.
    if (c.size == 0) {
      EXPECT_FALSE(character) << testing::PrintToString(c.text);
      continue;
    }
    // ASSERT rather than EXPECT because the lines below dereference the result; the printed text
    // names the failing case.
    ASSERT_TRUE(character) << testing::PrintToString(c.text);
    EXPECT_EQ(character->code, c.code) << testing::PrintToString(c.text);
    EXPECT_EQ(character->size, c.size) << testing::PrintToString(c.text);
  }
}

TEST(Fnv1a, GivesThePublishedValues) {
  // Empty input leaves the starting value of the hash untouched.
  EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325u);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(fnv1a("foobar"), 0x85944171f73967e8u);
}

}  // namespace
}  // namespace vl
