// The preview as one HTML page that needs no network and no server: every
// screen drawn on a canvas as the PNG draws it, toggles for the pins of
// every sample that redraw the screen as --when composes it, the warnings
// and the memory report. The page draws from data it carries; a watched
// page also reloads that data from a small script beside it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"
#include "config/font.h"
#include "preview/preview.h"

namespace vl {

// What a page shows of one file: its screens, or the errors that refuse it.
struct PageContent {
  std::string name;  // the file as the user named it
  const Config* config = nullptr;  // null when the file is refused
  std::span<const ScreenView> views;
  std::vector<Warning> warnings;  // located as the text's lines
  std::vector<Error> errors;
  size_t sram_bytes = 0;
  size_t image_bytes = 0;
};

struct PageLook {
  const Font* font = nullptr;
  int scale = 2;
};

// The whole page. follow names the script that a watched page reloads, in
// the page's own folder; empty for none.
std::string render_page(const PageContent& content, const PageLook& look, const std::string& follow = "");

// That script: the data of the page, for a page that follows a file.
std::string render_page_script(const PageContent& content, const PageLook& look);

// What the script begins with, so that only a script of the tool's own is
// ever replaced.
inline constexpr std::string_view kPageScriptMark = "/* vistalume preview data */";

}  // namespace vl
