#include "base/platform.h"

namespace vl {

// macOS opens any USB device without a driver of its own: nothing hides it.
std::string absence_hint() { return ""; }

}  // namespace vl
