#include "device_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "backup.h"
#include "config.h"
#include "config_report.h"
#include "convert_commands.h"
#include "device.h"
#include "device_lock.h"
#include "files.h"
#include "font.h"
#include "image.h"
#include "intelhex.h"
#include "platform.h"
#include "printer.h"
#include "readback.h"
#include "report.h"
#include "upload.h"
#include "upload_check.h"

#ifndef VISTALUME_UDEV_RULE
#define VISTALUME_UDEV_RULE "60-vistalume.rules"
#endif

namespace vl {

namespace {

constexpr int kAttempts = 5;
// How long a second run waits for the first to let go of the device.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr const char* kLoaderLine = "USBaspLoader (C)2008 by OBJECTIVE DEVELOPMENT Software GmbH\n";

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr));
#else
  return isatty(fileno(stderr));
#endif
}

void progress(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// A flash address as messages show it: "0x0040".
std::string address_text(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

// Where the device is no user could open it, the udev rule that ships with
// the tool is most likely missing; on Windows, the WinUSB driver.
void hint_if_denied(const UsbError& error) {
  if (!error.denied()) return;
#ifdef _WIN32
  std::fputs("hint: access denied; bind the WinUSB driver to 1D50:6100 and 16C0:05DC, for instance with Zadig"
             " (see README-Windows.txt)\n",
             stderr);
#else
  std::fputs("hint: access denied; install the udev rule " VISTALUME_UDEV_RULE
             " and replug the device (see 'man vistalume')\n",
             stderr);
#endif
}

void report_usb(const UsbError& error) {
  print_error(error.message);
  hint_if_denied(error);
}

// "error: failed to open Vistalume device "usb" (1D50:6100)"
void report_absent(const Options& options, const Component& missing) {
  char line[160];
  std::snprintf(line, sizeof line, "failed to open %s device \"%s\" (%04X:%04X)", missing.role,
                options.device.empty() ? "usb" : options.device.c_str(), missing.ids.vid, missing.ids.pid);
  print_error(line);
}

void report_both_absent(const Options& options) {
  report_absent(options, kFirmwareComponent);
  report_absent(options, kBootloaderComponent);
}

// The device a command talks to, once it is chosen: the place stays while
// the device moves between firmware and bootloader.
struct Target {
  Attached device;
  std::optional<DeviceLock> lock;
};

enum class Found { kOne, kNone, kMany, kBroken };

struct Search {
  Found found = Found::kNone;
  std::optional<Attached> device;
};

// The device that --device means, or the only one attached. Prints only
// what the caller cannot: a bus that cannot be read, the candidates when
// more than one could be meant, and why a device could not be asked for its
// serial number.
Search find_device(const Options& options) {
  UsbResult<std::vector<Attached>> attached = attached_devices();
  if (!attached) {
    print_error(attached.error().message);
    return {Found::kBroken, std::nullopt};
  }
  std::vector<Attached> candidates;
  for (const Attached& device : *attached) {
    if (options.device.empty() || is_meant(device, options.device)) candidates.push_back(device);
  }
  if (candidates.size() > 1) {
    print_error(std::to_string(candidates.size()) +
                " devices could be meant; choose one with --device PLACE or --device SERIAL:");
    for (const Attached& device : candidates) std::fprintf(stderr, "  %s\n", describe(device).c_str());
    return {Found::kMany, std::nullopt};
  }
  if (candidates.empty()) {
    for (const Attached& device : *attached) {
      if (!device.usb.unreadable) continue;
      std::fprintf(stderr, "warning: %s\n", device.usb.unreadable->message.c_str());
      hint_if_denied(*device.usb.unreadable);
    }
    return {Found::kNone, std::nullopt};
  }
  return {Found::kOne, candidates.front()};
}

std::optional<Target> lock_device(const Options& options, const Attached& device) {
  Result<DeviceLock> lock = DeviceLock::take(device.usb.place, options.scaled(kLockPatience));
  if (!lock) {
    print_error(lock.error());
    return std::nullopt;
  }
  return Target{device, std::move(*lock)};
}

// The chosen device, locked for this run; none when it is absent (after
// reporting the components named), ambiguous or in use.
std::optional<Target> take_device(const Options& options, std::span<const Component* const> report_missing) {
  Search search = find_device(options);
  if (search.found == Found::kNone) {
    for (const Component* missing : report_missing) report_absent(options, *missing);
  }
  if (search.found != Found::kOne) return std::nullopt;
  return lock_device(options, *search.device);
}

constexpr const Component* kBoth[] = {&kFirmwareComponent, &kBootloaderComponent};
constexpr const Component* kFirmwareOnly[] = {&kFirmwareComponent};

// Prints the firmware's identification text on `out` (standard output
// unless that carries data), or the bootloader's line on standard error.
bool identify_device(const Options& options, const Attached& device, std::FILE* out = stdout) {
  if (device.mode == DeviceMode::kBootloader) {
    std::fputs(kLoaderLine, stderr);
    return true;
  }
  UsbResult<Firmware> firmware = Firmware::open(device.usb.place, options.scaled(kUsbTimeout));
  if (!firmware) {
    report_usb(firmware.error());
    return false;
  }
  UsbResult<std::vector<uint8_t>> reply = firmware->identify();
  if (!reply) {
    print_error(reply.error().message);
    return false;
  }
  if (reply->empty()) {
    print_error("the device sent no identification");
    return false;
  }
  // The text ends at its NUL byte, or with the bytes received.
  auto end = std::ranges::find(*reply, 0);
  std::fwrite(reply->data(), 1, static_cast<size_t>(end - reply->begin()), out);
  std::fputc('\n', out);
  std::fflush(out);
  return true;
}

// What the tool finds at the device's place right now, for messages that
// say where the device is.
std::string whereabouts(const std::string& place) {
  if (device_at(place, DeviceMode::kBootloader)) return "the device stays in its bootloader";
  if (device_at(place, DeviceMode::kFirmware)) return "the device runs its firmware";
  return "the device is no longer attached at " + place;
}

// Prints message, then a dot per pause until the device shows up at its
// place in that mode, and identifies it there. Gives up one pause after
// the last presence test, ending the line. A shorter time scale shortens
// the pauses, not their number.
std::optional<Attached> wait_for(const Options& options, const std::string& place, DeviceMode mode,
                                 std::string_view message, std::FILE* identification = stdout) {
  const double pause = std::min(1.0, options.wait_seconds);
  const int tests = std::max(1, static_cast<int>(std::floor(options.wait_seconds / pause + 1e-9)));
  const std::chrono::milliseconds scaled_pause =
      options.scaled(std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(pause)));
  progress(message);
  for (int dots = 1;; ++dots) {
    std::this_thread::sleep_for(scaled_pause);
    progress(".");
    if (dots > tests) {
      progress("\n");
      return std::nullopt;
    }
    if (std::optional<Attached> arrived = device_at(place, mode)) {
      progress("\n");
      identify_device(options, *arrived, identification);
      return arrived;
    }
  }
}

// After a request that restarts the firmware: waits for it at its place,
// or says that it did not come back, with what was done before (";
// the configuration was stored") where that is so.
bool firmware_returns(const Options& options, const std::string& place, const std::string& done = "",
                      std::FILE* identification = stdout) {
  if (wait_for(options, place, DeviceMode::kFirmware, "Resetting device", identification)) return true;
  print_error("the device did not come back within " + seconds_text(options.wait_seconds) + done);
  return false;
}

// The firmware restarts; the bootloader starts the application. Either way
// the firmware is waited for at the same place.
bool reset_device(const Options& options, const Attached& device) {
  if (device.mode == DeviceMode::kFirmware) {
    UsbResult<Firmware> firmware = Firmware::open(device.usb.place, options.scaled(kUsbTimeout));
    if (!firmware) {
      report_usb(firmware.error());
      return false;
    }
    if (UsbFailure failure = firmware->restart()) print_error(failure->message);
  } else {
    UsbResult<Bootloader> bootloader = Bootloader::open(device.usb.place, options.scaled(kUsbTimeout));
    if (!bootloader) {
      report_usb(bootloader.error());
      return false;
    }
    // The bootloader may leave before it answers: not a failure.
    (void)bootloader->connect();
    (void)bootloader->start_application();
  }
  return firmware_returns(options, device.usb.place);
}

// Takes the firmware into the bootloader and waits for it at the same place.
std::optional<Attached> boot_device(const Options& options, const Attached& device) {
  UsbResult<Firmware> firmware = Firmware::open(device.usb.place, options.scaled(kUsbTimeout));
  if (!firmware) {
    report_usb(firmware.error());
    return std::nullopt;
  }
  // The firmware may leave before its answer gets through, so the
  // bootloader is waited for whatever the attempts gave.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!firmware->enter_bootloader()) break;
  }
  std::optional<Attached> bootloader = wait_for(options, device.usb.place, DeviceMode::kBootloader, "Entering bootloader");
  if (!bootloader) {
    print_error("the device did not enter its bootloader within " + seconds_text(options.wait_seconds) + "; " +
                whereabouts(device.usb.place));
  }
  return bootloader;
}

