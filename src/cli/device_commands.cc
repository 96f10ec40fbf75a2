/*
 * Carries out the device commands. Each one reads and checks its input first, then opens a Session
 * with the invocation's options and needs, and only then talks to the device. Storing a
 * configuration and installing firmware or a font pass a StateBackups through keeper_for, so what
 * they replace is backed up unless backups are turned off. save turns its words into a SaveRequest
 * and reads the held item inside read_through_bootloader. It then writes through keep_previous, so
 * a text file it replaces is kept beside it.
 */
#include "cli/device_commands.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/platform.h"
#include "base/report.h"
#include "cli/convert_commands.h"
#include "config/chip.h"
#include "config/image.h"
#include "config/intelhex.h"
#include "config/load.h"
#include "config/printer.h"
#include "device/backup_files.h"
#include "device/device.h"
#include "device/install.h"
#include "device/backups.h"
#include "device/readback.h"
#include "device/session.h"
#include "device/store.h"
#include "device/upload.h"
#include "device/usb.h"

namespace vl {

namespace {

// The backups of what a command replaces, unless told not to keep it.
Backups* keeper_for(const DeviceOptions& options, StateBackups& files) { return options.backup ? &files : nullptr; }

// Puts the device into its bootloader and installs the image there.
Failure upload(const Invocation& invocation, const FlashImage& image, Held installed) {
  // check_install runs before the session opens, so an image that cannot be installed is refused
  // without touching the device.
  if (Failure refused = check_install(image, installed)) return refused;
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  // files must outlive install, because keeper_for hands out its address, or null when backups are
  // off.
  StateBackups files;
  return install(*session, keeper_for(invocation.options, files), image, installed);
}

// ---------------------------------------------------------------------------
// save

struct SaveRequest {
  // The configuration is the default, which a single FILE word saves.
  Held kind = Held::kConfig;
  std::string file;
};

// Flash goes to a .hex name as Intel HEX, which update takes back.
bool saves_hex(const SaveRequest& request) { return has_suffix_ignoring_case(request.file, ".hex"); }

// "[config|firmware|font] FILE".
Result<SaveRequest> save_request(std::span<const std::string> words) {
  // One word is the file; two are a kind and the file. For example, {"font", "f.hex"} gives kFont
  // and f.hex, while {"a", "b", "c"} is refused at its third word.
  if (words.size() > 2) return Error("'" + words[2] + "' is one word too many for save");
  SaveRequest request{Held::kConfig, words.back()};
  if (words.size() == 2) {
    const auto* word = std::ranges::find(kHeldWords, words[0]);
    if (word == std::end(kHeldWords)) {
      return Error("'" + words[0] + "' is nothing save knows; choose config, firmware or font");
    }
    // The kind is the word's index in kHeldWords, so that array's order must match the Held
    // enumerators.
    request.kind = static_cast<Held>(word - std::begin(kHeldWords));
  }
  // update would write it into the flash as firmware.
  if (request.kind == Held::kConfig && saves_hex(request)) {
    return Error("a configuration is saved as text or as its image (.bin), not as Intel HEX, which is firmware");
  }
  return request;
}

// The firmware or the font, as the command that installs it takes it.
Result<std::vector<uint8_t>> read_flash_held(Bootloader& bootloader, Held kind) {
  // A font is read without a progress line.
  if (kind == Held::kFont) return read_font(bootloader);
  // The progress total is kFlashEnd, and the callback passes the bytes read so far. The closing
  // word depends on whether the read succeeded.
  Progress reading("Reading application: ", " bytes...", kFlashEnd);
  Result<std::vector<uint8_t>> read = read_firmware(bootloader, [&reading](size_t done) { reading.update(done); });
  reading.finish(read ? "OK" : "FAILED!");
  return read;
}

// The configuration as text, or its image as the EEPROM holds it: a
// damaged one whole, with a warning, since the file is then all there is
// of it.
Result<std::vector<uint8_t>> saved_configuration(Bootloader& bootloader, const std::string& file) {
  // There are three outcomes: a read error, nothing stored, or an image that may carry damage.
  Result<std::optional<StoredImage>> held = read_configuration(bootloader);
  if (!held) return held.error();
  if (!*held) return Error("no configuration is stored on the device");
  StoredImage& image = **held;
  // A .bin name gets the raw bytes even when damaged, with only a warning. A .conf name, or one
  // with neither suffix, gets text, which needs an undamaged image, so there the damage is
  // returned as the failure.
  if (!writes_text(file, true)) {
    if (image.damage) print_warning(as_held(*image.damage, image.bytes.size(), "saved"));
    return std::move(image.bytes);
  }
  if (image.damage) return *image.damage;
  Result<Config> config = read_image(image.bytes);
  if (!config) return config.error();
  std::string text = print_config(*config);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// What the file gets, and how many bytes of the device's it holds.
struct Saved {
  std::vector<uint8_t> content;
  // The count of device bytes the file holds, which differs from content's size when it is written
  // as Intel HEX.
  size_t held = 0;
};

// The configuration as text or as its image, the firmware or the font as
// read, as raw bytes or as Intel HEX at their place in the flash.
Result<Saved> saved_content(Bootloader& bootloader, const SaveRequest& request) {
  if (request.kind == Held::kConfig) {
    Result<std::vector<uint8_t>> content = saved_configuration(bootloader, request.file);
    if (!content) return content.error();
    return Saved{*content, content->size()};
  }
  Result<std::vector<uint8_t>> bytes = read_flash_held(bootloader, request.kind);
  if (!bytes) return bytes.error();
  if (!saves_hex(request)) return Saved{*bytes, bytes->size()};
  // The HEX records place a font at kFontAddress and firmware at 0.
  const std::string text = write_hex(*bytes, request.kind == Held::kFont ? kFontAddress : 0);
  return Saved{{text.begin(), text.end()}, bytes->size()};
}

// A file it replaces goes as convert's output does: kept beside it.
Failure write_saved(const SaveRequest& request, const Saved& saved) {
  // keep_previous runs before the write, so an existing text file is copied to NAME~ first. If
  // that copy fails, nothing is written.
  if (Failure failure = keep_previous(request.file, saved.content)) return failure;
  if (Failure failure = write_file(request.file, saved.content)) return failure;
  const std::string where = is_dash(request.file) ? "standard output" : request.file;
  print_note("saved " + std::to_string(saved.held) + " bytes of " + kHeldNames[static_cast<int>(request.kind)] +
             " to " + where + (saves_hex(request) ? " as Intel HEX" : ""));
  return {};
}

// ---------------------------------------------------------------------------
// configure

// Sends the image to the firmware, which stores it and restarts.
Failure configure_device(const Invocation& invocation, std::span<const uint8_t> image) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  // The storing label is still printed, ending in failed!, so the output shows the store failing
  // even when no session could be opened.
  if (!session) {
    print_text(storing_label(image.size()) + "failed!\n");
    return session.error();
  }
  StateBackups files;
  return store_configuration(*session, keeper_for(invocation.options, files), image);
}

}  // namespace

// The whole input is read and loaded before any contact with the device. report_for_storing then
// refuses it on all findings under strict, otherwise on the capacity findings alone.
Failure run_configure(const Invocation& invocation) {
  const std::string& input = invocation.arguments[0];
  if (is_dash(input)) print_text("Reading from stdin...\n");
  Result<std::vector<uint8_t>> bytes = read_file(input);
  if (!bytes) return bytes.error();
  print_text("Reading " + input + "...\n");
  Result<LoadedConfig> loaded = load_configuration(input, *bytes);
  if (!loaded) return loaded.error();
  if (Failure refused = report_for_storing(*loaded, invocation.options.strict)) return refused;
  return configure_device(invocation, loaded->image);
}

Failure run_update(const Invocation& invocation) {
  const std::string& name = invocation.arguments[0];
  Result<std::vector<uint8_t>> data = read_file(name);
  if (!data) return data.error();
  Result<FlashFile> firmware = firmware_in(name, *data);
  if (!firmware) return firmware.error();
  // Firmware and font take the same path, differing only in the parser and the Held kind passed to
  // upload.
  return upload(invocation, firmware->image(), Held::kFirmware);
}

Failure run_font_update(const Invocation& invocation) {
  const std::string& name = invocation.arguments[0];
  Result<std::vector<uint8_t>> data = read_file(name);
  if (!data) return data.error();
  Result<FlashFile> font = font_in(name, *data);
  if (!font) return font.error();
  return upload(invocation, font->image(), Held::kFont);
}

Failure run_save(const Invocation& invocation) {
  Result<SaveRequest> request = save_request(invocation.arguments);
  if (!request) return request.error();
  // The words are checked before the session opens, so a bad request never reaches the device.
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  // Reading from the device and writing the file both happen inside the bootloader callback. The
  // last argument is false when saving to standard output.
  return read_through_bootloader(
      *session,
      [&request](Bootloader& bootloader) -> Failure {
        Result<Saved> content = saved_content(bootloader, *request);
        return content ? write_saved(*request, *content) : Failure(content.error());
      },
      !is_dash(request->file));
}

Failure run_identify(const Invocation& invocation) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  // In the bootloader there is no identification to ask for, so the banner and a hint are printed
  // and the command succeeds.
  if (session->in_bootloader()) {
    print_text(kBootloaderBanner);
    print_note("the device is in its bootloader; 'vistalume reset' starts its firmware");
    return {};
  }
  Result<std::string> text = session->identification();
  if (!text) return text.error();
  print_output(*text + "\n");
  return {};
}

