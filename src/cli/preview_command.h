// The command that shows a configuration's screens before they are on the
// device: what it reads, checks, writes and reports; composing and drawing
// the screens live in the core.
#pragma once

#include "base/diagnostic.h"
#include "cli/invocation.h"

namespace vl {

// The screens of one or more configurations, text or image ("-": standard
// input), as text frames on standard output, under each file's name when
// there are several, or, with --png, as one PNG picture of them all. A file
// that is refused fails the run; the text shows the others all the same.
Failure run_preview(const Invocation& invocation);

}  // namespace vl