// ---------------------------------------------------------------------------
// What the device holds, read back and kept

enum class Held { kConfig, kFirmware, kFont };
constexpr const char* kHeldWords[] = {"config", "firmware", "font"};
constexpr const char* kHeldNames[] = {"configuration", "firmware", "font"};

// The configuration's image, the firmware or the font, as the command that
// installs it takes it; none when no configuration is stored.
Result<std::optional<std::vector<uint8_t>>> read_held(Bootloader& bootloader, Held kind);

// Keeps what the device holds of that kind in a file of its own before it
// is changed, and says where; false, after saying why, when it could not.
bool keep_held(Bootloader& bootloader, const Attached& device, Held kind);

// ---------------------------------------------------------------------------
// Uploads

// The progress of one phase of an upload. On a terminal the line is drawn
// anew after every block; elsewhere its start is printed when the phase
// begins and the rest when it ends, so that a log holds one line per phase.
class Progress {
 public:
  Progress(std::string label, std::string unit, size_t total)
      : label_(std::move(label)), unit_(std::move(unit)), total_(total), terminal_(stderr_is_terminal()) {
    if (!terminal_) progress(label_);
  }

  void update(size_t done) {
    done_ = done;
    if (terminal_) progress("\r" + label_ + count());
  }

  // Ends the line with outcome ("OK\n", "FAILED!\n").
  void finish(std::string_view outcome) { progress((terminal_ ? "" : count()) + std::string(outcome)); }

