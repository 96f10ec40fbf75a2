#include "preview/terminal.h"

#include "base/report.h"

#include <algorithm>
#include <array>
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
  print_output(std::string(text) + "\f\n");
  std::fflush(stdout);
}

namespace {

// The length of a sequence that begins with ESC, so that none of its bytes
// is taken for a key (F1 sends ESC O P): ESC [ up to its final byte, ESC O
// and one byte, or ESC alone.
size_t escape_length(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes[1] == 'O') return 3;
  if (bytes.size() < 2 || bytes[1] != '[') return 1;
  size_t end = 2;
  while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
  return std::min(end + 1, bytes.size());
}

}  // namespace

std::vector<WatchKey> watch_keys(std::string_view bytes) {
  // The arrows and the page keys as terminals send them, in either cursor
  // mode: ESC [ C or ESC O C, ESC [ 6 ~.
  struct Sequence {
    std::string_view bytes;
    WatchKey key;
  };
  constexpr std::array kSequences = {
      Sequence{"\x1b[C", WatchKey::kNext},     Sequence{"\x1bOC", WatchKey::kNext},
      Sequence{"\x1b[B", WatchKey::kNext},     Sequence{"\x1bOB", WatchKey::kNext},
      Sequence{"\x1b[6~", WatchKey::kNext},    Sequence{"\x1b[D", WatchKey::kPrevious},
      Sequence{"\x1bOD", WatchKey::kPrevious}, Sequence{"\x1b[A", WatchKey::kPrevious},
      Sequence{"\x1bOA", WatchKey::kPrevious}, Sequence{"\x1b[5~", WatchKey::kPrevious},
  };
  std::vector<WatchKey> keys;
  while (!bytes.empty()) {
    const auto* sequence =
        std::ranges::find_if(kSequences, [&](const Sequence& known) { return bytes.starts_with(known.bytes); });
    if (sequence != kSequences.end()) {
      keys.push_back(sequence->key);
      bytes.remove_prefix(sequence->bytes.size());
      continue;
    }
    if (bytes.front() == '\x1b') {
      bytes.remove_prefix(escape_length(bytes));
      continue;
    }
    switch (bytes.front()) {
      case 'n': case 'N': keys.push_back(WatchKey::kNext); break;
      case 'p': case 'P': keys.push_back(WatchKey::kPrevious); break;
      case 'q': case 'Q': case '\x03': keys.push_back(WatchKey::kQuit); break;
      default: break;
    }
    bytes.remove_prefix(1);
  }
  return keys;
}

}  // namespace vl
