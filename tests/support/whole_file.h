// A whole file as the tests compare it. Without GoogleTest, so that the
// benchmarks' runs of the tool can share it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vl::test {

// A whole file, or "" when it cannot be read.
inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vl::test
