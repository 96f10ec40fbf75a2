// A font of the tool's own for the codes 32 to 127, so that a preview needs
// no font file: a plain design of one-pixel strokes, capitals seven rows
// high, descenders in the eighth row.
#pragma once

#include "font.h"

namespace vl {

const Font& builtin_font();

}  // namespace vl
