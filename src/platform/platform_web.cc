// The page's system: the browser, which the core asks for the system it
// runs on where a hint depends on it. Only what the core calls is here.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/hints.h"
#include "base/platform.h"

namespace {

enum class HostSystem : int32_t { kOther = 0, kWindows = 1, kLinux = 2 };

}  // namespace

__attribute__((import_module("host"), import_name("system"))) int32_t host_system();

namespace vl {

// The page draws a transfer's progress as a terminal does.
bool is_terminal(std::FILE*) { return true; }

std::string access_hint() {
  switch (static_cast<HostSystem>(host_system())) {
    case HostSystem::kWindows:
      return std::string("access denied; ") + kBindWinUsb + "; " + kOtherWindowsDrivers;
    case HostSystem::kLinux:
      return std::string("access denied; install the udev rule 60-vistalume.rules that the package installs and "
                         "replug the device; ") +
             kSnapChromium;
    case HostSystem::kOther:
      break;
  }
  return "access denied; another program may hold the device: close it and replug the device";
}

}  // namespace vl
