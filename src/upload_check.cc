#include "upload_check.h"

#include <vector>

#include "files.h"
#include "font.h"
#include "image.h"
#include "intelhex.h"

namespace vl {

namespace {

Failure configuration_image(const std::string& name, std::span<const uint8_t> bytes) {
  if (is_image(bytes) && read_image(bytes)) {
    return Error(name + " is a configuration image; use 'vistalume configure " + name + "'");
  }
  return std::nullopt;
}

bool is_hex_firmware(std::span<const uint8_t> bytes) {
  std::vector<Warning> warnings;
  if (bytes.empty() || bytes.front() != ':') return false;
  Result<HexImage> image = read_hex("", bytes, warnings);
  return image && image->size > 0;
}

}  // namespace

Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes) {
  if (Failure image = configuration_image(name, bytes)) return image;
  if (bytes.size() == kFontBytes && has_suffix_ignoring_case(name, ".bin")) {
    return Error(name + " holds the " + std::to_string(kFontBytes) + " bytes of a font; use 'vistalume font-update " +
                 name + "'");
  }
  return std::nullopt;
}

Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes) {
  if (Failure image = configuration_image(name, bytes)) return image;
  if (is_hex_firmware(bytes)) return Error(name + " is Intel HEX firmware; use 'vistalume update " + name + "'");
  if (bytes.size() >= kCharsetBytes) {
    return Error(name + " holds " + std::to_string(bytes.size()) + " bytes; a font holds " +
                 std::to_string(kFontBytes) + ", and 'vistalume font-convert " + name +
                 " FONT' makes one of a C64 character set");
  }
  return std::nullopt;
}

}  // namespace vl
