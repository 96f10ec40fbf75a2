// The command that shows a configuration's screens before they are on the
// device: what it reads, checks, writes and reports; composing and drawing
// the screens live in the core.
#pragma once

#include <vector>

#include "invocation.h"
#include "diagnostic.h"
#include "font.h"
#include "preview.h"

namespace vl {

// The screens of one or more configurations, text or image ("-": standard
// input), as text frames on standard output, under each file's name when
// there are several, or, with --png, as one PNG picture of them all. A file
// that is refused fails the run; the text shows the others all the same.
Failure run_preview(const Invocation& invocation);

// The font of --font, or the built-in one.
Result<Font> preview_font(const Options& options);

// The picture of --png; why it is not written.
Failure write_picture(const std::vector<ScreenView>& views, const Options& options);

}  // namespace vl
