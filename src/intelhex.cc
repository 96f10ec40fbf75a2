/*
 * Turns Intel HEX text into a flat memory image. A reader fed one character at a time keeps its
 * whole position in one ihex_state, so the text may arrive in pieces. On a record's checksum byte
 * or on the next ':' it calls ihex_end_read, which checks the sum and passes the record to an
 * ihex_handler. readhex drives the reader with ImageBuilder, which copies data records to their
 * absolute addresses in a 128 KiB array and then shifts the used span to the front.
 */
#include "intelhex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>

namespace vl {

namespace {

constexpr ihex_flags_t kTypeMask = 0x07;
constexpr int kStateShift = 3;
constexpr ihex_flags_t kStateMask = 0x0F << kStateShift;

ihex_read_state read_state(const ihex_state& state) {
  return static_cast<ihex_read_state>((state.flags & kStateMask) >> kStateShift);
}

void set_read_state(ihex_state& state, ihex_read_state next) {
  state.flags = static_cast<ihex_flags_t>((state.flags & ~kStateMask) | (next << kStateShift));
}

ihex_record_type_t record_type(const ihex_state& state) { return state.flags & kTypeMask; }

// A table rather than comparisons: this runs for every character of the
// file, and branches on a mix of digits and letters are mispredicted often.
constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> digits{};
  // Any other byte maps to -1 and is skipped, so blanks, line ends and stray text between fields
  // are ignored.
  digits.fill(-1);
  for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) digits[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) digits[c] = static_cast<int8_t>(c - 'a' + 10);
  return digits;
}();

int hex_digit(uint8_t c) { return kHexDigits[c]; }

// Completes the byte whose high digit is already in data[length].
uint8_t complete_byte(ihex_state& state, int digit) {
  state.data[state.length] = static_cast<uint8_t>(state.data[state.length] + digit);
  return state.data[state.length];
}

void read_low_digit(ihex_state& state, int digit, ihex_handler& handler) {
  const uint8_t byte = complete_byte(state, digit);
  switch (read_state(state)) {
    case READ_COUNT_LOW:
      state.line_length = byte;
      break;
    case READ_ADDRESS_MSB_LOW:
      // Keeps the upper half set by an extended linear address record and clears the low byte,
      // which READ_ADDRESS_LSB_LOW then fills.
      state.address = (state.address & 0xFFFF0000u) + byte * 256u;
      break;
    case READ_ADDRESS_LSB_LOW:
      state.address = (state.address & ~0xFFu) | byte;
      break;
    case READ_RECORD_TYPE_LOW:
      if (byte >= 8) {  // not a type this reader knows: skip to the next ':'
        handler.ihex_record_dropped(state, byte);
        // Flags of 0 mean READ_WAIT_FOR_START, so the rest of the record is ignored until the next
        // ':'.
        state.flags = 0;
        state.length = 0;
        return;
      }
      state.flags = static_cast<ihex_flags_t>((state.flags & ~kTypeMask) | byte);
      break;
    default:  // READ_DATA_LOW
      // Once line_length bytes are complete, the next byte is the checksum. With a count of 0, the
      // first byte after the type already is the checksum.
      if (state.length < state.line_length) {
        ++state.length;
        set_read_state(state, READ_DATA_HIGH);
      } else {
        ihex_end_read(state, handler);  // that was the checksum
      }
      return;
  }
  set_read_state(state, static_cast<ihex_read_state>(read_state(state) + 1));
}

}  // namespace

void ihex_begin_read(ihex_state& state) { state = ihex_state{}; }

void ihex_read_byte(ihex_state& state, uint8_t c, ihex_handler& handler) {
  if (c == '\n') ++state.line;
  if (c == ':') {
    // A ':' finishes any record in progress as far as it was read, even without its checksum.
    ihex_end_read(state, handler);
    state.record_line = state.line;
    set_read_state(state, READ_COUNT_HIGH);
    return;
  }
  const int digit = hex_digit(c);
  const ihex_read_state now = read_state(state);
  if (digit < 0 || now == READ_WAIT_FOR_START) return;
  if (now % 2 == 1) {
    state.data[state.length] = static_cast<uint8_t>(digit * 16);
    set_read_state(state, static_cast<ihex_read_state>(now + 1));
  } else {
    read_low_digit(state, digit, handler);
  }
}

void ihex_read_bytes(ihex_state& state, std::span<const uint8_t> text, ihex_handler& handler) {
  for (uint8_t c : text) ihex_read_byte(state, c, handler);
}

