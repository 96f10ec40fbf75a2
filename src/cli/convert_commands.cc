#include "cli/convert_commands.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "config/font.h"
#include "config/image.h"
#include "config/load.h"
#include "config/printer.h"
#include "base/report.h"
#include "config/file_kind.h"

namespace vl {

namespace {

// Whether an existing regular file holds text rather than an image, and
// other than `replacement`. A draft with a mistake in it is as precious as a
// finished configuration. A stream, a device or a pipe is never read, and a
// file of any size is looked at no further than one byte past the
// replacement.
bool holds_other_text(const std::string& name, std::span<const uint8_t> replacement) {
  std::optional<std::vector<uint8_t>> start =
      regular_file_start(name, std::max(replacement.size() + 1, kImageMagic.size()));
  return start && !start->empty() && !is_image(*start) && !std::ranges::equal(*start, replacement);
}

// The configuration as text or as its image.
std::vector<uint8_t> converted(const LoadedConfig& loaded, bool text) {
  if (!text) return loaded.image;
  std::string printed = print_config(loaded.config);
  return {printed.begin(), printed.end()};
}

}  // namespace

bool writes_text(const std::string& output, bool input_is_image) {
  if (!is_dash(output)) {
    if (has_suffix_ignoring_case(output, ".conf") || has_suffix_ignoring_case(output, ".txt")) return true;
    if (has_suffix_ignoring_case(output, ".bin")) return false;
  }
  return input_is_image;
}

Failure keep_previous(const std::string& output, std::span<const uint8_t> replacement) {
  if (!holds_other_text(output, replacement)) return {};
  const std::string kept = output + "~";
  if (Failure failure = copy_file(output, kept)) return failure;
  print_note("kept the previous " + output + " as " + kept);
  return {};
}

// The whole input is in memory before the output is written, so a failed
// conversion leaves an existing output file alone and the input file may
// also be the output.
Failure run_convert(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  const std::string& output = invocation.arguments[1];
  if (is_dash(input)) print_text("Reading from stdin...\n");
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) return bytes.error();
  if (is_dash(output)) print_text("Writing to stdout...\n");

  Result<LoadedConfig> loaded = load_configuration(input, *bytes);
  if (!loaded) return loaded.error();
  std::vector<uint8_t> content = converted(*loaded, writes_text(output, loaded->from_image));

  // Under --strict anything found keeps the output as it was.
  if (invocation.options.strict && !(loaded->warnings.empty() && loaded->capacity.empty())) {
    print_text(memory_report(loaded->memory));
    return refusal(all_findings(*loaded));
  }
  print_warnings(loaded->warnings);
  if (Failure failure = keep_previous(output, content)) return failure;
  if (Failure failure = write_file(output, content)) return failure;
  print_text(memory_report(loaded->memory));
  print_warnings(loaded->capacity);
  return {};
}

// Read as it stands, the load address would shift every glyph by two rows.
Failure run_font_convert(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  Result<std::vector<uint8_t>> file = read_file(input);
  if (!file) return file.error();
  if (Failure refused = not_a_charset(input, *file)) return refused;
  std::span<const uint8_t> charset = *file;
  if (invocation.options.load_address && has_load_address(charset)) {
    print_note(input + " holds " + std::to_string(charset.size()) + " bytes: a load address of " +
               std::to_string(kLoadAddressBytes) + " bytes, skipped, and a character set of " +
               std::to_string(charset.size() - kLoadAddressBytes) + " (--no-load-address reads it whole)");
    charset = charset.subspan(kLoadAddressBytes);
  }
  Result<Font> font = font_from_charset(charset);
  if (!font) return font.error();
  return write_file(invocation.arguments[1], *font);
}

}  // namespace vl
