#include "device/session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "base/platform.h"
#include "base/report.h"

namespace vl {

bool wait_printing_dots(UsbBus& bus, const DeviceOptions& options, std::string_view message,
                        const std::function<bool()>& look) {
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
    bus.pause(options.scaled(kLookInterval));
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

namespace {

// The firmware's text ends at its NUL byte, or with the bytes received.
Result<std::string> identification_of(Firmware& firmware) {
  UsbResult<std::vector<uint8_t>> reply = firmware.identify();
  if (!reply) return usb_failure(reply.error());
  if (reply->empty()) return Error("the device sent no identification");
  return std::string(reply->begin(), std::ranges::find(*reply, 0));
}

}  // namespace

Error usb_failure(const UsbError& error) {
  Error reported(error.message);
  if (error.denied()) reported.hint = access_hint();
  return reported;
}

std::string seconds_text(double seconds) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6).ptr;
  return std::string(text, end) + " s";
}

std::chrono::milliseconds Session::usb_timeout() const { return options_->scaled(kUsbTimeout); }

Result<Firmware> Session::firmware() const {
  UsbResult<Firmware> firmware = Firmware::open(*bus_, place(), usb_timeout());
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
  Reenumeration awaited(*bus_, place(), DeviceMode::kBootloader, std::nullopt);
  std::optional<Attached> bootloader = wait_for(awaited, "Entering bootloader");
  if (!bootloader) {
    return Error("the device did not enter its bootloader within " + seconds_text(options_->wait_seconds) + "; " + whereabouts());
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
  UsbResult<Bootloader> bootloader = Bootloader::open(*bus_, place(), usb_timeout());
  if (!bootloader) return usb_failure(bootloader.error());
  // Opens the exchange; a bootloader that does not answer it still works.
  if (UsbFailure failure = bootloader->connect()) print_warning(Warning(failure->message));
  return std::move(*bootloader);
}

Failure Session::reset() {
  if (in_bootloader()) {
    UsbResult<Bootloader> bootloader = Bootloader::open(*bus_, place(), usb_timeout());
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
  Reenumeration awaited(*bus_, place(), DeviceMode::kFirmware, old_address);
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

std::optional<Attached> Session::wait_for(Reenumeration& awaited, std::string_view message) {
  std::optional<Attached> arrived;
  if (!wait_printing_dots(*bus_, *options_, message, [&] { return (arrived = awaited.look()).has_value(); })) {
    return std::nullopt;
  }
  // The bootloader says what it is; the firmware is identified once the
  // command is done with it.
  if (arrived->mode == DeviceMode::kBootloader) print_text(kBootloaderBanner);
  return arrived;
}

std::string Session::whereabouts() const {
  if (device_at(*bus_, place(), DeviceMode::kBootloader)) {
    return "the device stays in its bootloader; 'vistalume reset' starts its firmware";
  }
  if (device_at(*bus_, place(), DeviceMode::kFirmware)) return "the device runs its firmware";
  return "the device is no longer attached at " + place() + "; replug it and run 'vistalume list'";
}

bool Session::restarted(std::chrono::milliseconds grace) const {
  const std::chrono::milliseconds interval = options_->scaled(kLookInterval);
  for (std::chrono::milliseconds waited{0};; waited += interval) {
    std::optional<Attached> now = device_at(*bus_, place(), DeviceMode::kFirmware);
    if (!now || now->usb.address != device_.usb.address) return true;
    if (waited >= grace) return false;
    bus_->pause(interval);
  }
}

std::optional<Attached> Reenumeration::look() {
  std::optional<Attached> present = device_at(*bus_, place_, mode_);
  if (!present) {
    left_ = true;
    return std::nullopt;
  }
  if (!left_ && old_address_ && present->usb.address == *old_address_) return std::nullopt;
  left_ = true;
  return present;
}

}  // namespace vl
