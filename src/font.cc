/*
 * Prints an error line naming font-convert to standard error and returns false.
 */
#include "font.h"

#include <cstdio>

namespace vl {

bool font_convert(const std::string&, const std::string&) {
  std::fprintf(stderr, "error: font-convert: not built yet\n");
  return false;
}

}  // namespace vl
