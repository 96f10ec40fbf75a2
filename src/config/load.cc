/*
 * Turns a file's bytes into a LoadedConfig: configuration_kind picks text or image, parse_config
 * or read_image builds the Config, and then the image, memory figures, layout warnings and
 * capacity problems are all derived from that Config. Findings that carry a line get the file's
 * name from name_lines. text_to_edit makes the same kind check, but returns a text's bytes
 * untouched and prints an image back to text.
 */
#include "config/load.h"

#include <string_view>
#include <utility>

#include "base/files.h"

#include "config/image.h"
#include "config/layout.h"
#include "config/parser.h"
#include "config/printer.h"
#include "config/file_kind.h"

namespace vl {

void name_lines(std::string_view name, std::span<Diagnostic> findings) {
  if (name.empty()) return;
  for (Diagnostic& finding : findings) {
    // Findings without a line, such as an image's byte errors, stay unnamed.
    if (finding.line > 0) finding.file = is_dash(name) ? "<stdin>" : std::string(name);
    // The attached findings are named even when their parent has no line.
    name_lines(name, finding.also);
  }
}

Result<LoadedConfig> load_configuration(const std::string& name, std::span<const uint8_t> bytes) {
  Result<FileKind> kind = configuration_kind(name, bytes);
  if (!kind) return kind.error();
  LoadedConfig loaded;
  loaded.from_image = *kind == FileKind::kConfigurationImage;
  std::vector<Warning> read_warnings;
  Result<Config> config =
      loaded.from_image
          ? read_image(bytes)
          : parse_config(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), read_warnings);
  if (!config) {
    Error error = config.error();
    // The error is a copy, so it can be named here as a one-element span.
    name_lines(name, std::span(&error, 1));
    return error;
  }
  loaded.config = std::move(*config);
  // The image is rebuilt from the Config even when an image was read, so both forms yield the same
  // bytes and the same EEPROM figure.
  loaded.image = write_image(loaded.config);
  loaded.memory = memory_use(loaded.config, loaded.image.size());
  loaded.warnings = with_layout(std::move(read_warnings), loaded.config);
  name_lines(name, loaded.warnings);
  // This depends on memory, so it must run after memory_use.
  loaded.capacity = capacity_problems(loaded.memory);
  return loaded;
}

std::vector<Diagnostic> all_findings(const LoadedConfig& loaded) {
  std::vector<Diagnostic> findings = loaded.warnings;
  findings.insert(findings.end(), loaded.capacity.begin(), loaded.capacity.end());
  return findings;
}

Result<std::string> text_to_edit(const std::string& name, std::span<const uint8_t> bytes) {
  Result<FileKind> kind = configuration_kind(name, bytes);
  if (!kind) return kind.error();
  if (*kind != FileKind::kConfigurationImage) return std::string(bytes.begin(), bytes.end());
  Result<Config> config = read_image(bytes);
  if (!config) return config.error();
  return print_config(*config);
}

}  // namespace vl
