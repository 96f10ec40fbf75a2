// Runs a command against an emulated device instead of hardware, then lists
// the requests the device received and what it shows itself as afterwards.
//
//   emulate [--bootloader | --none] [--serial TEXT] [--] COMMAND [ARG...]
//
// The device starts as its firmware unless told otherwise.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulator.h"

namespace {

using vl::emulator::Mode;

int usage() {
  std::fputs("usage: emulate [--bootloader | --none] [--serial TEXT] [--] COMMAND [ARG...]\n", stderr);
  return 2;
}

const char* name_of(Mode mode) {
  switch (mode) {
    case Mode::kFirmware: return "its firmware";
    case Mode::kBootloader: return "its bootloader";
    case Mode::kAbsent: return "nothing";
  }
  return "?";
}

}  // namespace

int main(int argc, char* argv[]) {
  Mode mode = Mode::kFirmware;
  vl::emulator::Identity identity;
  int next = 1;
  for (; next < argc && argv[next][0] == '-'; ++next) {
    std::string option = argv[next];
    if (option == "--") {
      ++next;
      break;
    }
    if (option == "--bootloader") {
      mode = Mode::kBootloader;
    } else if (option == "--none") {
      mode = Mode::kAbsent;
    } else if (option == "--serial" && next + 1 < argc) {
      identity.serial = argv[++next];
    } else {
      return usage();
    }
  }
  if (next == argc) return usage();

  vl::emulator::Emulator emulator;
  vl::emulator::Device& device = emulator.add_device(mode, identity);
  int status = emulator.run_attached(std::vector<std::string>(argv + next, argv + argc));
  for (const vl::emulator::Request& request : device.requests())
    std::fprintf(stderr, "emulate: %s\n", vl::emulator::describe(request).c_str());
  std::fprintf(stderr, "emulate: the device shows %s\n", name_of(device.mode()));
  return status;
}
