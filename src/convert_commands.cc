#include "convert_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config.h"
#include "convert.h"
#include "files.h"
#include "font.h"
#include "footprint.h"
#include "image.h"
#include "printer.h"
#include "report.h"

namespace vl {

namespace {

bool failed(const Error& error) {
  print_error(error);
  return false;
}

}  // namespace

// The whole input is in memory before the output is written, so a failed
// conversion leaves an existing output file alone and the input file may
// also be the output. The output is the other form than the input.
bool run_convert(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  const std::string& output = invocation.arguments[1];
  if (input.starts_with('-')) std::fputs("Reading from stdin...\n", stderr);
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) return failed(bytes.error());
  if (output.starts_with('-')) std::fputs("Writing to stdout...\n", stderr);

  Result<Config> config = read_configuration(*bytes);
  if (!config) return failed(config.error());
  std::vector<uint8_t> converted;
  size_t image_size = 0;  // of the image written, 0 for text
  if (is_image(*bytes)) {
    std::string text = print_config(*config);
    converted.assign(text.begin(), text.end());
  } else {
    converted = write_image(*config);
    image_size = converted.size();
  }
  if (Failure failure = write_file(output, converted)) return failed(*failure);
  std::fputs(memory_report(*config, image_size).c_str(), stderr);
  return true;
}

bool run_font_convert(const Invocation& invocation) {
  Result<std::vector<uint8_t>> charset = read_file(invocation.arguments[0]);
  if (!charset) return failed(charset.error());
  Result<Font> font = font_from_charset(*charset);
  if (!font) return failed(font.error());
  if (Failure failure = write_file(invocation.arguments[1], *font)) return failed(*failure);
  return true;
}

}  // namespace vl