 private:
  std::string count() const { return std::to_string(done_) + " of " + std::to_string(total_) + unit_; }

  std::string label_;
  std::string unit_;
  size_t total_;
  bool terminal_;
  size_t done_ = 0;
};

Result<std::optional<std::vector<uint8_t>>> read_held(Bootloader& bootloader, Held kind) {
  Result<std::vector<uint8_t>> read = Error("");
  if (kind == Held::kConfig) {
    return read_configuration(bootloader);
  } else if (kind == Held::kFont) {
    read = read_font(bootloader);
  } else {
    Progress reading("Reading application: ", " bytes...", kFlashEnd);
    read = read_firmware(bootloader, [&reading](size_t done) { reading.update(done); });
    reading.finish(read ? "OK\n" : "FAILED!\n");
  }
  if (!read) return read.error();
  return std::optional(std::move(*read));
}

bool keep_held(Bootloader& bootloader, const Attached& device, Held kind) {
  const int k = static_cast<int>(kind);
  Result<std::optional<std::vector<uint8_t>>> held = read_held(bootloader, kind);
  if (held && !*held) {
    print_note("the device held no configuration to keep");
    return true;
  }
  Result<std::string> kept = held ? keep(state_directory(), device.usb.serial.value_or(device.usb.place),
                                         kHeldWords[k], ".bin", **held)
                                  : Result<std::string>(held.error());
  if (!kept) {
    print_error(kept.error());
    std::fputs("hint: --no-backup goes on without keeping it\n", stderr);
    return false;
  }
  print_note(std::string("kept the device's ") + kHeldNames[k] + " as " + *kept);
  return true;
}

