#include "device/store.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/report.h"
#include "device/readback.h"

namespace vl {

namespace {

// Why the firmware did not take the configuration, after "failed!".
Error not_stored(const UsbError& error, std::chrono::milliseconds waited) {
  if (error.timed_out()) {
    return Error("the device did not answer any of " + std::to_string(kAttempts) + " attempts within " +
                 seconds_text(waited.count() / 1000.0 / kAttempts) + " (" + seconds_text(waited.count() / 1000.0) +
                 " in all)");
  }
  if (error.refused()) return Error("the device refused the configuration (" + error.message + ")");
  Error failed(error.message);
  if (error.gone()) failed.message = "the device left before it took the configuration";
  return failed;
}

// How long a device that failed a transfer may take to be seen leaving.
constexpr std::chrono::milliseconds kRestartGrace{1000};

// How the image went to the firmware.
struct Sending {
  UsbFailure failure;
  // The firmware restarted without answering: it may well have stored it.
  bool restarted_unanswered = false;
};

// Up to five attempts, one right after the other, on one open handle; one
// that times out is told at once, since the user waited for it. An image
// that a restart may have stored is not sent again.
Sending send_configuration(Session& session, Firmware& firmware, std::span<const uint8_t> image,
                           const std::string& label) {
  Sending sending;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    sending.failure = firmware.store_configuration(image);
    if (!sending.failure) break;
    // A transfer that failed at once may fail as the firmware restarts,
    // before the host has seen it leave: the bus is given a moment.
    const std::chrono::milliseconds grace =
        sending.failure->timed_out() ? std::chrono::milliseconds{0} : session.options().scaled(kRestartGrace);
    sending.restarted_unanswered = !sending.failure->refused() && session.restarted(grace);
    if (sending.restarted_unanswered) break;
    if (sending.failure->timed_out() && attempt < kAttempts) {
      print_text("no answer within " + seconds_text(session.usb_timeout().count() / 1000.0) + " (attempt " +
                 std::to_string(attempt) + " of " + std::to_string(kAttempts) + ")\n" + label);
    }
  }
  return sending;
}

// After a restart without an answer: reads the stored configuration back
// through the bootloader to tell whether the image was stored.
Failure confirm_stored(Session& session, std::span<const uint8_t> image) {
  print_text("no answer\n");
  const Error unknown("the device restarted without answering; whether the configuration was stored is unknown");
  if (Failure failure = session.firmware_returns(std::nullopt)) return unknown;
  Result<Bootloader> bootloader = session.bootloader("Reading from");
  if (!bootloader) {
    Error error = bootloader.error();
    error.also.push_back(unknown);
    return error;
  }
  Result<std::optional<StoredImage>> held = read_configuration(*bootloader);
  Failure back = session.start_application(*bootloader);
  if (!held) {
    Error error = held.error();
    error.also.push_back(unknown);
    return error;
  }
  // Bytes against bytes: the image read into the model and written again
  // may differ from what was sent and stored.
  if (!*held || !std::ranges::equal((*held)->bytes, image))
    return Error("the device restarted without storing the configuration");
  print_note("the device restarted before it answered; reading it back shows that the configuration was stored");
  return back ? back : identified(session);
}

// One trip through the bootloader, which ends with the firmware back.
Failure keep_configuration(Session& session, Backups& backups) {
  const std::optional<std::string>& serial = session.device().usb.serial;
  if (serial && backups.has_backup(*serial, kHeldWords[static_cast<int>(Held::kConfig)])) return {};
  const bool found_in_bootloader = session.in_bootloader();
  print_note("keeping what the device holds before the first store: reading it through the bootloader");
  Result<Bootloader> bootloader = session.bootloader("Reading from");
  if (!bootloader) return bootloader.error();
  Failure kept = back_up_stored_configuration(backups, *bootloader, session.device());
  // What could not be kept stops the run, with the device where it was.
  if (kept && found_in_bootloader) return kept;
  Failure back = session.start_application(*bootloader);
  return kept ? kept : back;
}

}  // namespace

Failure report_for_storing(const LoadedConfig& loaded, bool strict) {
  if (!strict) print_warnings(loaded.warnings);
  print_text(memory_report(loaded.memory));
  return refusal(strict ? all_findings(loaded) : loaded.capacity);
}

std::string storing_label(size_t image_bytes) {
  return "Flashing configuration: " + std::to_string(image_bytes) + " bytes...";
}

Failure store_configuration(Session& session, Backups* backups, std::span<const uint8_t> image) {
  if (backups) {
    if (Failure failure = keep_configuration(session, *backups)) return failure;
  }
  if (session.in_bootloader()) {
    if (Failure failure = session.reset()) {
      failure->also.emplace_back("the configuration was not sent; " + session.whereabouts());
      return failure;
    }
  }
  const std::string label = storing_label(image.size());
  print_text(label);
  Result<Firmware> firmware = session.firmware();
  if (!firmware) {
    print_text("failed!\n");
    return firmware.error();
  }
  Sending sending = send_configuration(session, *firmware, image, label);
  if (sending.restarted_unanswered) return confirm_stored(session, image);
  if (sending.failure) {
    print_text("failed!\n");
    return not_stored(*sending.failure, session.usb_timeout() * kAttempts);
  }
  print_text("ok\n");
  if (Failure failure = session.firmware_returns(session.device().usb.address, "; the configuration was stored")) {
    return failure;
  }
  return identified(session, true, "the configuration is stored");
}

Failure read_through_bootloader(Session& session, const std::function<Failure(Bootloader&)>& read,
                                bool on_output) {
  const bool found_in_bootloader = session.in_bootloader();
  Result<Bootloader> bootloader = session.bootloader("Reading from");
  if (!bootloader) return bootloader.error();
  Failure done = read(*bootloader);
  // Reading changed nothing: the device is left as it was found.
  if (found_in_bootloader) return done;
  Failure back = session.start_application(*bootloader);
  if (done || back) return done ? done : back;
  return identified(session, on_output);
}

Failure identified(const Session& session, bool on_output, std::string_view done) {
  Result<std::string> text = session.identification();
  if (!text) {
    Warning warning = text.error();
    if (!done.empty()) {
      warning.message = std::string(done) + ", but the firmware did not say what it is: " + warning.message;
    }
    print_warning(warning);
    return {};
  }
  if (on_output) {
    print_output(*text + "\n");
  } else {
    print_text(*text + "\n");
  }
  return {};
}

}  // namespace vl
