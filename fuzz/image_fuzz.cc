// Any bytes as a configuration image: the reader either refuses them with one
// message line or reads a model within its limits that writes and reads back
// to the same bytes.
#include "fuzz_check.h"
#include "config/image.h"
#include "config/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  Result<Config> config = read_image({data, size});
  if (!config) {
    fuzz::check_message(config.error());
    return 0;
  }
  fuzz::check_limits(*config);
  std::vector<uint8_t> image = write_image(*config);
  VL_FUZZ_CHECK(image.size() <= size);
  Result<Config> again = read_image(image);
  VL_FUZZ_CHECK(again && write_image(*again) == image);
  print_config(*config);
  return 0;
}
