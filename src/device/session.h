// The device a command works with, from the moment it is chosen to the end
// of the run: chosen once, locked for the run, and followed by its place on
// the bus while it moves between its firmware and its bootloader. Each step
// prints what it is doing and returns what stopped it.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "device/device.h"
#include "device/device_lock.h"
#include "base/diagnostic.h"
#include "device/device_options.h"
#include "device/probe.h"

namespace vl {

// How often the bus is looked at while a device restarts: a listing, which
// does not talk to the device, so that one still arriving is left alone.
inline constexpr std::chrono::milliseconds kLookInterval{50};
// How long a second run waits for the first to let go of the device.
inline constexpr std::chrono::seconds kLockPatience{5};
// What the bootloader is, as the tool shows it on arriving there.
inline constexpr std::string_view kBootloaderBanner =
    "USBaspLoader (C)2008 by OBJECTIVE DEVELOPMENT Software GmbH\n";
// Requests that may go unanswered are sent this many times.
inline constexpr int kAttempts = 5;

class Session {
 public:
  // The device that --device means, or the only one attached, locked; then
  // looked at afresh, since a run that held the lock may have moved it. A
  // device that another run has off the bus may be the one meant: it is
  // waited for, within --wait, before the choice.
  static Result<Session> open(const DeviceOptions& options, DeviceNeed need);

  const Attached& device() const { return device_; }
  const std::string& place() const { return device_.usb.place; }
  bool in_bootloader() const { return device_.mode == DeviceMode::kBootloader; }

  // The firmware, where it runs.
  Result<Firmware> firmware() const;
  // The firmware's identification text, up to its NUL byte.
  Result<std::string> identification() const;
  // Sends the firmware into its bootloader and waits for it there.
  Failure boot();
  // The bootloader with its exchange opened, entered from the firmware
  // where that runs; `doing` names what follows at a bootloader found
  // running ("Writing to").
  Result<Bootloader> bootloader(std::string_view doing);
  // Restarts the firmware, or leaves the bootloader, and waits for the
  // firmware.
  Failure reset();
  // Leaves the bootloader for the application and waits for it; `done`
  // says what stays done if it does not come back ("; the font was
  // written").
  Failure start_application(Bootloader& bootloader, std::string_view done = "");
  // Waits for the firmware after a request that restarts it, which the
  // firmware at old_address received.
  Failure firmware_returns(std::optional<int> old_address, std::string_view done = "");

  // Times as the run has them: tests shorten them all.
  std::chrono::milliseconds usb_timeout() const;

 private:
  Session(const DeviceOptions& options, Attached device, DeviceLock lock)
      : options_(&options), device_(std::move(device)), lock_(std::move(lock)) {}

  // Prints message and a dot a second (or each --wait, when shorter) until
  // the device is back, and the bootloader's banner where that came; none
  // after --wait.
  std::optional<Attached> wait_for(Return& awaited, std::string_view message);

  const DeviceOptions* options_;
  Attached device_;
  DeviceLock lock_;
};

// "5 s", "0.2 s".
std::string seconds_text(double seconds);

}  // namespace vl