// Writes the image through the bootloader, reads it back unless told not
// to, and starts the application. Ends with the device in its bootloader
// when anything was not written as sent.
bool write_and_start(const Options& options, Bootloader& bootloader, const FlashImage& image, const char* label,
                     const std::string& place) {
  const std::string what = label;
  Result<PagedImage, BlockFailure> paged = read_pages(bootloader, image);
  if (!paged) {
    print_error("could not read the flash at " + address_text(paged.error().address) + ": " +
                paged.error().error.message);
    print_error("nothing was written; " + whereabouts(place));
    return false;
  }
  Progress writing("Updating " + what + ": ", " bytes transferred...", image.bytes.size());
  if (std::optional<BlockFailure> failed =
          write_flash(bootloader, *paged, [&writing](size_t done) { writing.update(done); })) {
    writing.finish("FAILED!\n");
    print_error("could not write the block at " + address_text(failed->address) + ": " + failed->error.message);
    print_error("the " + what + " was not started; " + whereabouts(place));
    return false;
  }
  writing.finish("OK\n");

  if (options.verify) {
    Progress reading("Verifying " + what + ": ", " bytes...", image.bytes.size());
    Verification verification = verify_flash(bootloader, *paged, [&reading](size_t done) { reading.update(done); });
    if (const std::optional<Mismatch>& mismatch = verification.mismatch) {
      reading.finish("FAILED!\n");
      char line[112];
      std::snprintf(line, sizeof line,
                    mismatch->beside ? "the upload changed flash beside it at 0x%04X: it held 0x%02X, now 0x%02X"
                                     : "verification failed at 0x%04X: wrote 0x%02X, read 0x%02X",
                    mismatch->address, mismatch->wrote, mismatch->read);
      print_error(line);
      print_error("the " + what + " was not started; " + whereabouts(place));
      return false;
    }
    if (verification.unreadable) {
      reading.finish("\n");
      print_warning(Warning("the upload could not be verified: reading the flash at " +
                            address_text(verification.unreadable->address) +
                            " failed: " + verification.unreadable->error.message));
    } else {
      reading.finish("OK\n");
    }
  }
  // The bootloader may leave before it answers: the wait tells.
  (void)bootloader.start_application();
  return firmware_returns(options, place, "; the " + what + " was written");
}

// The chosen device's bootloader, entered from the firmware where it runs.
// `doing` names what follows at a bootloader found already running
// ("Writing to").
std::optional<Attached> reach_bootloader(const Options& options, const Attached& device, const char* doing) {
  if (device.mode == DeviceMode::kFirmware) return boot_device(options, device);
  // No identification has told which device this is.
  std::fprintf(stderr, "Device already in bootloader mode\n%s the bootloader at %s\n", doing, device.usb.place.c_str());
  return device;
}

// Puts the device into its bootloader and installs the image there.
bool upload(const Options& options, const FlashImage& image) {
  if (Failure refused = check_fits(image)) {
    print_error(*refused);
    return false;
  }
  const char* label = image.address == kFontAddress ? "font" : "application";
  std::optional<Target> target = take_device(options, kBoth);
  if (!target) return false;
  std::optional<Attached> loader = reach_bootloader(options, target->device, "Writing to");
  if (!loader) return false;
  UsbResult<Bootloader> bootloader = Bootloader::open(loader->usb.place, options.scaled(kUsbTimeout));
  if (!bootloader) {
    report_usb(bootloader.error());
    return false;
  }
  // Opens the exchange; a bootloader that does not answer it still takes blocks.
  if (UsbFailure failure = bootloader->connect()) print_error(failure->message);
  const Held overwritten = image.address == kFontAddress ? Held::kFont : Held::kFirmware;
  if (options.backup && !keep_held(*bootloader, target->device, overwritten)) {
    print_error("nothing was written; " + whereabouts(loader->usb.place));
    return false;
  }
  return write_and_start(options, *bootloader, image, label, loader->usb.place);
}

