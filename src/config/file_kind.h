// What a file is, told by its content alone, and the one place that decides
// whether a command takes it. A file another command takes is refused before
// anything is sent or written, with the command that takes it; a damaged one
// is told by what it begins with, so that it is refused as well as a whole one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/diagnostic.h"

namespace vl {

enum class FileKind {
  kEmpty,
  kConfigurationImage,  // begins with the image's magic
  kPng,
  kJpeg,
  kGif,
  kZip,
  kPdf,
  kElf,
  kIntelHex,  // a first line that is a record
  kText,      // lines of text
  kFont,      // the 768 bytes of the device's font
  kCharset,   // as long as a C64 character set: 2048, 4096 or 4098 bytes
  kFirmware,  // binary bytes, as code and data are
  kUnknown,   // none of these: left to the reader of what the command takes
};

FileKind file_kind(std::span<const uint8_t> bytes);

// A configuration as text or as its image: any other kind is refused.
// "-" is standard input.
Result<FileKind> configuration_kind(const std::string& name, std::span<const uint8_t> bytes);

// Firmware as update takes it: Intel HEX in a file named .hex, raw binary
// in one named .bin.
enum class FirmwareForm { kIntelHex, kBinary };
Result<FirmwareForm> firmware_form(const std::string& name, std::span<const uint8_t> bytes);

// A font as font-update takes it: a file as long as a C64 character set or
// a great deal longer than a font holds something else.
Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes);

// A C64 character set as font-convert takes it.
Failure not_a_charset(const std::string& name, std::span<const uint8_t> bytes);

// Firmware placed anywhere in the font's pages (0x4000 to 0x42FF) replaces
// the font: said before it is written, since the device draws no text
// without it.
std::optional<Warning> replaces_font(uint32_t address, size_t size);

// A font installed over firmware that reaches past the font's pages (the
// page after them, `after`, holds more than erased bytes) may overwrite a
// part of it. Firmware that ends inside the font's pages cannot be told
// from a font there, and is not seen.
std::optional<Warning> overwrites_firmware(std::span<const uint8_t> after);

}  // namespace vl
