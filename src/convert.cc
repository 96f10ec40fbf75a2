#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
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
  if (is_image(input)) {
    if (!Config_read(config, input, error)) return report(error);
    std::string text = Config_print(config);
    converted.bytes.assign(text.begin(), text.end());
    return true;
  }
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (!Config_parse(config, text, error)) return report(error);
  converted.bytes = Config_write(config);
  converted.image_size = converted.bytes.size();
  return true;
}

}  // namespace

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
  // An image too large for the report's field is shown at the field's limit,
  // which is still far beyond the EEPROM.
  auto image_size = static_cast<uint16_t>(std::min<size_t>(converted.image_size, std::numeric_limits<uint16_t>::max()));
  std::fputs(footprint(config, image_size).c_str(), stderr);
  return true;
}

}  // namespace vl
