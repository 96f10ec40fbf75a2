// The device a command works with, from the moment it is chosen to the end
// of the run: chosen once, locked for the run, and followed by its place on
// the bus while it moves between its firmware and its bootloader. Each step
// prints what it is doing and returns what stopped it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "device/device.h"
#include "device/device_options.h"
#include "device/usb_link.h"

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

// Follows a device that a request has just told to leave, until it shows
// at its place again in the mode awaited. A device in that mode counts
// only once it has been seen gone, or with a new address on the bus: the
// one that was told to leave may not have left yet.
class Reenumeration {
 public:
  Reenumeration(UsbBus& bus, std::string place, DeviceMode mode, std::optional<int> old_address)
      : bus_(&bus), place_(std::move(place)), mode_(mode), old_address_(old_address) {}

  // One look at the bus: the device, when it is back.
  std::optional<Attached> look();
  bool left() const { return left_; }

 private:
  UsbBus* bus_;
  std::string place_;
  DeviceMode mode_;
  std::optional<int> old_address_;
  bool left_ = false;
};

class Session {
 public:
  // The device that --device means, or the only one attached, locked; then
  // looked at afresh, since a run that held the lock may have moved it. A
  // device that another run has off the bus may be the one meant: it is
  // waited for, within --wait, before the choice.
  // On the command line: libusb's bus and the device lock (session_open.cc).
  static Result<Session> open(const DeviceOptions& options, DeviceNeed need);
  // The device as a bus shows it; `claim` keeps other runs off it, where
  // the system has a way to.
  Session(const DeviceOptions& options, std::unique_ptr<UsbBus> bus, Attached device,
          std::shared_ptr<const void> claim = nullptr)
      : options_(&options), bus_(std::move(bus)), device_(std::move(device)), claim_(std::move(claim)) {}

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
  const DeviceOptions& options() const { return *options_; }

  // What is at the device's place right now, for messages that say where
  // it is: "the device stays in its bootloader".
  std::string whereabouts() const;
  // Whether the firmware as the session last saw it has restarted since:
  // it left, or came back with a new address on the bus. Looks again for
  // up to `grace` while it is still there as it was.
  bool restarted(std::chrono::milliseconds grace = {}) const;

 private:

  // Prints message and a dot a second (or each --wait, when shorter) until
  // the device is back, and the bootloader's banner where that came; none
  // after --wait.
  std::optional<Attached> wait_for(Reenumeration& awaited, std::string_view message);

  const DeviceOptions* options_;
  std::unique_ptr<UsbBus> bus_;
  Attached device_;
  std::shared_ptr<const void> claim_;
};

// "5 s", "0.2 s".
std::string seconds_text(double seconds);

// A USB failure as an error, with what to do about it where the user may
// not open the device.
Error usb_failure(const UsbError& error);

// Prints message and a dot a second (or each --wait, when shorter) while it
// looks at the bus, until look() finds what it waits for; false after
// --wait.
bool wait_printing_dots(UsbBus& bus, const DeviceOptions& options, std::string_view message,
                        const std::function<bool()>& look);

}  // namespace vl
