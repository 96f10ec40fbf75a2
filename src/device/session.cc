#include "device/session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <thread>

#include "base/platform.h"
#include "base/report.h"

namespace vl {

namespace {

constexpr const Component* kBoth[] = {&kFirmwareComponent, &kBootloaderComponent};
constexpr const Component* kFirmwareOnly[] = {&kFirmwareComponent};

// A USB failure as an error, with what to do about it where the user may
// not open the device.
Error usb_failure(const UsbError& error) {
  Error reported(error.message);
  if (error.denied()) reported.hint = access_hint();
  return reported;
}

// The device is missing: each component looked for, and why devices that
// might have been it could not be asked.
Error missing(const DeviceOptions& options, DeviceNeed need, const std::vector<UsbError>& unreadable) {
  for (const UsbError& error : unreadable) {
    print_warning(Warning(error.message));
    if (error.denied()) print_hint(access_hint());
  }
  Error error = need == DeviceNeed::kFirmware ? absent(options.device, kFirmwareOnly) : absent(options.device, kBoth);
  if (unreadable.empty()) error.hint = absence_hint();
  return error;
}

// Prints message and a dot a second (or each --wait, when shorter) while it
// looks at the bus, until look() finds what it waits for; false after
// --wait.
bool wait_printing_dots(const DeviceOptions& options, std::string_view message, const std::function<bool()>& look) {
  using Seconds = std::chrono::duration<double>;
  const Seconds patience =
      options.scaled(std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(options.wait_seconds)));
  const Seconds pause = std::min<Seconds>(options.scaled(std::chrono::seconds(1)), patience);
  // As many dots as whole pauses fit the patience, and one more on giving up.
  const int last_dot = std::max(1, static_cast<int>(std::floor(patience / pause + 1e-9)));
  print_text(message);
  const auto start = std::chrono::steady_clock::now();
  int dots = 0;
  auto dot_until = [&dots](int count) {
    for (; dots < count; ++dots) print_text(".");
  };
  for (;;) {
    std::this_thread::sleep_for(options.scaled(kLookInterval));
    const double pauses = (std::chrono::steady_clock::now() - start) / pause;
    if (look()) {
      // A dot for the pause in which it came.
      dot_until(std::min(last_dot, static_cast<int>(std::floor(pauses)) + 1));
      print_text("\n");
      return true;
    }
    if (pauses >= last_dot) {
      dot_until(last_dot + 1);
      print_text("\n");
      return false;
    }
    dot_until(static_cast<int>(std::floor(pauses)));
  }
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
Result<Attached> choose(const DeviceOptions& options, DeviceNeed need) {
  Search search = find_device(options.device);
  if (!search.away.empty()) {
    wait_printing_dots(options, waiting_for(search.away),
                       [&search] { return std::ranges::none_of(search.away, still_away); });
    search = find_device(options.device);
  }
  if (search.refused) return *search.refused;
  if (!search.away.empty()) return search.away.front().in_use();
  if (!search.device) return missing(options, need, search.unreadable);
  return *search.device;
}

// The firmware's text ends at its NUL byte, or with the bytes received.
Result<std::string> identification_of(Firmware& firmware) {
  UsbResult<std::vector<uint8_t>> reply = firmware.identify();
  if (!reply) return usb_failure(reply.error());
  if (reply->empty()) return Error("the device sent no identification");
  return std::string(reply->begin(), std::ranges::find(*reply, 0));
}

}  // namespace

std::string seconds_text(double seconds) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6).ptr;
  return std::string(text, end) + " s";
}

Result<Session> Session::open(const DeviceOptions& options, DeviceNeed need) {
  Result<Attached> chosen = choose(options, need);
  if (!chosen) return chosen.error();
  Result<DeviceLock> lock = DeviceLock::take(chosen->usb.place, options.scaled(kLockPatience));
  if (!lock) return lock.error();
  // Whoever held the lock may have moved the device or taken it away.
  std::optional<Attached> now = device_at(chosen->usb.place, chosen->mode);
  if (!now) now = device_at(chosen->usb.place, chosen->mode == DeviceMode::kFirmware ? DeviceMode::kBootloader
                                                                                      : DeviceMode::kFirmware);
  if (!now) return missing(options, need, {});
  now->usb.serial = chosen->usb.serial;
  return Session(options, std::move(*now), std::move(*lock));
}

