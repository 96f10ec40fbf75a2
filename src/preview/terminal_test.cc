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

}  // namespace
}  // namespace vl
