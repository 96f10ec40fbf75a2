// Opening a session on the command line: the device chosen among those
// libusb lists and those other runs hold off the bus, then locked.
#include <algorithm>
#include <memory>

#include "base/platform.h"
#include "base/report.h"
#include "device/device_lock.h"
#include "device/probe.h"
#include "device/session.h"
#include "device/usb.h"

namespace vl {

namespace {

constexpr const Component* kBoth[] = {&kFirmwareComponent, &kBootloaderComponent};
constexpr const Component* kFirmwareOnly[] = {&kFirmwareComponent};

// The device is missing: each component looked for, and why devices that
// might have been it could not be asked.
Error missing(const DeviceOptions& options, DeviceNeed need, const std::vector<UsbError>& unreadable) {
  for (const UsbError& error : unreadable) {
    print_warning(Warning(error.message));
    if (error.denied()) print_hint(access_hint());
  }
  Error error = need == DeviceNeed::kFirmware ? not_found(options.device, kFirmwareOnly) : not_found(options.device, kBoth);
  if (unreadable.empty()) error.hint = absence_hint();
  return error;
}

// "Waiting for the device at 1-1, in use by another run of vistalume
// (process 123)", a line for each.
std::string waiting_for(const std::vector<HeldPlace>& away) {
  std::string message;
  for (const HeldPlace& held : away) {
    if (!message.empty()) message += "\n";
    message += "Waiting for the device at " + held.place + ", in use by " + held.run();
  }
  return message;
}

// A device that another run has off the bus may be the one meant: the
// choice waits for it to come back, or for that run to let go of it.
Result<Attached> choose(UsbBus& bus, const DeviceOptions& options, DeviceNeed need) {
  Search search = find_device(bus, options.device);
  if (!search.away.empty()) {
    wait_printing_dots(bus, options, waiting_for(search.away), [&] {
      return std::ranges::none_of(search.away, [&bus](const HeldPlace& away) { return still_away(bus, away); });
    });
    search = find_device(bus, options.device);
  }
  if (search.refused) return *search.refused;
  if (!search.away.empty()) return search.away.front().in_use();
  if (!search.device) return missing(options, need, search.unreadable);
  return *search.device;
}

}  // namespace

Result<Session> Session::open(const DeviceOptions& options, DeviceNeed need) {
  auto bus = std::make_unique<LibusbBus>();
  Result<Attached> chosen = choose(*bus, options, need);
  if (!chosen) return chosen.error();
  Result<DeviceLock> lock = DeviceLock::take(chosen->usb.place, options.scaled(kLockPatience));
  if (!lock) return lock.error();
  // Whoever held the lock may have moved the device or taken it away.
  std::optional<Attached> now = device_at(*bus, chosen->usb.place, chosen->mode);
  if (!now) now = device_at(*bus, chosen->usb.place, chosen->mode == DeviceMode::kFirmware ? DeviceMode::kBootloader
                                                                                      : DeviceMode::kFirmware);
  if (!now) return missing(options, need, {});
  now->usb.serial = chosen->usb.serial;
  return Session(options, std::move(bus), std::move(*now), std::make_shared<const DeviceLock>(std::move(*lock)));
}

}  // namespace vl
