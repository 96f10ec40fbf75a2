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

namespace vl {

namespace {

struct Converted {
  std::vector<uint8_t> bytes;
  size_t image_size = 0;  // bytes of image written, 0 for text
};

bool report(const std::string& error) {
  std::fputs(error.c_str(), stderr);
  return false;
}

// The output is always the other form than the input, whatever the names.
bool convert_bytes(Config& config, std::span<const uint8_t> input, Converted& converted) {
  std::string error;
  if (!read_configuration(input, config, error)) return report(error);
  if (is_image(input)) {
    std::string text = Config_print(config);
    converted.bytes.assign(text.begin(), text.end());
  } else {
    converted.bytes = Config_write(config);
    converted.image_size = converted.bytes.size();
  }
  return true;
}

}  // namespace

bool read_configuration(std::span<const uint8_t> input, Config& config, std::string& error) {
  if (is_image(input)) return Config_read(config, input, error);
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  return Config_parse(config, text, error);
}

// The whole input is in memory before the output is opened, so a failed
// conversion leaves an existing output file alone and the input file may
// also be the output.
bool convert(const std::string& input, const std::string& output) {
  if (input.starts_with('-')) std::fputs("Reading from stdin...\n", stderr);
  std::vector<uint8_t> bytes;
  if (!read_file(input, bytes)) return false;
  if (output.starts_with('-')) std::fputs("Writing to stdout...\n", stderr);

  Config config;
  Converted converted;
  if (!convert_bytes(config, bytes, converted)) return false;
  if (!write_file(output, converted.bytes)) return false;
  std::fputs(footprint(config, converted.image_size).c_str(), stderr);
  return true;
}

}  // namespace vl
