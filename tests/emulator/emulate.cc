// Runs a command against emulated devices instead of hardware, then lists
// the requests each device received and what it shows itself as afterwards.
//
//   emulate [--bootloader | --none | --start MODE,...] [--serial TEXT]
//           [--restart-ms MS] [--] COMMAND [ARG...]
//
// One device starts as its firmware unless told otherwise; --start adds one
// device for each mode given (fw, bl or none), at 1-1, 1-2 and so on.
// --serial gives every device that serial number; --restart-ms keeps a
// device off the bus that long after each restart and each move between
// firmware and bootloader.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emulator.h"

namespace {

using vl::emulator::Mode;

int usage() {
  std::fputs(
      "usage: emulate [--bootloader | --none | --start MODE,...] [--serial TEXT] [--restart-ms MS] [--] COMMAND "
      "[ARG...]\n",
      stderr);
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

// "fw,bl,none".
std::optional<std::vector<Mode>> modes_from(const std::string& list) {
  std::vector<Mode> modes;
  std::istringstream words(list);
  for (std::string word; std::getline(words, word, ',');) {
    if (word == "fw") {
      modes.push_back(Mode::kFirmware);
    } else if (word == "bl") {
      modes.push_back(Mode::kBootloader);
    } else if (word == "none") {
      modes.push_back(Mode::kAbsent);
    } else {
      return std::nullopt;
    }
  }
  if (modes.empty()) return std::nullopt;
  return modes;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<Mode> modes = {Mode::kFirmware};
  vl::emulator::Identity identity;
  std::optional<std::chrono::milliseconds> restart;
  int next = 1;
  for (; next < argc && argv[next][0] == '-'; ++next) {
    std::string option = argv[next];
    const bool has_value = next + 1 < argc;
    if (option == "--") {
      ++next;
      break;
    }
    if (option == "--bootloader") {
      modes = {Mode::kBootloader};
    } else if (option == "--none") {
      modes = {Mode::kAbsent};
    } else if (option == "--start" && has_value) {
      std::optional<std::vector<Mode>> listed = modes_from(argv[++next]);
      if (!listed) return usage();
      modes = *listed;
    } else if (option == "--serial" && has_value) {
      identity.serial = argv[++next];
    } else if (option == "--restart-ms" && has_value) {
      restart = std::chrono::milliseconds(std::atol(argv[++next]));
    } else {
      return usage();
    }
  }
  if (next == argc) return usage();

  vl::emulator::Emulator emulator;
  std::list<vl::emulator::Device*> devices;
  for (Mode mode : modes) {
    vl::emulator::Device& device = emulator.add_device(mode, identity);
    if (restart) device.stay_away_until([time = *restart](std::chrono::milliseconds away) { return away >= time; });
    devices.push_back(&device);
  }
  int status = emulator.run_attached(std::vector<std::string>(argv + next, argv + argc));
  for (const vl::emulator::Device* device : devices) {
    const std::string who = devices.size() > 1 ? device->place() + ": " : "";
    for (const vl::emulator::Request& request : device->requests())
      std::fprintf(stderr, "emulate: %s%s\n", who.c_str(), vl::emulator::describe(request).c_str());
    std::fprintf(stderr, "emulate: %sthe device shows %s\n", who.c_str(), name_of(device->mode()));
  }
  return status;
}