Failure run_boot(const Invocation& invocation) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  // Already being in the bootloader counts as success, not as a failure.
  if (session->in_bootloader()) {
    print_text("Device already in bootloader mode\n");
    return {};
  }
  return session->boot();
}

Failure run_reset(const Invocation& invocation) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  // After a successful reset, the result comes from identified on the same session.
  if (Failure failure = session->reset()) return failure;
  return identified(*session);
}

Failure run_list(const Invocation&) {
  // list uses the USB bus directly rather than opening a Session, so it runs with no device
  // attached.
  LibusbBus bus;
  UsbResult<std::vector<Attached>> attached = attached_devices(bus);
  if (!attached) return Error(attached.error().message);
  // An empty list is not a failure. A hint follows only when absence_hint returns text.
  if (attached->empty()) {
    print_text("no device attached\n");
    if (std::string hint = absence_hint(); !hint.empty()) print_hint(hint);
  }
  for (const Attached& device : *attached) print_output(describe(device) + "\n");
  // The access hint is printed once, after all devices, if any device could not be read because
  // access was denied.
  if (std::ranges::any_of(*attached, [](const Attached& device) {
        return device.usb.unreadable && device.usb.unreadable->denied();
      })) {
    print_hint(access_hint());
  }
  return {};
}

}  // namespace vl
