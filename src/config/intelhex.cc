#include "config/intelhex.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace vl {

namespace {

enum RecordType : uint8_t {
  kData = 0,
  kEndOfFile = 1,
  kExtendedSegmentAddress = 2,
  kExtendedLinearAddress = 4,
  // Types 3, 5, 6 and 7 are read and change nothing; from here on the
  // record is skipped.
  kFirstUnknownType = 8,
};

// Byte count, address (two bytes) and type.
constexpr size_t kHeaderBytes = 4;

// A table rather than comparisons: this runs for every character of the
// file, and branches on a mix of digits and letters are mispredicted often.
constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> digits{};
  digits.fill(-1);
  for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) digits[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) digits[c] = static_cast<int8_t>(c - 'a' + 10);
  return digits;
}();

struct Record {
  // The header, up to 255 data bytes and the checksum.
  std::array<uint8_t, kHeaderBytes + 255 + 1> bytes;
  size_t size = 0;  // complete bytes read
  int line = 0;     // the line of its ':'

  bool has_type() const { return size >= kHeaderBytes; }
  uint8_t count() const { return bytes[0]; }
  uint16_t address() const { return static_cast<uint16_t>(bytes[1] << 8 | bytes[2]); }
  uint8_t type() const { return bytes[3]; }
  bool complete() const { return has_type() && size == kHeaderBytes + count() + 1; }
  std::span<const uint8_t> data() const {
    return std::span(bytes).subspan(kHeaderBytes, std::min<size_t>(size - kHeaderBytes, count()));
  }
  // Of a complete record: its last byte, and the byte that makes the sum
  // of all its bytes 0.
  uint8_t stated_checksum() const { return bytes[size - 1]; }
  uint8_t needed_checksum() const {
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(-sum);
  }
  // The 16-bit value of an address record; bytes it lacks count as 0.
  uint16_t value() const {
    std::span<const uint8_t> value = data();
    return static_cast<uint16_t>((value.size() > 0 ? value[0] << 8 : 0) | (value.size() > 1 ? value[1] : 0));
  }
};

// Reads the bytes of a record from the text between its ':' and the next:
// pairs of hex digits, skipping anything else, up to the checksum.
void read_bytes(const uint8_t* text, const uint8_t* end, Record& record) {
  size_t wanted = record.bytes.size();
  while (record.size < wanted) {
    int high;
    do {
      if (text == end) return;
      high = kHexDigits[*text++];
    } while (high < 0);
    int low;
    do {
      if (text == end) return;
      low = kHexDigits[*text++];
    } while (low < 0);
    record.bytes[record.size++] = static_cast<uint8_t>(high << 4 | low);
    if (record.size == kHeaderBytes) {
      if (record.type() >= kFirstUnknownType) return;
      wanted = kHeaderBytes + record.count() + 1;
    }
  }
}

// Lays the data records out in the working image, indexed by absolute
// address, and notes whether the text held an end-of-file record.
class HexReader {
 public:
  HexReader(std::string_view name, std::vector<Warning>& warnings)
      : name_(name), warnings_(warnings), memory_(kHexImageBytes, 0xFF) {}

  Result<HexImage> read(std::span<const uint8_t> text) {
    const uint8_t* end = text.data() + text.size();
    const uint8_t* colon = find_colon(text.data(), end);
    const uint8_t* counted = text.data();  // lines are counted up to here
    int line = 1;
    while (colon != end) {
      line += static_cast<int>(std::count(counted, colon, '\n'));
      counted = colon;
      const uint8_t* next = find_colon(colon + 1, end);
      Record record;
      record.line = line;
      read_bytes(colon + 1, next, record);
      use(record);
      colon = next;
    }
    if (error_) return *error_;
    if (!end_of_file_) return system_error(std::string(name_), EINVAL);
    if (end_ > 0) image_.bytes.assign(memory_.begin() + image_.address, memory_.begin() + end_);
    return std::move(image_);
  }

 private:
  static const uint8_t* find_colon(const uint8_t* from, const uint8_t* end) {
    const void* found = from == end ? nullptr : std::memchr(from, ':', static_cast<size_t>(end - from));
    return found ? static_cast<const uint8_t*>(found) : end;
  }

