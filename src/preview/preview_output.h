// Where a preview's picture or page may go, and the picture itself. A
// mistyped name must never turn a configuration, a font or firmware into a
// picture: an output replaces only a file of its own kind, or makes a new
// one.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "config/font.h"
#include "preview/preview_options.h"
#include "preview/preview.h"

namespace vl {

enum class OutputKind { kPng, kHtml, kOwnPage };

// Refuses a regular file that is there and is not a PNG picture (an HTML
// page, a page the tool wrote). Standard output, a device and a pipe are written in place.
Failure check_replaceable(const std::string& name, OutputKind kind);

// The font of --font, or the built-in one.
Result<Font> preview_font(const PreviewOptions& options);

// The picture of --png; why it is not written.
Failure write_picture(const std::vector<ScreenView>& views, const PreviewOptions& options);

// What a run wrote, a line each: "wrote studio.png: 4 screens, 640×1006",
// "wrote studio.html: 4 screens".
std::string picture_written(const std::vector<ScreenView>& views, const PreviewOptions& options);
std::string page_written(const std::string& name, size_t screens);

}  // namespace vl
