// Any bytes as Intel HEX: read_hex either refuses them with a message or
// gives an image that lies within its 128 KiB.
#include <vector>

#include "fuzz_check.h"
#include "config/intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  std::vector<Warning> warnings;
  Result<HexImage> image = read_hex("fuzz.hex", {data, size}, warnings);
  for (const Warning& warning : warnings) fuzz::check_message(warning);
  if (!image) {
    fuzz::check_message(image.error());
    return 0;
  }
  const size_t bytes = image->bytes.size();
  if (bytes == 0) {
    VL_FUZZ_CHECK(image->address == 0xFFFFFFFF);
  } else {
    VL_FUZZ_CHECK(image->address < kHexImageBytes && image->address + bytes <= kHexImageBytes);
  }
  return 0;
}
