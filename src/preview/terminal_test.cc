#include "preview/terminal.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Terminal, Utf8Locale) {
  const struct {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "de_DE.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, "UTF-8", "C", true},  // macOS names the encoding alone
      {"C", nullptr, "de_DE.UTF-8", false},
      {"", "POSIX", "de_DE.UTF-8", false},
      {"", "", "fr_FR.ISO-8859-1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Terminal, WatchKeys) {
  using enum WatchKey;
  const struct {
    std::string_view bytes;
    std::vector<WatchKey> keys;
  } cases[] = {
      {"n", {kNext}},
      {"p", {kPrevious}},
      {"q", {kQuit}},
      {"\x03", {kQuit}},  // Ctrl-C, which raw input passes as a key
      {"\x1b[C\x1b[B\x1bOC\x1b[6~", {kNext, kNext, kNext, kNext}},
      {"\x1b[D\x1b[A\x1bOD\x1b[5~", {kPrevious, kPrevious, kPrevious, kPrevious}},
      {"nnpq", {kNext, kNext, kPrevious, kQuit}},
      // Other keys, other sequences and a sequence cut short pass over.
      {"x\x1b[H\x1b[", {}},
      {"\x1b[1;5C\x1bOP\x1bOQn", {kNext}},  // Ctrl-Right, F1 and F2 hold no keys of the watch
  };
  for (const auto& c : cases) EXPECT_EQ(watch_keys(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

}  // namespace
}  // namespace vl
