// Any bytes as Intel HEX: read_hex either refuses them with a message or
// gives an image that lies within its 128 KiB, which write_hex writes as
// text that reads back as the same image.
#include <string>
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
  const std::string text = write_hex(image->bytes, image->address);
  std::vector<Warning> again;
  Result<HexImage> back =
      read_hex("fuzz.hex", {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, again);
  VL_FUZZ_CHECK(back && again.empty());
  VL_FUZZ_CHECK(back->bytes == image->bytes && back->address == image->address);
  return 0;
}
