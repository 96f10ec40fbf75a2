#include "device_commands.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "config.h"
#include "config_report.h"
#include "convert.h"
#include "device.h"
#include "files.h"
#include "firmware_check.h"
#include "font.h"
#include "image.h"
#include "intelhex.h"
#include "report.h"
#include "upload.h"

namespace vl {

namespace {

// An empty image would still send its closing block of 0xFF to address 0
// and wipe the start of the application: there is nothing to install.
bool install(Link& link, const std::string& firmware, std::span<const uint8_t> image, uint32_t address) {
  if (image.empty()) {
    std::fprintf(stderr, "error: %s: no firmware in the file\n", firmware.c_str());
    return false;
  }
  return program(link, kBootloaderWriteFlash, image, address);
}

bool configure(Link& link, const std::string& input, bool strict) {
  bool from_stdin = input.empty() || input.front() == '-';
  if (from_stdin) std::fputs("Reading from stdin...\n", stderr);
  Result<std::vector<uint8_t>> bytes = read_file(from_stdin ? "-" : input);
  if (!bytes) {
    print_error(bytes.error());
    return false;
  }
  std::fprintf(stderr, "Reading %s...\n", input.c_str());

  std::vector<Warning> read_warnings;
  Result<Config> config = read_configuration(*bytes, read_warnings);
  if (!config) {
    print_error(config.error());
    return false;
  }
  std::vector<uint8_t> image = write_image(*config);
  if (!report_for_storing(*config, std::move(read_warnings), image.size(), strict)) return false;

  if (usb_ping(link.usbasp)) reset(link);
  std::fprintf(stderr, "Flashing configuration: %zu bytes...", image.size());
  std::fflush(stderr);
  if (!store_configuration(link, image)) {
    std::fputs("failed!\n", stderr);
    usb_hint_if_denied(link.vistalume);
    return false;
  }
  std::fputs("ok\n", stderr);
  return wait(link, link.vistalume, "Resetting device");
}

bool update(Link& link, const std::string& firmware) {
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
    if (image->size > 0) std::fprintf(stderr, "Parsed %d bytes starting at 0x%02X\n", image->size, image->address);
    return install(link, firmware, std::span(image->bytes).first(static_cast<size_t>(image->size)),
                   image->address);
  }
  if (has_suffix_ignoring_case(firmware, ".bin")) return install(link, firmware, *data, 0);
  std::fputs("error: please supply firmware as a .bin or .hex file\n", stderr);
  return false;
}

bool font_update(Link& link, const std::string& font) {
  Result<std::vector<uint8_t>> data = read_file(font);
  if (!data) {
    print_error(data.error());
    return false;
  }
  Result<Font> bytes = font_from_file(*data);
  if (!bytes) {
    print_error(bytes.error());
    return false;
  }
  return program(link, kBootloaderWriteFlash, *bytes, kFontAddress);
}

}  // namespace

bool run_configure(const Invocation& invocation) {
  Link link = prepare_devices();
  return configure(link, invocation.arguments[0], invocation.options.strict);
}

bool run_update(const Invocation& invocation) {
  Link link = prepare_devices();
  return update(link, invocation.arguments[0]);
}

bool run_font_update(const Invocation& invocation) {
  Link link = prepare_devices();
  return font_update(link, invocation.arguments[0]);
}

bool run_identify(const Invocation&) {
  Link link = prepare_devices();
  return identify(link);
}

bool run_boot(const Invocation&) {
  Link link = prepare_devices();
  return boot(link);
}

bool run_reset(const Invocation&) {
  Link link = prepare_devices();
  return reset(link);
}

}  // namespace vl