std::chrono::milliseconds Session::usb_timeout() const { return options_->scaled(kUsbTimeout); }

Result<Firmware> Session::firmware() const {
  UsbResult<Firmware> firmware = Firmware::open(place(), usb_timeout());
  if (!firmware) return usb_failure(firmware.error());
  return std::move(*firmware);
}

Result<std::string> Session::identification() const {
  Result<Firmware> firmware = this->firmware();
  if (!firmware) return firmware.error();
  return identification_of(*firmware);
}

Failure Session::boot() {
  Result<Firmware> firmware = this->firmware();
  if (!firmware) return firmware.error();
  // The firmware may leave before its answer gets through: gone is no
  // failure, and the bootloader is waited for whatever the attempts gave.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    UsbFailure failure = firmware->enter_bootloader();
    if (!failure || failure->gone()) break;
    if (failure->timed_out()) {
      print_warning(Warning("the device did not answer the request to enter its bootloader within " +
                            seconds_text(usb_timeout().count() / 1000.0) + " (attempt " + std::to_string(attempt) +
                            " of " + std::to_string(kAttempts) + ")"));
    }
  }
  Return awaited(place(), DeviceMode::kBootloader, std::nullopt);
  std::optional<Attached> bootloader = wait_for(awaited, "Entering bootloader");
  if (!bootloader) {
    return Error("the device did not enter its bootloader within " + seconds_text(options_->wait_seconds) + "; " +
                 whereabouts(place()));
  }
  device_.mode = DeviceMode::kBootloader;
  return {};
}

Result<Bootloader> Session::bootloader(std::string_view doing) {
  if (!in_bootloader()) {
    if (Failure failure = boot()) return *failure;
  } else {
    // No identification has told which device this is.
    print_text("Device already in bootloader mode\n" + std::string(doing) + " the bootloader at " + place() + "\n");
  }
  UsbResult<Bootloader> bootloader = Bootloader::open(place(), usb_timeout());
  if (!bootloader) return usb_failure(bootloader.error());
  // Opens the exchange; a bootloader that does not answer it still works.
  if (UsbFailure failure = bootloader->connect()) print_warning(Warning(failure->message));
  return std::move(*bootloader);
}

Failure Session::reset() {
  if (in_bootloader()) {
    UsbResult<Bootloader> bootloader = Bootloader::open(place(), usb_timeout());
    if (!bootloader) return usb_failure(bootloader.error());
    // The bootloader may leave before it answers: not a failure.
    (void)bootloader->connect();
    return start_application(*bootloader);
  }
  Result<Firmware> firmware = this->firmware();
  if (!firmware) return firmware.error();
  // A firmware that restarts before it answers has done as asked: the
  // request's failure counts only when it did not restart.
  UsbFailure request = firmware->restart();
  Failure failure = firmware_returns(device_.usb.address);
  if (failure && request) print_warning(Warning(request->message));
  return failure;
}

Failure Session::start_application(Bootloader& bootloader, std::string_view done) {
  // The bootloader may leave before it answers: the wait tells.
  (void)bootloader.start_application();
  return firmware_returns(std::nullopt, done);
}

Failure Session::firmware_returns(std::optional<int> old_address, std::string_view done) {
  Return awaited(place(), DeviceMode::kFirmware, old_address);
  std::optional<Attached> back = wait_for(awaited, "Resetting device");
  if (!back) {
    const bool stayed = old_address && !awaited.left();
    Error error(std::string(stayed ? "the device did not restart within " : "the device did not come back within ") +
                seconds_text(options_->wait_seconds) + std::string(done));
    error.hint = "'vistalume list' shows where it is; replug it if it is not listed";
    return error;
  }
  device_ = std::move(*back);
  return {};
}

std::optional<Attached> Session::wait_for(Return& awaited, std::string_view message) {
  std::optional<Attached> arrived;
  if (!wait_printing_dots(*options_, message, [&] { return (arrived = awaited.look()).has_value(); })) {
    return std::nullopt;
  }
  // The bootloader says what it is; the firmware is identified once the
  // command is done with it.
  if (arrived->mode == DeviceMode::kBootloader) print_text(kBootloaderBanner);
  return arrived;
}

}  // namespace vl
