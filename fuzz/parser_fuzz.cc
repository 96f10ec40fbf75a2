// Any bytes as configuration text: the parser either refuses them with one
// message line or builds a model within its limits, whose image reads back.
#include "fuzz_check.h"
#include "config/image.h"
#include "config/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  Result<Config> config = parse_config(fuzz::as_text({data, size}));
  if (!config) {
    fuzz::check_message(config.error());
    return 0;
  }
  fuzz::check_limits(*config);
  VL_FUZZ_CHECK(read_image(write_image(*config)));
  return 0;
}