// An empty image has nothing to install.
bool install(const Options& options, const std::string& firmware, std::span<const uint8_t> image,
             uint32_t address) {
  if (image.empty()) {
    print_error(firmware + ": no firmware in the file");
    return false;
  }
  return upload(options, FlashImage{image, address});
}

// ---------------------------------------------------------------------------
// save

struct SaveRequest {
  Held kind = Held::kConfig;
  std::string file;
};

// "[config|firmware|font] FILE".
Result<SaveRequest> save_request(std::span<const std::string> words) {
  if (words.size() == 1) return SaveRequest{Held::kConfig, words[0]};
  if (words.size() > 2) return Error("'" + words[2] + "' is one word too many for save");
  for (Held kind : {Held::kConfig, Held::kFirmware, Held::kFont}) {
    if (words[0] == kHeldWords[static_cast<int>(kind)]) return SaveRequest{kind, words[1]};
  }
  return Error("'" + words[0] + "' is nothing save knows; choose config, firmware or font");
}

// What the file gets: the configuration as text or as its image, the
// firmware or the font as read.
Result<std::vector<uint8_t>> saved_content(Bootloader& bootloader, const SaveRequest& request) {
  Result<std::optional<std::vector<uint8_t>>> held = read_held(bootloader, request.kind);
  if (!held) return held.error();
  if (!*held) return Error("no configuration is stored on the device");
  if (request.kind != Held::kConfig || !writes_text(request.file, true)) return std::move(**held);
  Result<Config> config = read_image(**held);
  if (!config) return config.error();
  std::string text = print_config(*config);
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool write_saved(const SaveRequest& request, std::span<const uint8_t> content) {
  if (request.kind == Held::kConfig && !keep_previous(request.file, content)) return false;
  if (Failure failure = write_file(request.file, content)) {
    print_error(*failure);
    return false;
  }
  const std::string where = request.file == "-" ? "standard output" : request.file;
  print_note("saved " + std::to_string(content.size()) + " bytes of " + kHeldNames[static_cast<int>(request.kind)] +
             " to " + where);
  return true;
}

// ---------------------------------------------------------------------------
// configure

// Why the firmware did not take the configuration, after "failed!".
void report_not_stored(const Options& options, const UsbError& error) {
  if (error.timed_out()) {
    print_error("the device did not answer within " + seconds_text(options.scaled(kUsbTimeout).count() / 1000.0));
  } else if (error.refused()) {
    print_error("the device refused the configuration (" + error.message + ")");
  } else if (error.gone()) {
    report_both_absent(options);
  } else {
    report_usb(error);
  }
}

// Whether the firmware opened as `before` has restarted since: it left, or
// came back with a new address on the bus.
bool restarted(const Attached& before) {
  std::optional<Attached> now = device_at(before.usb.place, DeviceMode::kFirmware);
  return !now || now->usb.address != before.usb.address;
}

// Up to five attempts, one right after the other, on one open handle. A
// firmware that restarted without answering may well have stored the
// image: it is not sent again.
UsbFailure store(Firmware& firmware, std::span<const uint8_t> image, const Attached& device, bool& restarted_unanswered) {
  UsbFailure failure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    failure = firmware.store_configuration(image);
    if (!failure) break;
    restarted_unanswered = !failure->refused() && restarted(device);
    if (restarted_unanswered) break;
  }
  return failure;
}

// After a restart without an answer: reads the stored configuration back
// through the bootloader to tell whether the image was stored.
bool confirm_stored(const Options& options, const std::string& place, std::span<const uint8_t> image) {
  std::fputs("no answer\n", stderr);
  std::optional<Attached> firmware = wait_for(options, place, DeviceMode::kFirmware, "Resetting device");
  std::optional<Attached> loader = firmware ? boot_device(options, *firmware) : std::nullopt;
  UsbResult<Bootloader> bootloader =
      loader ? Bootloader::open(place, options.scaled(kUsbTimeout)) : UsbResult<Bootloader>(UsbError{});
  if (!bootloader) {
    print_error("the device restarted without answering; whether the configuration was stored is unknown");
    return false;
  }
  (void)bootloader->connect();
  Result<std::optional<std::vector<uint8_t>>> held = read_configuration(*bootloader);
  const bool stored = held && *held && std::ranges::equal(**held, image);
  (void)bootloader->start_application();
  const bool back = firmware_returns(options, place);
  if (!held) {
    print_error(held.error());
    print_error("the device restarted without answering; whether the configuration was stored is unknown");
  } else if (!stored) {
    print_error("the device restarted without storing the configuration");
  } else {
    print_note("the device restarted before it answered; reading it back shows that the configuration was stored");
  }
  return stored && back;
}

