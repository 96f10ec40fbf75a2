// One step from the bytes of a file to a configuration and all that is known
// about it before it is written, sent or shown.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"
#include "config/footprint.h"

namespace vl {

struct LoadedConfig {
  Config config;
  bool from_image = false;
  std::vector<uint8_t> image;  // the configuration as the device keeps it
  MemoryUse memory;
  // The reader's warnings (numbers the 8-bit cut changed) and the layout's,
  // in the order of the text's lines.
  std::vector<Warning> warnings;
  // What the device has no room for.
  std::vector<Diagnostic> capacity;
};

// The warnings, then what the device has no room for: what --strict refuses.
std::vector<Diagnostic> all_findings(const LoadedConfig& loaded);

// Names the findings that have a line (and those that come with them) as of
// the file name: "-" is standard input, "<stdin>". An empty name leaves them
// named by their line alone.
void name_lines(std::string_view name, std::span<Diagnostic> findings);

// A configuration as text or as its image; a file of another kind, named
// name ("-" for standard input), is refused with the command that takes it.
// The findings of a text are named by name_lines.
Result<LoadedConfig> load_configuration(const std::string& name, std::span<const uint8_t> bytes);

// The text a configuration is edited as: a text as it stands, mistakes and
// all; an image as convert prints it. Any other kind is refused.
Result<std::string> text_to_edit(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace vl
