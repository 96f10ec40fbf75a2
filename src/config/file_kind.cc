#include "config/file_kind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "config/chip.h"
#include "config/font.h"
#include "config/image.h"

namespace vl {

namespace {

bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }

// Letters, digits, signs, blanks, tabs and line ends, in any encoding that
// keeps ASCII.
bool has_only_text_bytes(std::span<const uint8_t> bytes) {
  return std::ranges::all_of(bytes, [](uint8_t c) { return c >= 0x20 ? c != 0x7F : c == '\t' || is_line_end(c); });
}

// Lines of text: a font has blank rows, whose zero bytes are no text, and
// firmware begins with a jump, whose bytes are none either.
bool is_text(std::span<const uint8_t> bytes) {
  return has_only_text_bytes(bytes) && std::ranges::any_of(bytes, is_line_end);
}

// A first line that is a record: a colon and pairs of hex digits, at least
// the ten of the shortest record.
bool is_hex_records(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.front() != ':' || !has_only_text_bytes(bytes)) return false;
  auto line_end = std::ranges::find_if(bytes, is_line_end);
  auto digits = std::span(bytes.begin() + 1, line_end);
  return digits.size() >= 10 && digits.size() % 2 == 0 &&
         std::ranges::all_of(digits, [](uint8_t c) { return std::isxdigit(c) != 0; });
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
  return static_cast<size_t>(controls) * 10 > start.size();
}

struct Signature {
  std::string_view start;
  FileKind kind;
};

constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1A\n", FileKind::kPng}, Signature{"\xFF\xD8\xFF", FileKind::kJpeg},
    Signature{"GIF87a", FileKind::kGif},             Signature{"GIF89a", FileKind::kGif},
    Signature{"PK\x03\x04", FileKind::kZip},         Signature{"PK\x05\x06", FileKind::kZip},
    Signature{"%PDF-", FileKind::kPdf},              Signature{"\x7F" "ELF", FileKind::kElf},
};

std::optional<FileKind> signed_kind(std::span<const uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (bytes.size() >= signature.start.size() &&
        std::ranges::equal(bytes.first(signature.start.size()), signature.start,
                           [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); })) {
      return signature.kind;
    }
  }
  return std::nullopt;
}

bool is_charset_size(size_t size) { return size == 2048 || size == 4096 || size == kLoadedCharsetBytes; }

bool is_signed(FileKind kind) { return kind >= FileKind::kPng && kind <= FileKind::kElf; }

// "a PNG picture": what the file is, as a refusal names it.
std::string described(FileKind kind, size_t size) {
  switch (kind) {
    case FileKind::kConfigurationImage: return "a configuration image";
    case FileKind::kPng: return "a PNG picture";
    case FileKind::kJpeg: return "a JPEG picture";
    case FileKind::kGif: return "a GIF picture";
    case FileKind::kZip: return "a ZIP archive";
    case FileKind::kPdf: return "a PDF document";
    case FileKind::kElf: return "an ELF program";
    case FileKind::kIntelHex: return "Intel HEX firmware";
    case FileKind::kText: return "text";
    case FileKind::kFont: return "a font (" + std::to_string(size) + " bytes)";
    case FileKind::kCharset: return "a C64 character set (" + std::to_string(size) + " bytes)";
    case FileKind::kFirmware: return "binary data (" + std::to_string(size) + " bytes)";
    case FileKind::kEmpty:
    case FileKind::kUnknown: break;
  }
  return "unknown";
}

// The command that takes a file of the kind, as `argument` names it.
std::string taken_by(FileKind kind, const std::string& argument) {
  switch (kind) {
    case FileKind::kConfigurationImage: return "use 'vistalume configure " + argument + "'";
    case FileKind::kZip: return "unpack it and name the file inside";
    case FileKind::kElf:
      return "'avr-objcopy -O ihex " + argument + " firmware.hex' makes Intel HEX of it, which " +
             "'vistalume update firmware.hex' installs";
    case FileKind::kIntelHex: return "use 'vistalume update " + argument + "'";
    case FileKind::kText: return "a configuration is stored with 'vistalume configure " + argument + "'";
    case FileKind::kFont: return "use 'vistalume font-update " + argument + "'";
    case FileKind::kCharset: return "'vistalume font-convert " + argument + " FONT' makes a font of it";
    case FileKind::kFirmware: return "firmware is installed with 'vistalume update " + argument + "'";
    default: return "no vistalume command takes it";
  }
}

