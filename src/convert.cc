/*
 * Reads a configuration from a file's bytes: an image is decoded directly, anything else is parsed
 * as text, and the one-argument form drops the warnings.
 */
#include "convert.h"

#include <cstdint>
#include <string_view>

#include "image.h"
#include "parser.h"

namespace vl {

Result<Config> read_configuration(std::span<const uint8_t> input, std::vector<Warning>& warnings) {
  if (is_image(input)) return read_image(input);
  return parse_config(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), warnings);
}

Result<Config> read_configuration(std::span<const uint8_t> input) {
  std::vector<Warning> warnings;
  return read_configuration(input, warnings);
}

}  // namespace vl
