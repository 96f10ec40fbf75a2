#include "cli/device_commands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/chip.h"
#include "device/backup.h"
#include "cli/config_report.h"
#include "cli/convert_commands.h"
#include "device/device.h"
#include "base/files.h"
#include "config/font.h"
#include "config/image.h"
#include "config/intelhex.h"
#include "config/load.h"
#include "base/platform.h"
#include "config/printer.h"
#include "device/readback.h"
#include "base/report.h"
#include "device/session.h"
#include "device/upload.h"
#include "config/file_kind.h"

namespace vl {

namespace {

// ---------------------------------------------------------------------------
// What the device holds, read back and kept

enum class Held { kConfig, kFirmware, kFont };
constexpr const char* kHeldWords[] = {"config", "firmware", "font"};
constexpr const char* kHeldNames[] = {"configuration", "firmware", "font"};

Error without_keeping(Error error) {
  error.hint = "--no-backup goes on without keeping it";
  return error;
}

// A damaged image, kept or saved all the same.
Warning as_held(const Error& damage, size_t size, const std::string& done) {
  return Warning(damage.message + "; it is " + done + " as the device holds it, all " + std::to_string(size) +
                 " bytes of its EEPROM");
}

// Keeps bytes as what the device held of that kind, in a file of its own,
// and says where; `about` follows the file's name.
Failure keep_bytes(const Attached& device, Held kind, std::string_view extension, std::span<const uint8_t> bytes,
                   const std::string& about = "") {
  const int k = static_cast<int>(kind);
  Result<Kept> kept = keep(state_directory(), device.usb.serial.value_or(device.usb.place), kHeldWords[k], extension,
                           bytes, std::time(nullptr));
  if (!kept) return without_keeping(kept.error());
  print_note(std::string("kept the device's ") + kHeldNames[k] + " as " + kept->path + about);
  for (const std::string& removed : kept->removed) {
    print_note("removed " + removed + ": of the " + kHeldNames[k] + " kept for this device, the first and the " +
               std::to_string(kRecentKept) + " most recent stay");
  }
  print_warnings(kept->unremoved);
  return {};
}

// The stored configuration, its bytes as the EEPROM holds them: damaged or
// not, it is what a later configure could not bring back.
Failure keep_stored_configuration(Bootloader& bootloader, const Attached& device) {
  Result<std::optional<StoredImage>> held = read_configuration(bootloader);
  if (!held) return without_keeping(held.error());
  if (!*held) {
    print_note("the device held no configuration to keep");
    return {};
  }
  if (const std::optional<Error>& damage = (*held)->damage) {
    print_warning(as_held(*damage, (*held)->bytes.size(), "kept"));
  }
  return keep_bytes(device, Held::kConfig, ".bin", (*held)->bytes);
}

// Where the pages hold any of the font's: "; it holds the font's pages
// 0x4000-0x42FF too: ...".
std::string font_within(const Region& pages) {
  const uint32_t from = std::max(pages.address, kFontAddress);
  const uint32_t to = std::min(pages.end(), kFontAddress + static_cast<uint32_t>(kFontBytes));
  if (from >= to) return "";
  return "; it holds the font's pages " + hex(from, 4) + "-" + hex(to - 1, 4) +
         " too: restoring it puts the font back as it was";
}

// Keeps what the pages about to be written hold, 0xFF included, as the file
// that writes back exactly those pages: the font as a font file, firmware as
// Intel HEX, which says where its pages go wherever they lie (a binary would
// go to 0, and one of three pages would be taken for a font).
Failure keep_pages(const Attached& device, Held kind, const Region& held, bool found_in_bootloader) {
  if (std::ranges::all_of(held.bytes, [](uint8_t byte) { return byte == 0xFF; })) {
    print_note(std::string("the device held no ") + kHeldNames[static_cast<int>(kind)] + " to keep");
    return {};
  }
  const std::string unfinished =
      found_in_bootloader ? "; the device was found in its bootloader, so it may hold an unfinished upload" : "";
  if (kind == Held::kFont) return keep_bytes(device, kind, ".bin", held.bytes, unfinished);
  const std::string text = write_hex(held.bytes, held.address);
  return keep_bytes(device, kind, ".hex", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    font_within(held) + unfinished);
}

// ---------------------------------------------------------------------------
// Uploads

// Why the application was not started after a failure in the bootloader.
Error not_started(Error cause, const std::string& place) {
  cause.also.emplace_back("the application was not started; " + whereabouts(place));
  cause.hint = "run the same update again: the flash may hold a part of it";
  return cause;
}

std::string mismatch_text(const Mismatch& mismatch) {
  const std::string at = hex(mismatch.address, 4);
  if (mismatch.beside)
    return "the upload changed flash beside it at " + at + ": it held " + hex(mismatch.wrote) + ", now " +
           hex(mismatch.read);
  return "verification failed at " + at + ": wrote " + hex(mismatch.wrote) + ", read " + hex(mismatch.read);
}

// Reads the pages back and compares them; a bootloader that cannot read
// them back leaves the upload unverified, which is said.
Failure verify(Bootloader& bootloader, const PagedImage& paged, const std::string& what, const std::string& place) {
  Progress reading("Verifying " + what + ": ", " bytes...", paged.image.bytes.size());
  Verification verification = verify_flash(bootloader, paged, [&reading](size_t done) { reading.update(done); });
  if (verification.mismatch) {
    reading.finish("FAILED!");
    return not_started(Error(mismatch_text(*verification.mismatch)), place);
  }
  reading.finish(verification.unreadable ? "" : "OK");
  if (verification.unreadable) {
    print_warning(Warning("the upload could not be verified: reading the flash at " +
                          hex(verification.unreadable->address, 4) +
                          " failed: " + verification.unreadable->error.message));
  }
  return {};
}

// The label of an upload's progress.
std::string what_of(const FlashImage& image) { return image.address == kFontAddress ? "font" : "application"; }

// Reads what the image's pages hold: all of them where they are to be kept,
// which tells the pages that need no writing.
Result<PagedImage> read_upload_pages(Bootloader& bootloader, const FlashImage& image, bool keeping,
                                     bool verifying) {
  std::optional<Progress> reading;
  BlockProgress progress;
  if (keeping) {
    reading.emplace("Reading " + what_of(image) + ": ", " bytes...", paged_size(image));
    progress = [&reading](size_t done) { reading->update(done); };
  }
  Result<PagedImage, BlockFailure> paged =
      read_pages(bootloader, image, keeping ? PageRead::kWhole : PageRead::kEdges, verifying, progress);
  if (reading) reading->finish(paged ? "OK" : "FAILED!");
  if (!paged) {
    Error error("could not read the flash at " + hex(paged.error().address, 4) + ": " + paged.error().error.message);
    return keeping ? without_keeping(error) : error;
  }
  return std::move(*paged);
}

// The firmware the command leaves running, named once, at its end: on
// standard output, where a script reads it, or on standard error where data
// went to standard output. It came back whatever it answers, so a failure
// to name it is only a warning, which says what was done all the same
// ("the configuration is stored").
Failure identified(const Session& session, bool on_output = true, std::string_view done = "") {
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

// Nothing was written: the device is left where it was found.
Error nothing_written(Session& session, Bootloader& bootloader, bool found_in_bootloader, Error error) {
  if (!found_in_bootloader) {
    if (Failure back = session.start_application(bootloader)) error.also.push_back(*back);
  }
  error.also.emplace_back("nothing was written; " + whereabouts(session.place()));
  return error;
}

// "OK", and how many pages needed no writing where any did not:
// "OK (3 of 64 pages unchanged)".
std::string written_outcome(const PagedImage& paged) {
  const size_t unchanged = unchanged_pages(paged);
  if (unchanged == 0) return "OK";
  return "OK (" + std::to_string(unchanged) + " of " + std::to_string(paged.unchanged.size()) +
         " pages unchanged)";
}

// Writes the pages through the bootloader, reads them back unless told not
// to, and starts the application. Leaves the device in its bootloader when
// anything was not written as sent.
Failure write_and_start(Session& session, Bootloader& bootloader, const PagedImage& paged,
                        const DeviceOptions& options) {
  const std::string what = what_of(paged.image);
  Progress writing("Updating " + what + ": ", " bytes transferred...", paged.image.bytes.size());
  const size_t block_bytes = options.block_bytes == 0 ? kFlashBlockBytes : options.block_bytes;
  if (std::optional<BlockFailure> failed =
          write_flash(bootloader, paged, block_bytes, [&writing](size_t done) { writing.update(done); })) {
    writing.finish("FAILED!");
    return not_started(
        Error("could not write the block at " + hex(failed->address, 4) + ": " + failed->error.message),
        session.place());
  }
  writing.finish(written_outcome(paged));
  if (options.verify) {
    if (Failure failure = verify(bootloader, paged, what, session.place())) return failure;
  }
  if (Failure failure = session.start_application(bootloader, "; the " + what + " was written")) return failure;
  return identified(session, true, "the " + what + " is written");
}

// The page after the font's is read: firmware there is larger than 16 KiB.
// A page that cannot be read is left to the upload, which reads beside it.
void warn_if_firmware_under_font(Bootloader& bootloader) {
  Region after{kFontAddress + kFontBytes, std::vector<uint8_t>(kFlashPageBytes)};
  if (read_region(bootloader, Memory::kFlash, after)) return;
  if (std::optional<Warning> warning = overwrites_firmware(after.bytes)) print_warning(*warning);
}

// Puts the device into its bootloader, keeps what the image's pages hold,
// and installs the image there. Where firmware and font would share pages,
// it says so first.
Failure upload(const Invocation& invocation, const FlashImage& image, Held installed) {
  if (Failure refused = check_fits(image)) return refused;
  if (installed == Held::kFirmware) {
    if (std::optional<Warning> warning = replaces_font(image.address, image.bytes.size())) print_warning(*warning);
  }
  const Options& options = invocation.options;
  Result<Session> session = Session::open(options, invocation.need);
  if (!session) return session.error();
  const bool found_in_bootloader = session->in_bootloader();
  Result<Bootloader> bootloader = session->bootloader("Writing to");
  if (!bootloader) return bootloader.error();
  if (installed == Held::kFont) warn_if_firmware_under_font(*bootloader);
  if (options.backup) {
    print_note(std::string("keeping the ") + kHeldNames[static_cast<int>(installed)] +
               " the device holds before writing over it");
  }
  Result<PagedImage> paged = read_upload_pages(*bootloader, image, options.backup, options.verify);
  Failure kept;
  if (!paged) {
    kept = paged.error();
  } else if (options.backup) {
    kept = keep_pages(session->device(), installed, *paged->held, found_in_bootloader);
  }
  if (kept) return nothing_written(*session, *bootloader, found_in_bootloader, *kept);
  return write_and_start(*session, *bootloader, *paged, options);
}

// ---------------------------------------------------------------------------
// save

struct SaveRequest {
  Held kind = Held::kConfig;
  std::string file;
};

// Flash goes to a .hex name as Intel HEX, which update takes back.
bool saves_hex(const SaveRequest& request) { return has_suffix_ignoring_case(request.file, ".hex"); }

// "[config|firmware|font] FILE".
Result<SaveRequest> save_request(std::span<const std::string> words) {
  if (words.size() > 2) return Error("'" + words[2] + "' is one word too many for save");
  SaveRequest request{Held::kConfig, words.back()};
  if (words.size() == 2) {
    const auto* word = std::ranges::find(kHeldWords, words[0]);
    if (word == std::end(kHeldWords)) {
      return Error("'" + words[0] + "' is nothing save knows; choose config, firmware or font");
    }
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
  if (kind == Held::kFont) return read_font(bootloader);
  Progress reading("Reading application: ", " bytes...", kFlashEnd);
  Result<std::vector<uint8_t>> read = read_firmware(bootloader, [&reading](size_t done) { reading.update(done); });
  reading.finish(read ? "OK" : "FAILED!");
  return read;
}

// The configuration as text, or its image as the EEPROM holds it: a
// damaged one whole, with a warning, since the file is then all there is
// of it.
Result<std::vector<uint8_t>> saved_configuration(Bootloader& bootloader, const std::string& file) {
  Result<std::optional<StoredImage>> held = read_configuration(bootloader);
  if (!held) return held.error();
  if (!*held) return Error("no configuration is stored on the device");
  StoredImage& image = **held;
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
  const std::string text = write_hex(*bytes, request.kind == Held::kFont ? kFontAddress : 0);
  return Saved{{text.begin(), text.end()}, bytes->size()};
}

// A file it replaces goes as convert's output does: kept beside it.
Failure write_saved(const SaveRequest& request, const Saved& saved) {
  if (Failure failure = keep_previous(request.file, saved.content)) return failure;
  if (Failure failure = write_file(request.file, saved.content)) return failure;
  const std::string where = is_dash(request.file) ? "standard output" : request.file;
  print_note("saved " + std::to_string(saved.held) + " bytes of " + kHeldNames[static_cast<int>(request.kind)] +
             " to " + where + (saves_hex(request) ? " as Intel HEX" : ""));
  return {};
}

// ---------------------------------------------------------------------------
// configure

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

// Whether the firmware opened as `before` has restarted since: it left, or
// came back with a new address on the bus.
bool restarted(const Attached& before) {
  std::optional<Attached> now = device_at(before.usb.place, DeviceMode::kFirmware);
  return !now || now->usb.address != before.usb.address;
}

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
    sending.restarted_unanswered = !sending.failure->refused() && restarted(session.device());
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

// The first time a configuration is stored to a device (every time for one
// without a serial number), the one it holds is kept first: one trip
// through its bootloader, which ends with the firmware back.
Failure keep_configuration(Session& session) {
  const std::optional<std::string>& serial = session.device().usb.serial;
  if (serial && is_kept(state_directory(), *serial, kHeldWords[static_cast<int>(Held::kConfig)])) return {};
  const bool found_in_bootloader = session.in_bootloader();
  print_note("keeping what the device holds before the first store: reading it through the bootloader");
  Result<Bootloader> bootloader = session.bootloader("Reading from");
  if (!bootloader) return bootloader.error();
  Failure kept = keep_stored_configuration(*bootloader, session.device());
  // What could not be kept stops the run, with the device where it was.
  if (kept && found_in_bootloader) return kept;
  Failure back = session.start_application(*bootloader);
  return kept ? kept : back;
}

// Sends the image to the firmware, which stores it and restarts.
Failure configure_device(const Invocation& invocation, std::span<const uint8_t> image) {
  const std::string label = "Flashing configuration: " + std::to_string(image.size()) + " bytes...";
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) {
    print_text(label + "failed!\n");
    return session.error();
  }
  if (invocation.options.backup) {
    if (Failure failure = keep_configuration(*session)) return failure;
  }
  if (session->in_bootloader()) {
    if (Failure failure = session->reset()) {
      failure->also.emplace_back("the configuration was not sent; " + whereabouts(session->place()));
      return failure;
    }
  }
  print_text(label);
  Result<Firmware> firmware = session->firmware();
  if (!firmware) {
    print_text("failed!\n");
    return firmware.error();
  }
  Sending sending = send_configuration(*session, *firmware, image, label);
  if (sending.restarted_unanswered) return confirm_stored(*session, image);
  if (sending.failure) {
    print_text("failed!\n");
    return not_stored(*sending.failure, session->usb_timeout() * kAttempts);
  }
  print_text("ok\n");
  if (Failure failure = session->firmware_returns(session->device().usb.address, "; the configuration was stored")) {
    return failure;
  }
  return identified(*session, true, "the configuration is stored");
}

}  // namespace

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
  Result<FirmwareForm> form = firmware_form(name, *data);
  if (!form) return form.error();
  if (*form == FirmwareForm::kIntelHex) {
    print_text("Trying to parse Intel HEX format...");
    std::vector<Warning> warnings;
    Result<HexImage> image = read_hex(name, *data, warnings);
    print_text(image ? "OK\n" : "FAILED!\n");
    print_warnings(warnings);
    if (!image) return image.error();
    if (image->bytes.empty()) return Error(name + ": no firmware in the file");
    print_text("Parsed " + std::to_string(image->bytes.size()) + " bytes starting at " + hex(image->address) + "\n");
    return upload(invocation, FlashImage{image->bytes, image->address}, Held::kFirmware);
  }
  if (data->empty()) return Error(name + ": no firmware in the file");
  return upload(invocation, FlashImage{*data, 0}, Held::kFirmware);
}

Failure run_font_update(const Invocation& invocation) {
  Result<std::vector<uint8_t>> data = read_file(invocation.arguments[0]);
  if (!data) return data.error();
  if (Failure refused = not_a_font(invocation.arguments[0], *data)) return refused;
  Result<Font> font = font_from_file(*data);
  if (!font) return font.error();
  return upload(invocation, FlashImage{*font, kFontAddress}, Held::kFont);
}

Failure run_save(const Invocation& invocation) {
  Result<SaveRequest> request = save_request(invocation.arguments);
  if (!request) return request.error();
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  const bool found_in_bootloader = session->in_bootloader();
  Result<Bootloader> bootloader = session->bootloader("Reading from");
  if (!bootloader) return bootloader.error();
  Result<Saved> content = saved_content(*bootloader, *request);
  Failure saved = content ? write_saved(*request, *content) : Failure(content.error());
  // Reading changed nothing: the device is left as it was found.
  if (found_in_bootloader) return saved;
  Failure back = session->start_application(*bootloader);
  if (saved || back) return saved ? saved : back;
  return identified(*session, !is_dash(request->file));
}

Failure run_identify(const Invocation& invocation) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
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
  if (session->in_bootloader()) {
    print_text("Device already in bootloader mode\n");
    return {};
  }
  return session->boot();
}

Failure run_reset(const Invocation& invocation) {
  Result<Session> session = Session::open(invocation.options, invocation.need);
  if (!session) return session.error();
  if (Failure failure = session->reset()) return failure;
  return identified(*session);
}

Failure run_list(const Invocation&) {
  UsbResult<std::vector<Attached>> attached = attached_devices();
  if (!attached) return Error(attached.error().message);
  if (attached->empty()) {
    print_text("no device attached\n");
    if (std::string hint = absence_hint(); !hint.empty()) print_hint(hint);
  }
  for (const Attached& device : *attached) print_output(describe(device) + "\n");
  if (std::ranges::any_of(*attached, [](const Attached& device) {
        return device.usb.unreadable && device.usb.unreadable->denied();
      })) {
    print_hint(access_hint());
  }
  return {};
}

}  // namespace vl