// "pic.png is a PNG picture, not a configuration; no vistalume command
// takes it". "-" is standard input, and FILE in the command.
Error refused(const std::string& name, std::span<const uint8_t> bytes, FileKind kind, const std::string& wanted,
              const std::string& advice = "") {
  const bool from_stdin = is_dash(name);
  return Error((from_stdin ? std::string("standard input") : name) + " is " + described(kind, bytes.size()) +
               ", not " + wanted + "; " + (advice.empty() ? taken_by(kind, from_stdin ? "FILE" : name) : advice));
}

std::string font_pages() {
  return "the font's pages (" + hex(kFontAddress, 4) + " to " + hex(kFontAddress + kFontBytes - 1, 4) + ")";
}

}  // namespace

FileKind file_kind(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return FileKind::kEmpty;
  if (is_image(bytes)) return FileKind::kConfigurationImage;
  if (std::optional<FileKind> kind = signed_kind(bytes)) return *kind;
  if (is_hex_records(bytes)) return FileKind::kIntelHex;
  if (is_text(bytes)) return FileKind::kText;
  if (bytes.size() == kFontBytes) return FileKind::kFont;
  if (is_charset_size(bytes.size())) return FileKind::kCharset;
  return is_binary(bytes) ? FileKind::kFirmware : FileKind::kUnknown;
}

Result<FileKind> configuration_kind(const std::string& name, std::span<const uint8_t> bytes) {
  const FileKind kind = file_kind(bytes);
  switch (kind) {
    case FileKind::kConfigurationImage:
    case FileKind::kText:
    case FileKind::kEmpty:
    case FileKind::kUnknown: return kind;
    default: return refused(name, bytes, kind, "a configuration");
  }
}

// The name decides the form; a file named .hex that is plainly something
// else is refused, and one that is merely no good Intel HEX is left to its
// reader, which names the line.
Result<FirmwareForm> firmware_form(const std::string& name, std::span<const uint8_t> bytes) {
  const FileKind kind = file_kind(bytes);
  if (kind == FileKind::kConfigurationImage || is_signed(kind)) return refused(name, bytes, kind, "firmware");
  if (has_suffix_ignoring_case(name, ".hex")) return FirmwareForm::kIntelHex;
  switch (kind) {
    case FileKind::kIntelHex: return refused(name, bytes, kind, "raw binary", "rename it to end in .hex");
    case FileKind::kText:
    case FileKind::kFont: return refused(name, bytes, kind, "firmware");
    default: break;
  }
  if (!has_suffix_ignoring_case(name, ".bin")) return Error("please supply firmware as a .bin or .hex file");
  return FirmwareForm::kBinary;
}

Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes) {
  const FileKind kind = file_kind(bytes);
  switch (kind) {
    case FileKind::kFont:
    case FileKind::kEmpty:
    case FileKind::kUnknown: return std::nullopt;
    // A font with a little more is taken; font_from_file reads its start.
    case FileKind::kFirmware:
      if (bytes.size() < kCharsetBytes) return std::nullopt;
      return refused(name, bytes, kind, "a font");
    default: return refused(name, bytes, kind, "a font");
  }
}

Failure not_a_charset(const std::string& name, std::span<const uint8_t> bytes) {
  const FileKind kind = file_kind(bytes);
  switch (kind) {
    case FileKind::kCharset:
    case FileKind::kFirmware:
    case FileKind::kEmpty:
    case FileKind::kUnknown: return std::nullopt;
    case FileKind::kFont:
      return refused(name, bytes, kind, "a C64 character set", "it is a font already; " + taken_by(kind, name));
    default: return refused(name, bytes, kind, "a C64 character set");
  }
}

std::optional<Warning> replaces_font(uint32_t address, size_t size) {
  if (uint64_t{address} + size <= kFontAddress || address >= kFontAddress + kFontBytes) return std::nullopt;
  return Warning("the firmware covers " + font_pages() + ": it replaces the font");
}

std::optional<Warning> overwrites_firmware(std::span<const uint8_t> after) {
  if (std::ranges::all_of(after, [](uint8_t byte) { return byte == 0xFF; })) return std::nullopt;
  return Warning("the device's firmware is larger than 16 KiB: it reaches past " + font_pages() +
                 ", and the font may overwrite a part of it");
}

}  // namespace vl
