#include "preview/terminal.h"

#include "base/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace vl {

bool utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (!value || !*value) continue;
    std::string name(value);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;  // the C locale
}

void ScreenInPlace::show(std::string_view text) {
  // Home, then clear: the new text never shows below the old one.
  const std::string shown = terminal_ ? "\x1b[H\x1b[2J" + std::string(text) : std::string(text) + "\f\n";
  print_output(shown);
  std::fflush(stdout);
}

}  // namespace vl
