// Any bytes as Intel HEX: read_hex either refuses them with a message or
// gives an image that lies within its 128 KiB and is erased after its end.
#include <algorithm>
#include <vector>

#include "fuzz_check.h"
#include "intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  std::vector<Warning> warnings;
  Result<HexImage> image = read_hex("fuzz.hex", {data, size}, warnings);
  for (const Warning& warning : warnings) fuzz::check_message(warning);
  if (!image) {
    fuzz::check_message(image.error());
    return 0;
  }
  VL_FUZZ_CHECK(image->bytes.size() == kHexImageBytes);
  VL_FUZZ_CHECK(image->size >= 0);
  const auto end = static_cast<size_t>(image->size);
  if (end == 0) {
    VL_FUZZ_CHECK(image->address == 0xFFFFFFFF || image->address < kHexImageBytes);
  } else {
    VL_FUZZ_CHECK(image->address < kHexImageBytes && image->address + end <= kHexImageBytes);
  }
  VL_FUZZ_CHECK(std::all_of(image->bytes.begin() + static_cast<ptrdiff_t>(end), image->bytes.end(),
                            [](uint8_t byte) { return byte == 0xFF; }));
  return 0;
}