  void use(const Record& record) {
    // Cut before its type: there is nothing to use.
    if (!record.has_type()) return;
    if (record.type() >= kFirstUnknownType) {
      // Skipped, but never silently: the file may not be what it seems.
      warnings_.push_back(at(record, "record of unknown type " + hex(record.type()) + " ignored"));
      return;
    }
    // A damaged record is never used: the file is refused.
    if (!record.complete()) return fail(record, "the record ends before its checksum");
    if (record.stated_checksum() != record.needed_checksum()) {
      return fail(record, "checksum is " + hex(record.stated_checksum()) + ", the record needs " +
                              hex(record.needed_checksum()));
    }
    if (record.type() == kData && record.data().empty()) return;
    switch (record.type()) {
      case kData:
        store(record);
        break;
      case kEndOfFile:
        end_of_file_ = true;
        break;
      case kExtendedSegmentAddress:
        segment_ = record.value();
        break;
      case kExtendedLinearAddress:
        upper_address_ = uint32_t{record.value()} << 16;
        break;
    }
  }

  void store(const Record& record) {
    std::span<const uint8_t> data = record.data();
    // Computed wide: segment * 16 + address can pass 32 bits.
    const uint64_t at = uint64_t{segment_} * 16 + (upper_address_ | record.address());
    const uint64_t end = at + data.size();
    if (end > kHexImageBytes) {
      return fail(record, "data at address " + hex(std::max<uint64_t>(at, kHexImageBytes), 1) + " lies beyond the " +
                              std::to_string(kHexImageBytes / 1024) + " KiB image");
    }
    std::ranges::copy(data, memory_.begin() + static_cast<ptrdiff_t>(at));
    image_.address = std::min(image_.address, static_cast<uint32_t>(at));
    end_ = std::max(end_, static_cast<uint32_t>(end));
  }

  // "NAME:LINE: text", as compilers and avrdude name a place in a file.
  Diagnostic at(const Record& record, const std::string& text) const {
    return Diagnostic(std::string(name_) + ":" + std::to_string(record.line) + ": " + text);
  }

  // The first fault refuses the file; reading goes on for the warnings.
  void fail(const Record& record, const std::string& text) {
    if (!error_) error_ = at(record, text);
  }

  std::string_view name_;
  std::vector<Warning>& warnings_;
  std::vector<uint8_t> memory_;  // indexed by address
  HexImage image_;
  uint32_t upper_address_ = 0;  // from the last extended linear address
  uint16_t segment_ = 0;        // from the last extended segment address
  uint32_t end_ = 0;            // one past the highest address of any data byte
  bool end_of_file_ = false;
  Failure error_;
};

// One record, its checksum computed.
void append_record(std::string& text, uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + address + type);
  auto append_byte = [&text](uint8_t byte) {
    text += "0123456789ABCDEF"[byte >> 4];
    text += "0123456789ABCDEF"[byte & 0xF];
  };
  text += ':';
  append_byte(static_cast<uint8_t>(data.size()));
  append_byte(static_cast<uint8_t>(address >> 8));
  append_byte(static_cast<uint8_t>(address));
  append_byte(type);
  for (uint8_t byte : data) {
    append_byte(byte);
    sum = static_cast<uint8_t>(sum + byte);
  }
  append_byte(static_cast<uint8_t>(-sum));
  text += '\n';
}

}  // namespace

Result<HexImage> read_hex(std::string_view name, std::span<const uint8_t> text, std::vector<Warning>& warnings) {
  return HexReader(name, warnings).read(text);
}

std::string write_hex(std::span<const uint8_t> bytes, uint32_t address) {
  std::string text;
  uint32_t upper = 0;  // the upper half of the address that records are read at
  for (size_t done = 0; done < bytes.size();) {
    const uint32_t at = address + static_cast<uint32_t>(done);
    if (at >> 16 != upper) {
      upper = at >> 16;
      const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      append_record(text, kExtendedLinearAddress, 0, value);
    }
    const size_t count = std::min({kHexRecordBytes, bytes.size() - done, size_t{0x10000 - (at & 0xFFFF)}});
    append_record(text, kData, static_cast<uint16_t>(at), bytes.subspan(done, count));
    done += count;
  }
  append_record(text, kEndOfFile, 0, {});
  return text;
}

}  // namespace vl
