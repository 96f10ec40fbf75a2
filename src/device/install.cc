#include "device/install.h"

#include <optional>
#include <string>

#include "base/report.h"
#include "config/chip.h"
#include "config/file_kind.h"
#include "config/font.h"
#include "config/intelhex.h"
#include "device/store.h"

namespace vl {

namespace {

// Why the application was not started after a failure in the bootloader.
Error not_started(Error cause, const Session& session) {
  cause.also.emplace_back("the application was not started; " + session.whereabouts());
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
Failure verify(Bootloader& bootloader, const PagedImage& paged, const std::string& what, const Session& session) {
  Progress reading("Verifying " + what + ": ", " bytes...", paged.image.bytes.size());
  Verification verification = verify_flash(bootloader, paged, [&reading](size_t done) { reading.update(done); });
  if (verification.mismatch) {
    reading.finish("FAILED!");
    return not_started(Error(mismatch_text(*verification.mismatch)), session);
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
Result<PagedImage> read_upload_pages(Bootloader& bootloader, const FlashImage& image, bool backing_up,
                                     bool verifying) {
  std::optional<Progress> reading;
  BlockProgress progress;
  if (backing_up) {
    reading.emplace("Reading " + what_of(image) + ": ", " bytes...", paged_size(image));
    progress = [&reading](size_t done) { reading->update(done); };
  }
  Result<PagedImage, BlockFailure> paged =
      read_pages(bootloader, image, backing_up ? PageRead::kWhole : PageRead::kEdges, verifying, progress);
  if (reading) reading->finish(paged ? "OK" : "FAILED!");
  if (!paged) {
    Error error("could not read the flash at " + hex(paged.error().address, 4) + ": " + paged.error().error.message);
    return backing_up ? without_backup(error) : error;
  }
  return std::move(*paged);
}

// Nothing was written: the device is left where it was found.
Error nothing_written(Session& session, Bootloader& bootloader, bool found_in_bootloader, Error error) {
  if (!found_in_bootloader) {
    if (Failure back = session.start_application(bootloader)) error.also.push_back(*back);
  }
  error.also.emplace_back("nothing was written; " + session.whereabouts());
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
Failure write_and_start(Session& session, Bootloader& bootloader, const PagedImage& paged) {
  const DeviceOptions& options = session.options();
  const std::string what = what_of(paged.image);
  Progress writing("Updating " + what + ": ", " bytes transferred...", paged.image.bytes.size());
  const size_t block_bytes = options.block_bytes == 0 ? kFlashBlockBytes : options.block_bytes;
  if (std::optional<BlockFailure> failed =
          write_flash(bootloader, paged, block_bytes, [&writing](size_t done) { writing.update(done); })) {
    writing.finish("FAILED!");
    return not_started(
        Error("could not write the block at " + hex(failed->address, 4) + ": " + failed->error.message), session);
  }
  writing.finish(written_outcome(paged));
  if (options.verify) {
    if (Failure failure = verify(bootloader, paged, what, session)) return failure;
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

}  // namespace

Result<FlashFile> firmware_in(const std::string& name, std::span<const uint8_t> data) {
  Result<FirmwareForm> form = firmware_form(name, data);
  if (!form) return form.error();
  if (*form == FirmwareForm::kBinary) {
    if (data.empty()) return Error(name + ": no firmware in the file");
    return FlashFile{{data.begin(), data.end()}, 0};
  }
  print_text("Trying to parse Intel HEX format...");
  std::vector<Warning> warnings;
  Result<HexImage> image = read_hex(name, data, warnings);
  print_text(image ? "OK\n" : "FAILED!\n");
  print_warnings(warnings);
  if (!image) return image.error();
  if (image->bytes.empty()) return Error(name + ": no firmware in the file");
  print_text("Parsed " + std::to_string(image->bytes.size()) + " bytes starting at " + hex(image->address) + "\n");
  return FlashFile{std::move(image->bytes), image->address};
}

Result<FlashFile> font_in(const std::string& name, std::span<const uint8_t> data) {
  if (Failure refused = not_a_font(name, data)) return *refused;
  Result<Font> font = font_from_file(data);
  if (!font) return font.error();
  return FlashFile{{font->begin(), font->end()}, kFontAddress};
}

Failure check_install(const FlashImage& image, Held installed) {
  if (Failure refused = check_fits(image)) return refused;
  if (installed == Held::kFirmware) {
    if (std::optional<Warning> warning = replaces_font(image.address, image.bytes.size())) print_warning(*warning);
  }
  return {};
}

Failure install(Session& session, Backups* backups, const FlashImage& image, Held installed) {
  const bool found_in_bootloader = session.in_bootloader();
  Result<Bootloader> bootloader = session.bootloader("Writing to");
  if (!bootloader) return bootloader.error();
  if (installed == Held::kFont) warn_if_firmware_under_font(*bootloader);
  if (backups) {
    print_note(std::string("keeping the ") + kHeldNames[static_cast<int>(installed)] +
               " the device holds before writing over it");
  }
  Result<PagedImage> paged = read_upload_pages(*bootloader, image, backups != nullptr, session.options().verify);
  Failure kept;
  if (!paged) {
    kept = paged.error();
  } else if (backups) {
    kept = back_up_pages(*backups, session.device(), installed, *paged->held, found_in_bootloader);
  }
  if (kept) return nothing_written(session, *bootloader, found_in_bootloader, *kept);
  return write_and_start(session, *bootloader, *paged);
}

}  // namespace vl
