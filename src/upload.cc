#include "upload.h"

#include <cstdio>

namespace vl {

static bool not_built(const char* command) {
  std::fprintf(stderr, "error: %s: not built yet\n", command);
  return false;
}

bool update(const std::string&) { return not_built("update"); }
bool font_update(const std::string&) { return not_built("font-update"); }

}  // namespace vl
