// Any bytes as configuration text: the parser either refuses them with one
// message line or builds a model within its limits, whose image reads back.
#include <string>

#include "fuzz_check.h"
#include "image.h"
#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  Config config;
  std::string error;
  if (!Config_parse(config, fuzz::as_text({data, size}), error)) {
    VL_FUZZ_CHECK(!error.empty() && error.back() == '\n');
    VL_FUZZ_CHECK(error.find('\n') == error.size() - 1);
    return 0;
  }
  fuzz::check_limits(config);
  std::vector<uint8_t> image = Config_write(config);
  Config read;
  VL_FUZZ_CHECK(Config_read(read, image, error));
  return 0;
}
