#include "convert.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "config.h"
#include "files.h"
#include "footprint.h"
#include "image.h"
#include "parser.h"
#include "printer.h"
#include "report.h"

namespace vl {

namespace {

struct Converted {
  std::vector<uint8_t> bytes;
  size_t image_size = 0;  // bytes of image written, 0 for text
};

// The output is always the other form than the input, whatever the names.
Converted convert_bytes(const Config& config, std::span<const uint8_t> input) {
  Converted converted;
  if (is_image(input)) {
    std::string text = print_config(config);
    converted.bytes.assign(text.begin(), text.end());
  } else {
    converted.bytes = write_image(config);
    converted.image_size = converted.bytes.size();
  }
  return converted;
}

}  // namespace

Result<Config> read_configuration(std::span<const uint8_t> input) {
  if (is_image(input)) return read_image(input);
  return parse_config(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

// The whole input is in memory before the output is opened, so a failed
// conversion leaves an existing output file alone and the input file may
// also be the output.
bool convert(const std::string& input, const std::string& output) {
  if (input.starts_with('-')) std::fputs("Reading from stdin...\n", stderr);
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) {
    print_error(bytes.error());
    return false;
  }
  if (output.starts_with('-')) std::fputs("Writing to stdout...\n", stderr);

  Result<Config> config = read_configuration(*bytes);
  if (!config) {
    print_error(config.error());
    return false;
  }
  Converted converted = convert_bytes(*config, *bytes);
  if (Failure failure = write_file(output, converted.bytes)) {
    print_error(*failure);
    return false;
  }
  std::fputs(memory_report(*config, converted.image_size).c_str(), stderr);
  return true;
}

}  // namespace vl
