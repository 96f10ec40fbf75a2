#include "preview/preview_reading.h"

#include <utility>

#include "config/load.h"
#include "config/printer.h"

namespace vl {

namespace {

// An image as the text that convert prints for it, so that its findings
// name lines as its text's do.
Result<LoadedConfig> load_for_preview(const std::string& name, std::span<const uint8_t> bytes) {
  Result<LoadedConfig> loaded = load_configuration(name, bytes);
  if (!loaded || !loaded->from_image) return loaded;
  const std::string text = print_config(loaded->config);
  return load_configuration(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

PreviewReading read_for_preview(const std::string& name, std::span<const uint8_t> bytes,
                                const PreviewOptions& options) {
  PreviewReading reading;
  Result<LoadedConfig> loaded = load_for_preview(name, bytes);
  if (!loaded) {
    // Listed one by one, each marking its own line.
    Error first = loaded.error();
    reading.errors.push_back(first);
    reading.errors.back().also.clear();
    reading.errors.insert(reading.errors.end(), first.also.begin(), first.also.end());
    return reading;
  }
  reading.sram_bytes = loaded->memory.sram;
  reading.image_bytes = loaded->memory.eeprom;
  reading.warnings = std::move(loaded->warnings);
  reading.warnings.insert(reading.warnings.end(), loaded->capacity.begin(), loaded->capacity.end());
  Result<std::vector<ScreenView>> views = compose_views(loaded->config, options.screens, options.when);
  if (!views) {
    reading.errors.push_back(views.error());
    return reading;
  }
  reading.views = std::move(*views);
  reading.config = std::move(loaded->config);
  return reading;
}

PageContent page_content(const std::string& name, const PreviewReading& reading) {
  PageContent content;
  content.name = name;
  content.config = reading.config ? &*reading.config : nullptr;
  content.views = reading.views;
  content.warnings = first_of_each_kind(reading.warnings);
  content.errors = reading.errors;
  content.sram_bytes = reading.sram_bytes;
  content.image_bytes = reading.image_bytes;
  return content;
}

}  // namespace vl
