// One configuration read for a page or a watched preview: its screens, the
// findings a page lists, its memory figures; or why it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"
#include "preview/preview_options.h"
#include "preview/preview.h"
#include "preview/preview_page.h"

namespace vl {

struct PreviewReading {
  std::optional<Config> config;  // none when refused
  std::vector<ScreenView> views;
  // The layout's findings and what the device cannot hold, by the lines of
  // the text; an image's by the lines of the text that convert prints for
  // it, so that an image and its text read alike.
  std::vector<Warning> warnings;
  std::vector<Error> errors;
  size_t sram_bytes = 0;
  size_t image_bytes = 0;
};

// The screens --screen and --when choose; the findings named as of the
// file name, as the terminal prints them (a page words them by line alone).
PreviewReading read_for_preview(const std::string& name, std::span<const uint8_t> bytes,
                                const PreviewOptions& options);

// What a page shows of it, named name.
PageContent page_content(const std::string& name, const PreviewReading& reading);

}  // namespace vl
