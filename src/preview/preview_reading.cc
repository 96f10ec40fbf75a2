#include "preview/preview_reading.h"

#include <utility>

#include "config/load.h"
#include "config/printer.h"

namespace vl {

namespace {

// An image as the text that convert prints for it, so that its findings
// name lines as its text's do, and its page is its text's. The lines are of
// no file the user has: they go unnamed.
Result<LoadedConfig> load_for_preview(const std::string& name, std::span<const uint8_t> bytes) {
  Result<LoadedConfig> loaded = load_configuration(name, bytes);
  if (!loaded || !loaded->from_image) return loaded;
  const std::string text = print_config(loaded->config);
  return load_configuration("", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

PreviewReading read_for_preview(const std::string& name, std::span<const uint8_t> bytes,
                                const PreviewOptions& options) {
  PreviewReading reading;
  Result<LoadedConfig> loaded = load_for_preview(name, bytes);
  if (!loaded) {
    reading.errors.push_back(loaded.error());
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

}  // namespace vl
