/*
 * Recognizes a file's kind from its bytes alone: a configuration image through is_image, Intel HEX
 * from its first line, text from its byte values and line ends, binary from how dense its control
 * bytes are, and a font from its length. Each public check returns an Error that names the command
 * to use instead, or std::nullopt to let the upload go on. Each check runs its tests in a fixed
 * order, so an image is named before it could be taken as HEX or text. replaces_font and
 * overwrites_firmware compare an address range or a page of device bytes with the font's pages and
 * give warnings instead.
 */
#include "config/upload_check.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "config/chip.h"
#include "base/files.h"
#include "config/font.h"
#include "config/image.h"

namespace vl {

namespace {

bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }

// Letters, digits, signs, blanks, tabs and line ends, in any encoding that
// keeps ASCII.
bool has_only_text_bytes(std::span<const uint8_t> bytes) {
  // Accepts 0x20 and above except 0x7F, plus tab, LF and CR; bytes of 0x80 and above pass, so
  // UTF-8 and Latin-1 text count as text.
  return std::ranges::all_of(bytes, [](uint8_t c) { return c >= 0x20 ? c != 0x7F : c == '\t' || is_line_end(c); });
}

// Lines of text: a font has blank rows, whose zero bytes are no text, and
// firmware begins with a jump, whose bytes are none either.
bool is_text(std::span<const uint8_t> bytes) {
  // At least one line end is needed, so empty input or 768 colons with no newline is not text.
  return has_only_text_bytes(bytes) && std::ranges::any_of(bytes, is_line_end);
}

// A first line that is a record: a colon and pairs of hex digits, at least
// the ten of the shortest record.
bool is_hex_records(std::span<const uint8_t> bytes) {
  // Every byte of the file must be a text byte before the first line is examined at all.
  if (bytes.empty() || bytes.front() != ':' || !has_only_text_bytes(bytes)) return false;
  // With no line end in the file, find_if returns the end and the whole file is read as the first
  // line.
  auto line_end = std::ranges::find_if(bytes, is_line_end);
  auto digits = std::span(bytes.begin() + 1, line_end);
  // ":00000001FF" has exactly the 10 digits this accepts; an odd count or any non-hex digit fails.
  return digits.size() >= 10 && digits.size() % 2 == 0 &&
         std::ranges::all_of(digits, [](uint8_t c) { return std::isxdigit(c) != 0; });
}

Failure refuse_configuration_image(const std::string& name, std::span<const uint8_t> bytes) {
  if (is_image(bytes)) return Error(name + " is a configuration image; use 'vistalume configure " + name + "'");
  return std::nullopt;
}

Failure refuse_configuration_text(const std::string& name, std::span<const uint8_t> bytes, const std::string& what) {
  if (!is_text(bytes)) return std::nullopt;
  return Error(name + " is text, not " + what + "; a configuration is stored with 'vistalume configure " + name + "'");
}

// Text holds few control bytes besides its white space; firmware holds a
// great many, as its opcodes and data are any byte values.
bool is_binary(std::span<const uint8_t> bytes) {
  constexpr size_t kLooked = 4096;
  const std::span<const uint8_t> start = bytes.first(std::min(bytes.size(), kLooked));
  const auto controls = std::ranges::count_if(start, [](uint8_t byte) {
    return (byte < 0x20 && std::string_view("\t\n\v\f\r").find(static_cast<char>(byte)) == std::string_view::npos) ||
           byte == 0x7F;
  });
  // More than one control byte in ten makes the bytes binary: 11 control bytes among 100 give 110
  // > 100, while 10 give 100, which is not more. Empty input gives 0 > 0 and is not binary.
  return static_cast<size_t>(controls) * 10 > start.size();
}

std::string font_pages() {
  // Formats both ends with four hex digits, giving "(0x4000 to 0x42FF)" in the tests.
  return "the font's pages (" + hex(kFontAddress, 4) + " to " + hex(kFontAddress + kFontBytes - 1, 4) + ")";
}

}  // namespace

Failure not_a_configuration(const std::string& name, std::span<const uint8_t> bytes) {
  const bool from_stdin = is_dash(name);
  const std::string shown = from_stdin ? "standard input" : name;
  // Standard input has no name to repeat, so the hint shows "FILE" in its place.
  const std::string update = "'vistalume update " + (from_stdin ? std::string("FILE") : name) + "'";
  if (is_hex_records(bytes)) return Error(shown + " is Intel HEX firmware; use " + update);
  // An image is left alone even if it is dense with control bytes, so it can go on to be read as a
  // configuration image.
  if (!is_image(bytes) && is_binary(bytes)) {
    return Error(shown + " is neither configuration text nor a configuration image; firmware is installed with " +
                 update);
  }
  return std::nullopt;
}

Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes) {
  // The image test runs before the suffix test, so an image named fw.hex is still refused.
  if (Failure refused = refuse_configuration_image(name, bytes)) return refused;
  // Any other .hex file is left to the HEX reader, even one holding configuration text.
  if (has_suffix_ignoring_case(name, ".hex")) return std::nullopt;
  if (is_hex_records(bytes)) {
    return Error(name + " is Intel HEX firmware; rename it to end in .hex");
  }
  if (Failure refused = refuse_configuration_text(name, bytes, "firmware")) return refused;
  // Only exactly kFontBytes bytes under a .bin name, in any letter case, count as a font; 767 or
  // 769 bytes pass.
  if (bytes.size() == kFontBytes && has_suffix_ignoring_case(name, ".bin")) {
    return Error(name + " holds the " + std::to_string(kFontBytes) + " bytes of a font; use 'vistalume font-update " +
                 name + "'");
  }
  return std::nullopt;
}

Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes) {
  if (Failure refused = refuse_configuration_image(name, bytes)) return refused;
  if (is_hex_records(bytes)) return Error(name + " is Intel HEX firmware; use 'vistalume update " + name + "'");
  if (Failure refused = refuse_configuration_text(name, bytes, "a font")) return refused;
  // Shorter files pass even if they are not the font's length; the tests refuse 2304 bytes and
  // accept 2303.
  if (bytes.size() >= kCharsetBytes) {
    return Error(name + " holds " + std::to_string(bytes.size()) + " bytes; a font holds " +
                 std::to_string(kFontBytes) + ", and 'vistalume font-convert " + name +
                 " FONT' makes one of a C64 character set");
  }
  return std::nullopt;
}

std::optional<Warning> replaces_font(uint32_t address, size_t size) {
  // The ranges are half-open, so address 0 with size 0x4000 ends right at kFontAddress and gives
  // no warning, while size 0x4001 covers its first byte. The sum is taken in 64 bits so that
  // address + size cannot wrap around.
  if (uint64_t{address} + size <= kFontAddress || address >= kFontAddress + kFontBytes) return std::nullopt;
  return Warning("the firmware covers " + font_pages() + ": it replaces the font");
}

std::optional<Warning> overwrites_firmware(std::span<const uint8_t> after) {
  // A page of only 0xFF bytes is erased and gives no warning, and so does an empty span.
  if (std::ranges::all_of(after, [](uint8_t byte) { return byte == 0xFF; })) return std::nullopt;
  return Warning("the device's firmware is larger than 16 KiB: it reaches past " + font_pages() +
                 ", and the font may overwrite a part of it");
}

}  // namespace vl