// The first time a configuration is stored to a device (every time for one
// without a serial number), the one it holds is kept first: one trip
// through its bootloader, which ends with the firmware back.
bool keep_configuration(const Options& options, Target& target) {
  const std::optional<std::string>& serial = target.device.usb.serial;
  if (serial && is_kept(state_directory(), *serial, kHeldWords[static_cast<int>(Held::kConfig)])) return true;
  std::optional<Attached> loader = reach_bootloader(options, target.device, "Reading from");
  if (!loader) return false;
  UsbResult<Bootloader> bootloader = Bootloader::open(loader->usb.place, options.scaled(kUsbTimeout));
  if (!bootloader) {
    report_usb(bootloader.error());
    return false;
  }
  (void)bootloader->connect();
  const bool kept = keep_held(*bootloader, target.device, Held::kConfig);
  (void)bootloader->start_application();
  const bool back = firmware_returns(options, loader->usb.place);
  target.device.mode = DeviceMode::kFirmware;
  return kept && back;
}

bool store_configuration(const Options& options, std::span<const uint8_t> image) {
  Search search = find_device(options);
  if (search.found == Found::kMany || search.found == Found::kBroken) return false;
  std::optional<Target> target = search.found == Found::kOne ? lock_device(options, *search.device) : std::nullopt;
  if (search.found == Found::kOne && !target) return false;
  if (target && options.backup && !keep_configuration(options, *target)) return false;
  if (target && target->device.mode == DeviceMode::kBootloader) reset_device(options, target->device);
  std::fprintf(stderr, "Flashing configuration: %zu bytes...", image.size());
  std::fflush(stderr);
  if (!target) {
    std::fputs("failed!\n", stderr);
    report_both_absent(options);
    return false;
  }
  UsbResult<Firmware> firmware = Firmware::open(target->device.usb.place, options.scaled(kUsbTimeout));
  if (!firmware) {
    std::fputs("failed!\n", stderr);
    report_not_stored(options, firmware.error());
    return false;
  }
  const Attached opened = device_at(target->device.usb.place, DeviceMode::kFirmware).value_or(target->device);
  bool restarted_unanswered = false;
  if (UsbFailure failure = store(*firmware, image, opened, restarted_unanswered)) {
    if (restarted_unanswered) return confirm_stored(options, target->device.usb.place, image);
    std::fputs("failed!\n", stderr);
    report_not_stored(options, *failure);
    return false;
  }
  std::fputs("ok\n", stderr);
  return firmware_returns(options, target->device.usb.place, "; the configuration was stored");
}

}  // namespace

bool run_configure(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  bool from_stdin = input == "-";
  if (from_stdin) std::fputs("Reading from stdin...\n", stderr);
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) {
    print_error(bytes.error());
    return false;
  }
  std::fprintf(stderr, "Reading %s...\n", input.c_str());
  if (Failure firmware = not_a_configuration(input, *bytes)) {
    print_error(*firmware);
    return false;
  }

  Result<LoadedConfig> loaded = load_configuration(*bytes);
  if (!loaded) {
    print_error(loaded.error());
    return false;
  }
  if (!report_for_storing(*loaded, invocation.options.strict)) return false;
  return store_configuration(invocation.options, loaded->image);
}

