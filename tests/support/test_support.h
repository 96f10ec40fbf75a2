// Helpers that several unit tests share; whole_file.h is the tests' reading
// of a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "whole_file.h"

namespace vl {

// A path as the tool takes file names: in UTF-8, on Windows too, where a
// path's own string would be in the system's code page.
inline std::string utf8(const std::filesystem::path& path) {
  std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

// A text's bytes, as the tool reads a file that holds it.
inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Creates a new empty directory below GoogleTest's temporary directory.
inline std::filesystem::path make_scratch_dir(std::string_view prefix) {
  std::random_device random;
  for (;;) {
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / (std::string(prefix) + "." + std::to_string(random()));
    // Fails without harm when the name is taken.
    if (std::filesystem::create_directory(dir)) return dir;
  }
}

// The worked example of the language guide, as the project ships it: a
// symbol, a control that names a later screen, both screen modes, a sample
// with its conditions out of order.
inline std::string worked_example() {
  std::string text = test::read_whole(VL_EXAMPLES_DIR "/ready.conf");
  EXPECT_FALSE(text.empty()) << "cannot read " VL_EXAMPLES_DIR "/ready.conf";
  return text;
}

}  // namespace vl
