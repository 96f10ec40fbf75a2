/*
 * Reads one configuration, text or image, for a preview and gathers what a page needs: the screens
 * composed, the sizes it takes, its warnings and any error. An image is printed as text and parsed
 * again, and a refusal ends the reading with what was gathered so far.
 */
#include "preview_reading.h"

#include <utility>

#include "convert.h"
#include "footprint.h"
#include "image.h"
#include "layout.h"
#include "parser.h"
#include "printer.h"

namespace vl {

namespace {

// An image as the text that convert prints for it.
Result<Config> as_text(const Config& config, std::vector<Warning>& warnings) {
  // The image's own warnings give way to those of parsing the printed text.
  warnings.clear();
  return parse_config(print_config(config), warnings);
}

}  // namespace

PreviewReading read_for_preview(std::span<const uint8_t> bytes, const Options& options) {
  PreviewReading reading;
  std::vector<Warning> read_warnings;
  Result<Config> config = read_configuration(bytes, read_warnings);
  if (config && is_image(bytes)) config = as_text(*config, read_warnings);
  if (!config) {
    reading.errors.push_back(config.error());
    return reading;
  }
  reading.image_bytes = write_image(*config).size();
  reading.sram_bytes = sram_bytes(*config);
  reading.warnings = with_layout(std::move(read_warnings), *config);
  for (Diagnostic& finding : check_capacity(*config, reading.image_bytes)) reading.warnings.push_back(std::move(finding));
  Result<std::vector<ScreenView>> views = compose_views(*config, options.screens, options.when);
  // Sizes and warnings are kept even when no screens can be composed.
  if (!views) {
    reading.errors.push_back(views.error());
    return reading;
  }
  reading.views = std::move(*views);
  reading.config = std::move(*config);
  return reading;
}

PageContent page_content(const std::string& name, const PreviewReading& reading) {
  PageContent content;
  content.name = name;
  // A pointer into reading, which must outlive the content.
  content.config = reading.config ? &*reading.config : nullptr;
  content.views = reading.views;
  content.warnings = reading.warnings;
  content.errors = reading.errors;
  content.sram_bytes = reading.sram_bytes;
  content.image_bytes = reading.image_bytes;
  return content;
}

}  // namespace vl
