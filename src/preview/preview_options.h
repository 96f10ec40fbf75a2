// How a run shows the screens: the part of the command line that the
// preview reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/preview.h"

namespace vl {

struct PreviewOptions {
  // The screens to show, in the order given (all when empty), the command
  // list a sample runs, the font and file of the picture (none when empty)
  // and its scale.
  std::vector<uint8_t> screens;
  std::vector<WhenChoice> when;
  std::string font;
  std::string png;
  int scale = 2;
  // The file of an interactive page (none when empty), and whether to draw
  // again whenever the file is saved.
  std::string html;
  bool watch = false;
};

}  // namespace vl
