#include "convert_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "convert.h"
#include "files.h"
#include "font.h"
#include "footprint.h"
#include "image.h"
#include "layout.h"
#include "printer.h"
#include "report.h"

namespace vl {

namespace {

bool failed(const Error& error) {
  print_error(error);
  return false;
}

// The output's form follows a suffix the tool knows; for any other name,
// and for a standard stream, it is the other form than the input.
bool writes_text(const std::string& output, bool input_is_image) {
  if (!output.starts_with('-')) {
    if (has_suffix_ignoring_case(output, ".conf") || has_suffix_ignoring_case(output, ".txt")) return true;
    if (has_suffix_ignoring_case(output, ".bin")) return false;
  }
  return input_is_image;
}

// The content of an existing regular file that holds text rather than an
// image; nothing for anything else. A draft with a mistake in it is as
// precious as a finished configuration. A device or a pipe is never read.
std::optional<std::vector<uint8_t>> configuration_text_in(const std::string& name) {
  struct stat status;
  if (name.starts_with('-') || stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (!bytes || bytes->empty() || is_image(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// A hand-written configuration, with its comments and symbols, never goes
// with the file it is in: unless the new content is the same, it is kept as
// NAME~ first.
bool keep_previous(const std::string& output, std::span<const uint8_t> replacement) {
  std::optional<std::vector<uint8_t>> previous = configuration_text_in(output);
  if (!previous || std::ranges::equal(*previous, replacement)) return true;
  const std::string kept = output + "~";
  if (Failure failure = write_file(kept, *previous)) return failed(*failure);
  std::fprintf(stderr, "note: kept the previous %s as %s\n", output.c_str(), kept.c_str());
  return true;
}

}  // namespace

// The whole input is in memory before the output is written, so a failed
// conversion leaves an existing output file alone and the input file may
// also be the output.
bool run_convert(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  const std::string& output = invocation.arguments[1];
  if (input.starts_with('-')) std::fputs("Reading from stdin...\n", stderr);
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) return failed(bytes.error());
  if (output.starts_with('-')) std::fputs("Writing to stdout...\n", stderr);

  std::vector<Warning> read_warnings;
  Result<Config> config = read_configuration(*bytes, read_warnings);
  if (!config) return failed(config.error());
  std::vector<uint8_t> image = write_image(*config);
  bool text = writes_text(output, is_image(*bytes));
  std::vector<uint8_t> converted = image;
  if (text) {
    std::string printed = print_config(*config);
    converted.assign(printed.begin(), printed.end());
  }

  // Under --strict anything found keeps the output as it was.
  bool strict = invocation.options.strict;
  std::vector<Warning> layout = with_layout(std::move(read_warnings), *config);
  std::vector<Diagnostic> capacity = check_capacity(*config, image.size());
  print_findings(layout, strict);
  bool refused = strict && !(layout.empty() && capacity.empty());
  if (!refused) {
    if (!keep_previous(output, converted)) return false;
    if (Failure failure = write_file(output, converted)) return failed(*failure);
  }
  std::fputs(memory_report(*config, text ? 0 : image.size()).c_str(), stderr);
  print_findings(capacity, strict);
  return !refused;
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
