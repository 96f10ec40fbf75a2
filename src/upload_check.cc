/*
 * Recognises files handed to the wrong command, by their content and sometimes by their name, and
 * turns each one into an error that names the command meant for it. Each public check runs its
 * tests in a fixed order and returns the first refusal. A file that passes every test gets no
 * failure and is left to the deeper checks of whatever reads it afterwards. A configuration image
 * counts only when read_image also accepts it, so a damaged image is not refused as one.
 */
#include "upload_check.h"

#include <algorithm>
#include <string_view>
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
  // Only a file that parses and holds at least one data byte counts; the warnings are collected
  // only to be dropped.
  Result<HexImage> image = read_hex("", bytes, warnings);
  return image && image->size > 0;
}

// The first line is an Intel HEX record: a colon, then hexadecimal digits
// only. No configuration begins so.
bool looks_like_intel_hex(std::span<const uint8_t> bytes) {
  // A colon and ten hex digits: byte count, address, record type and checksum, with no data.
  constexpr size_t kShortestRecord = 11;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Only the first line is looked at, up to its CR or LF, or the whole text when it has neither.
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  return line.size() >= kShortestRecord && line.front() == ':' &&
         line.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string_view::npos;
}

// Text holds few control bytes besides its white space; firmware holds a
// great many, as its opcodes and data are any byte values.
bool is_binary(std::span<const uint8_t> bytes) {
  // Only the first 4096 bytes are counted, so a long file costs little.
  constexpr size_t kLooked = 4096;
  const std::span<const uint8_t> start = bytes.first(std::min(bytes.size(), kLooked));
  const auto controls = std::ranges::count_if(start, [](uint8_t byte) {
    return (byte < 0x20 && std::string_view("\t\n\v\f\r").find(static_cast<char>(byte)) == std::string_view::npos) ||
           byte == 0x7F;
  });
  // Binary when more than a tenth are control bytes: of 4096 bytes, 410 are enough (4100 > 4096)
  // and 409 are not. An empty file is never binary.
  return static_cast<size_t>(controls) * 10 > start.size();
}

}  // namespace

Failure not_a_configuration(const std::string& name, std::span<const uint8_t> bytes) {
  // "-" is shown as standard input, and the suggested command then takes FILE in place of a name.
  const bool from_stdin = name == "-";
  const std::string shown = from_stdin ? "standard input" : name;
  const std::string update = "'vistalume update " + (from_stdin ? std::string("FILE") : name) + "'";
  if (looks_like_intel_hex(bytes)) return Error(shown + " is Intel HEX firmware; use " + update);
  // Only is_image guards here, so anything shaped like an image, even one that read_image would
  // refuse, is left to the configuration reader.
  if (!is_image(bytes) && is_binary(bytes)) {
    return Error(shown + " is neither configuration text nor a configuration image; firmware is installed with " +
                 update);
  }
  return std::nullopt;
}

Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes) {
  if (Failure image = configuration_image(name, bytes)) return image;
  // Size and suffix must both match, the suffix in any case, so a .hex file of 768 bytes passes.
  if (bytes.size() == kFontBytes && has_suffix_ignoring_case(name, ".bin")) {
    return Error(name + " holds the " + std::to_string(kFontBytes) + " bytes of a font; use 'vistalume font-update " +
                 name + "'");
  }
  return std::nullopt;
}

Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes) {
  if (Failure image = configuration_image(name, bytes)) return image;
  if (is_hex_firmware(bytes)) return Error(name + " is Intel HEX firmware; use 'vistalume update " + name + "'");
  // The tests put this limit between 2303 bytes, which pass as a font with some bytes more, and
  // 2304, which are refused.
  if (bytes.size() >= kCharsetBytes) {
    return Error(name + " holds " + std::to_string(bytes.size()) + " bytes; a font holds " +
                 std::to_string(kFontBytes) + ", and 'vistalume font-convert " + name +
                 " FONT' makes one of a C64 character set");
  }
  return std::nullopt;
}

}  // namespace vl
