#include "base/platform.h"
#include "build_info.h"

namespace vl {

// A device that lsusb lists is hidden from the tool by its permissions alone:
// the udev rule gives them to the user logged in at the seat, not over ssh.
std::string absence_hint() {
  return std::string("is it plugged in, and does 'lsusb' list 1D50:6100 or 16C0:05DC? If it does, the udev rule ") +
         kUdevRule +
         " lets you open it (the package installs it; from source, 'sudo cmake --install BUILD-DIR'; then replug "
         "the device), and only while you are logged in at the computer itself";
}

}  // namespace vl
