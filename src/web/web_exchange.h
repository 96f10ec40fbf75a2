// The buffers the page and the core share. WebAssembly's exports take
// numbers only, so the page reaches them through the addresses that
// web_entry.cc exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

struct Exchange {
  std::string name = "-";  // as messages name the file
  std::vector<uint8_t> input;
  std::string output;
};

Exchange& exchange();

}  // namespace vl