bool run_update(const Invocation& invocation) {
  const std::string& firmware = invocation.arguments[0];
  Result<std::vector<uint8_t>> data = read_file(firmware);
  if (!data) {
    print_error(data.error());
    return false;
  }
  if (Failure wrong = not_firmware(firmware, *data)) {
    print_error(*wrong);
    return false;
  }
  if (has_suffix_ignoring_case(firmware, ".hex")) {
    std::fputs("Trying to parse Intel HEX format...", stderr);
    std::fflush(stderr);
    std::vector<Warning> warnings;
    Result<HexImage> image = read_hex(firmware, *data, warnings);
    std::fputs(image ? "OK\n" : "FAILED!\n", stderr);
    print_warnings(warnings);
    if (!image) {
      print_error(image.error());
      return false;
    }
    if (!image->bytes.empty())
      std::fprintf(stderr, "Parsed %zu bytes starting at 0x%02X\n", image->bytes.size(), image->address);
    return install(invocation.options, firmware, image->bytes, image->address);
  }
  if (has_suffix_ignoring_case(firmware, ".bin")) return install(invocation.options, firmware, *data, 0);
  print_error("please supply firmware as a .bin or .hex file");
  return false;
}

bool run_font_update(const Invocation& invocation) {
  Result<std::vector<uint8_t>> data = read_file(invocation.arguments[0]);
  if (!data) {
    print_error(data.error());
    return false;
  }
  if (Failure wrong = not_a_font(invocation.arguments[0], *data)) {
    print_error(*wrong);
    return false;
  }
  Result<Font> font = font_from_file(*data);
  if (!font) {
    print_error(font.error());
    return false;
  }
  return upload(invocation.options, FlashImage{*font, kFontAddress});
}

bool run_save(const Invocation& invocation) {
  Result<SaveRequest> request = save_request(invocation.arguments);
  if (!request) {
    print_error(request.error());
    return false;
  }
  const Options& options = invocation.options;
  std::optional<Target> target = take_device(options, kBoth);
  if (!target) return false;
  std::optional<Attached> loader = reach_bootloader(options, target->device, "Reading from");
  if (!loader) return false;
  UsbResult<Bootloader> bootloader = Bootloader::open(loader->usb.place, options.scaled(kUsbTimeout));
  if (!bootloader) {
    report_usb(bootloader.error());
    return false;
  }
  if (UsbFailure failure = bootloader->connect()) print_error(failure->message);
  Result<std::vector<uint8_t>> content = saved_content(*bootloader, *request);
  if (!content) print_error(content.error());
  const bool saved = content && write_saved(*request, *content);
  // Reading changed nothing: the device is left as it was found.
  if (target->device.mode == DeviceMode::kBootloader) return saved;
  (void)bootloader->start_application();
  std::FILE* identification = request->file == "-" ? stderr : stdout;
  return firmware_returns(options, loader->usb.place, "", identification) && saved;
}

bool run_identify(const Invocation& invocation) {
  Search search = find_device(invocation.options);
  if (search.found == Found::kNone) report_both_absent(invocation.options);
  return search.found == Found::kOne && identify_device(invocation.options, *search.device);
}

bool run_boot(const Invocation& invocation) {
  std::optional<Target> target = take_device(invocation.options, kFirmwareOnly);
  if (!target) return false;
  if (target->device.mode == DeviceMode::kBootloader) {
    std::fputs("Device already in bootloader mode\n", stderr);
    return true;
  }
  return boot_device(invocation.options, target->device).has_value();
}

bool run_reset(const Invocation& invocation) {
  std::optional<Target> target = take_device(invocation.options, kBoth);
  return target && reset_device(invocation.options, target->device);
}

bool run_list(const Invocation&) {
  UsbResult<std::vector<Attached>> attached = attached_devices();
  if (!attached) {
    print_error(attached.error().message);
    return false;
  }
  if (attached->empty()) std::fputs("no device attached\n", stderr);
  for (const Attached& device : *attached) std::printf("%s\n", describe(device).c_str());
  std::fflush(stdout);
  for (const Attached& device : *attached) {
    if (device.usb.unreadable && device.usb.unreadable->denied()) {
      hint_if_denied(*device.usb.unreadable);
      break;
    }
  }
  return true;
}

}  // namespace vl
