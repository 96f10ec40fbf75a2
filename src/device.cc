#include "device.h"

#include <cstdio>

namespace vl {

static bool not_built(const char* command) {
  std::fprintf(stderr, "error: %s: not built yet\n", command);
  return false;
}

bool identify() { return not_built("identify"); }
bool boot() { return not_built("boot"); }
bool reset() { return not_built("reset"); }
bool configure(const std::string&) { return not_built("configure"); }

}  // namespace vl
