// Any bytes as a configuration image: the reader either refuses them with one
// message line, leaving the model untouched, or reads a model within its
// limits that writes and reads back to the same bytes.
#include <string>

#include "fuzz_check.h"
#include "image.h"
#include "printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  Config config;
  config.timeout = 7;  // a mark: a refused image must not touch the model
  std::string error;
  if (!Config_read(config, {data, size}, error)) {
    VL_FUZZ_CHECK(!error.empty() && error.find('\n') == error.size() - 1);
    VL_FUZZ_CHECK(config.timeout == 7 && config.screens.empty() && config.strings.empty());
    return 0;
  }
  fuzz::check_limits(config);
  std::vector<uint8_t> image = Config_write(config);
  VL_FUZZ_CHECK(image.size() <= size);
  Config again;
  VL_FUZZ_CHECK(Config_read(again, image, error));
  VL_FUZZ_CHECK(Config_write(again) == image);
  Config_print(config);
  return 0;
}
