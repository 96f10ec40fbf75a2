/*
 * Builds every benchmark input from fixed rules, so each call with the same arguments gives the
 * same bytes. configuration_text lays out one block per screen from numbered texts.
 * largest_fitting_configuration grows that text one screen at a time until its image no longer
 * fits kEepromBytes. noise is a seeded generator that also feeds intel_hex, and count_newlines is
 * the plain pass the hot paths are timed against.
 */
#include "inputs.h"

#include <algorithm>
#include <cstdio>

#include "config/chip.h"
#include "config/config.h"
#include "config/footprint.h"
#include "config/image.h"
#include "config/intelhex.h"
#include "config/parser.h"

namespace vl::bench {

namespace {

constexpr int kSamplePins = 3;
constexpr int kStates = 1 << kSamplePins;
// With three pins there are 8 states, so each screen takes 9 texts: screen 2 uses texts 18 to 26.
constexpr int kTextsPerScreen = 1 + kStates;
constexpr int kTextWidth = 24;
const char* const kModes[] = {"manual", "notify", "always"};

// A text as wide as a status line, different for every index below the pool's size.
std::string text(int index) {
  char buffer[kTextWidth + 1];
  // A three-digit index makes the line exactly kTextWidth characters, so it fills the buffer with
  // its terminator.
  std::snprintf(buffer, sizeof buffer, "TEXT %03d: ALL SYSTEMS GO", index % kMaxEntries);
  return buffer;
}

}  // namespace

std::string configuration_text(int screens) {
  std::string out =
      "# Generated for the benchmarks.\n"
      "TITLE = 0\n"
      "STATUS = 14\n"
      "FOOTER = 29\n"
      "timeout 150\n";
  // One control steps through every screen, another jumps to the first.
  out += "control 23 manual";
  for (int s = 0; s < screens; ++s) {
    out += ' ';
    out += std::to_string(s);
  }
  out += "\ncontrol 22 notify 0\n";
  char line[128];
  for (int s = 0; s < screens; ++s) {
    int first_text = s * kTextsPerScreen;
    std::snprintf(line, sizeof line, "screen %s\n    write TITLE 4 \"%s\"\n    clear FOOTER 0 52\n    sample",
                  kModes[s % 3], text(first_text).c_str());
    out += line;
    for (int p = 0; p < kSamplePins; ++p) {
      out += ' ';
      // Pins spread by 7 modulo 21: screen 0 samples 0 7 14, screen 1 samples 1 8 15.
      out += std::to_string((s + p * 7) % 21);
    }
    out += "\n";
    for (int state = 0; state < kStates; ++state) {
      // The state's bits go most significant first, so state 5 gives "101" and writes at column
      // 15.
      char when[4] = {char('0' + (state >> 2 & 1)), char('0' + (state >> 1 & 1)), char('0' + (state & 1)), 0};
      std::snprintf(line, sizeof line, "        when %s write STATUS %d \"%s\"  # state %s\n", when, state * 3,
                    text(first_text + 1 + state).c_str(), when);
      out += line;
    }
  }
  return out;
}

std::string largest_fitting_configuration() {
  std::string fitting;
  for (int screens = 1; screens <= kMaxEntries; ++screens) {
    std::string candidate = configuration_text(screens);
    Result<Config> config = parse_config(candidate);
    // Stops at the first count that fails to parse or overflows; if one screen already fails, the
    // result is empty.
    if (!config || write_image(*config).size() > kEepromBytes) break;
    fitting = std::move(candidate);
  }
  return fitting;
}

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte of each step is kept, since a linear congruential generator's low bits repeat
    // with short periods.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::string intel_hex(size_t size) { return write_hex(noise(size, 0x1D50), 0); }

size_t count_newlines(const void* bytes, size_t size) {
  const auto* begin = static_cast<const char*>(bytes);
  return static_cast<size_t>(std::count(begin, begin + size, '\n'));
}

}  // namespace vl::bench
