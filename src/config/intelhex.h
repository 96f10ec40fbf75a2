// Intel HEX text to a flat memory image of at most 128 KiB, and back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

inline constexpr uint32_t kHexImageBytes = 0x20000;

struct HexImage {
  // From the lowest address that a record filled to the highest: byte k is
  // the byte at address + k; positions between records hold 0xFF. Empty
  // when the text holds no data.
  std::vector<uint8_t> bytes;
  uint32_t address = 0xFFFFFFFF;  // when the text holds no data
};

// Reads the Intel HEX text of the file named name. A record runs from its ':'
// to the next ':' or the end of the text; its bytes are the pairs of hex
// digits there, anything else between them is skipped, and so is all that
// follows its checksum. A record of a type this reader does not know is
// skipped with a warning. Fails on the first damaged record, a wrong or
// missing checksum, since a damaged download must never reach the device;
// when the text places data at or above kHexImageBytes; and when it holds
// no end-of-file record (naming the file as an invalid argument). Warnings
// are appended to warnings whether or not it fails. Each finding but the
// last names its place as "NAME:LINE: ...".
Result<HexImage> read_hex(std::string_view name, std::span<const uint8_t> text, std::vector<Warning>& warnings);

// The Intel HEX text of bytes placed at address, which read_hex reads back
// as they are: data records of kHexRecordBytes (a record never crosses a
// 64 KiB boundary), an extended linear address record wherever the upper
// half of the address changes from 0 or from the record before, and the
// end-of-file record, one to a line.
inline constexpr size_t kHexRecordBytes = 16;
std::string write_hex(std::span<const uint8_t> bytes, uint32_t address);

}  // namespace vl