void ihex_end_read(ihex_state& state, ihex_handler& handler) {
  const ihex_record_type_t type = record_type(state);
  // Skips both the waiting state and an empty data record, since each leaves length and type at 0.
  if (state.length > 0 || type != IHEX_DATA_RECORD) {
    uint8_t sum = static_cast<uint8_t>(state.length + type + (state.address >> 8) + state.address);
    for (int i = 0; i < state.length; ++i) sum = static_cast<uint8_t>(sum + state.data[i]);
    // Only the low 8 bits of each term count. For ":0400000001020304F2" the sum is 4+1+2+3+4 =
    // 0x0E, its negation 0xF2 equals the last byte, and checksum is 0.
    const uint8_t checksum = static_cast<uint8_t>(-sum) ^ state.data[state.length];
    if (handler.ihex_data_read(state, type, checksum)) {
      // Big-endian: 00 01 in a type 4 record sets the upper address half to 0x10000.
      const uint16_t value = static_cast<uint16_t>(state.data[0] * 256 + state.data[1]);
      if (type == IHEX_EXTENDED_LINEAR_ADDRESS_RECORD) {
        state.address = (state.address & 0xFFFFu) | (uint32_t{value} << 16);
      } else if (type == IHEX_EXTENDED_SEGMENT_ADDRESS_RECORD) {
        state.segment = value;
      }
    }
  }
  // Back to waiting; segment and the upper address half carry over to later records.
  state.length = 0;
  state.flags = 0;
}

namespace {

// Lays the data records out in the working image, indexed by absolute
// address, and notes whether the text held an end-of-file record.
class ImageBuilder final : public ihex_handler {
 public:
  explicit ImageBuilder(HexImage& image) : image_(image) {}

  ihex_bool_t ihex_data_read(const ihex_state& state, ihex_record_type_t type,
                             uint8_t checksum) override {
    if (checksum != 0) {
      image_.warnings +=
          "warning: line " + std::to_string(state.record_line) + ": checksum mismatch\n";
    }
    // An end-of-file record counts even with a bad checksum, and records after it are still read.
    if (type == IHEX_END_OF_FILE_RECORD) successful_ = true;
    if (type == IHEX_DATA_RECORD) store(state);
    // Always true, so extended address records apply even when their checksum fails.
    return true;
  }

  // Still skipped, but never silently: the file may not be what it seems.
  void ihex_record_dropped(const ihex_state& state, uint8_t type) override {
    char warning[80];
    std::snprintf(warning, sizeof warning, "warning: line %d: record of unknown type 0x%02X ignored\n",
                  state.record_line, type);
    image_.warnings += warning;
  }

  bool successful() const { return successful_; }
  const std::string& error() const { return error_; }

  // Moves the data to the start of the image: byte k is the byte at the
  // lowest address + k.
  void finish() {
    // An end_ of 0 means nothing was stored, and an address of 0 means the data already starts at
    // the front.
    if (end_ == 0 || image_.address == 0) return;
    auto& bytes = image_.bytes;
    // Data at 0x1000 to 0x1001 moves to 0 and 1; from size on, its old place included, the bytes
    // become 0xFF again.
    std::copy(bytes.begin() + image_.address, bytes.begin() + end_, bytes.begin());
    std::fill(bytes.begin() + image_.size, bytes.end(), 0xFF);
  }

 private:
  void store(const ihex_state& state) {
    // Computed wide: segment * 16 + address can pass 32 bits.
    const uint64_t at = uint64_t{state.segment} * 16 + state.address;
    const uint64_t end = at + state.length;
    // Data ending exactly at kHexImageBytes fits. Only the first overflow sets error_; reading
    // goes on, and warnings still collect.
    if (end > kHexImageBytes) {
      if (error_.empty()) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "error: line %d: data at address 0x%llX lies beyond the %u KiB image\n",
                      state.record_line,
                      static_cast<unsigned long long>(std::max<uint64_t>(at, kHexImageBytes)),
                      kHexImageBytes / 1024);
        error_ = message;
      }
      return;
    }
    std::copy_n(state.data.begin(), state.length, image_.bytes.begin() + static_cast<ptrdiff_t>(at));
    // address starts at 0xFFFFFFFF, so the first record sets it; size includes any gaps between
    // records.
    image_.address = std::min(image_.address, static_cast<uint32_t>(at));
    end_ = std::max(end_, static_cast<uint32_t>(end));
    image_.size = static_cast<int>(end_ - image_.address);
  }

  HexImage& image_;
  uint32_t end_ = 0;  // one past the highest address of any data byte
  bool successful_ = false;
  std::string error_;
};

}  // namespace

bool readhex(const std::string& name, std::span<const uint8_t> text, HexImage& image,
             std::string& error) {
  // Moved into image only on success, so a failed read leaves the caller's image unchanged.
  HexImage result;
  result.bytes.assign(kHexImageBytes, 0xFF);
  result.address = 0xFFFFFFFF;
  ImageBuilder builder(result);
  ihex_state state;
  ihex_begin_read(state);
  ihex_read_bytes(state, text, builder);
  ihex_end_read(state, builder);
  // An overflow error comes before a missing end-of-file record.
  if (!builder.error().empty()) {
    error = result.warnings + builder.error();
    return false;
  }
  if (!builder.successful()) {
    error = result.warnings + name + ": " + std::strerror(EINVAL) + "\n";
    return false;
  }
  builder.finish();
  image = std::move(result);
  return true;
}

}  // namespace vl
