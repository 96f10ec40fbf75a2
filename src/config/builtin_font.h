// A font of the tool's own for the codes 32 to 127, so that a preview needs
// no font file: a plain design of one-pixel strokes, seven rows high with
// the eighth left blank, as in C64 fonts, so that rows of text stay apart.
#pragma once

#include "config/font.h"

namespace vl {

const Font& builtin_font();

}  // namespace vl
