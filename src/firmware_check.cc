/*
 * Decides whether a file is plainly not firmware: a configuration image that also reads as one, or
 * a .bin of exactly kFontBytes. Each refusal names the command the file belongs to, and anything
 * else passes with no message.
 */
#include "firmware_check.h"

#include "files.h"
#include "font.h"
#include "image.h"

namespace vl {

Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes) {
  if (is_image(bytes) && read_image(bytes)) {
    return Error(name + " is a configuration image; use 'vistalume configure " + name + "'");
  }
  if (bytes.size() == kFontBytes && has_suffix_ignoring_case(name, ".bin")) {
    return Error(name + " holds the " + std::to_string(kFontBytes) + " bytes of a font; use 'vistalume font-update " +
                 name + "'");
  }
  return std::nullopt;
}

}  // namespace vl
