// The preview as one HTML page that needs no network and no server: every
// screen drawn on a canvas as the PNG draws it, toggles for the pins of
// every sample that redraw the screen as --when composes it, the warnings
// and the memory report. The page draws from data it carries; a watched
// page also reloads that data from a small script beside it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"
#include "config/font.h"
#include "preview/preview.h"

namespace vl {

// One configuration read for a page or a preview: its screens, the
// findings a page lists, its memory figures; or why it is refused.
struct PreviewReading {
  std::optional<Config> config;  // none when refused
  std::vector<ScreenView> views;
  // The layout's findings and what the device cannot hold, by the lines of
  // the text; an image's by the lines of the text that convert prints for
  // it, so that an image and its text read alike.
  std::vector<Warning> warnings;
  std::vector<Error> errors;  // each with the errors that come with it
  size_t sram_bytes = 0;
  size_t image_bytes = 0;
};

struct PageLook {
  const Font* font = nullptr;
  int scale = 2;
};

// What another page built on this one brings: its title, its elements
// and style after the preview's own, and a script that runs after the
// preview's, with vistalumePreview defined.
struct PageAddition {
  std::string title;
  std::string body;
  std::string script;
};

// The whole page of a reading of the file the user named name. follow names
// the script that a watched page reloads, in
// the page's own folder, by its file name (the page makes it a URL); empty
// for none.
std::string render_page(const std::string& name, const PreviewReading& reading, const PageLook& look,
                        const std::string& follow = "", const PageAddition& addition = {});

// What the page draws from, as a JSON object: the data of render_page's
// and render_page_script's pages, which the page's vistalumePreview takes.
std::string render_page_data(const std::string& name, const PreviewReading& reading, const PageLook& look);

// Its errors and warnings alone, as many of each kind as the page lists:
// {"errors":[{"line":3,"text":"error: line 3: ..."}],"warnings":[...]},
// line 0 for a finding without one.
std::string render_page_problems(const PreviewReading& reading);

// That script: the data of the page, for a page that follows a file.
std::string render_page_script(const std::string& name, const PreviewReading& reading, const PageLook& look);

// text as a JSON string that is safe inside a script element; a byte that
// is no UTF-8 becomes U+FFFD.
std::string script_string(std::string_view text);

// How a page of the tool's own is known: its head holds this line.
inline constexpr std::string_view kPageGeneratorMark = "<meta name=\"generator\" content=\"vistalume\">";

// What the script begins with, so that only a script of the tool's own is
// ever replaced.
inline constexpr std::string_view kPageScriptMark = "/* vistalume preview data */";

}  // namespace vl
