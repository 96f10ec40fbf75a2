// Intel HEX text to a flat memory image. A small streaming reader takes the
// text one character at a time and hands each finished record to a handler;
// readhex lays the data records out in a 128 KiB working image.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vl {

using ihex_address_t = uint32_t;
using ihex_segment_t = uint16_t;
using ihex_flags_t = uint8_t;
using ihex_bool_t = uint8_t;
using ihex_record_type_t = uint8_t;

enum ihex_record_type : ihex_record_type_t {
  IHEX_DATA_RECORD = 0,
  IHEX_END_OF_FILE_RECORD = 1,
  IHEX_EXTENDED_SEGMENT_ADDRESS_RECORD = 2,
  IHEX_START_SEGMENT_ADDRESS_RECORD = 3,
  IHEX_EXTENDED_LINEAR_ADDRESS_RECORD = 4,
  IHEX_START_LINEAR_ADDRESS_RECORD = 5,
};

// Odd states expect the high digit of a byte, even ones its low digit.
enum ihex_read_state : uint8_t {
  READ_WAIT_FOR_START = 0,
  READ_COUNT_HIGH = 1,
  READ_COUNT_LOW = 2,
  READ_ADDRESS_MSB_HIGH = 3,
  READ_ADDRESS_MSB_LOW = 4,
  READ_ADDRESS_LSB_HIGH = 5,
  READ_ADDRESS_LSB_LOW = 6,
  READ_RECORD_TYPE_HIGH = 7,
  READ_RECORD_TYPE_LOW = 8,
  READ_DATA_HIGH = 9,
  READ_DATA_LOW = 10,
};

// The reader's whole state: one record at a time.
struct ihex_state {
  // Upper half: the last extended linear address; lower half: the address
  // field of the record being read.
  ihex_address_t address = 0;
  ihex_segment_t segment = 0;  // the last extended segment address
  // Bits 0 to 2: the record type; bits 3 to 6: the ihex_read_state.
  ihex_flags_t flags = 0;
  uint8_t line_length = 0;  // the record's byte count
  uint8_t length = 0;       // data bytes read completely
  // The data bytes, then at index length the byte read last (the checksum
  // once the record is complete). 255 data bytes and a checksum fit.
  std::array<uint8_t, 256> data{};
  // Line numbers (from 1) for messages: where the text stands, and where the
  // record being read began.
  int line = 1;
  int record_line = 1;
};

// Receives every finished record.
class ihex_handler {
 public:
  // checksum is 0 for an intact record. Returning true lets the reader apply
  // an extended address record.
  virtual ihex_bool_t ihex_data_read(const ihex_state& state, ihex_record_type_t type,
                                     uint8_t checksum) = 0;
  // A record of type 8 or more, which the reader skips up to the next ':'.
  virtual void ihex_record_dropped(const ihex_state& state, uint8_t type) = 0;

 protected:
  ~ihex_handler() = default;
};

void ihex_begin_read(ihex_state& state);
void ihex_read_byte(ihex_state& state, uint8_t c, ihex_handler& handler);
void ihex_read_bytes(ihex_state& state, std::span<const uint8_t> text, ihex_handler& handler);
// Finishes the record in progress, if any; the user calls it once after the
// last character, so that a record cut short by the end of the text counts.
void ihex_end_read(ihex_state& state, ihex_handler& handler);

inline constexpr uint32_t kHexImageBytes = 0x20000;

struct HexImage {
  // kHexImageBytes long: byte k is the byte at address + k for k below size;
  // positions that no record filled hold 0xFF.
  std::vector<uint8_t> bytes;
  int size = 0;
  uint32_t address = 0;  // 0xFFFFFFFF when the text holds no data
  std::string warnings;  // one line per damaged record, for standard error
};

// Reads Intel HEX text from the file named name. Fails when the text holds no
// end-of-file record (the message names the file as an invalid argument) or
// places data at or above kHexImageBytes (the message names the line).
bool readhex(const std::string& name, std::span<const uint8_t> text, HexImage& image,
             std::string& error);

}  // namespace vl
