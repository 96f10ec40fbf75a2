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
  bool checksum_matches() const {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return complete() && sum == 0;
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
      warnings_.emplace_back("record of unknown type " + hex(record.type()) + " ignored", record.line);
      return;
    }
    if (record.type() == kData && record.data().empty()) return;
    if (!record.checksum_matches()) warnings_.emplace_back("checksum mismatch", record.line);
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
      if (!error_) {
        error_ = Error("data at address " + hex(std::max<uint64_t>(at, kHexImageBytes), 1) + " lies beyond the " +
                           std::to_string(kHexImageBytes / 1024) + " KiB image",
                       record.line);
      }
      return;
    }
    std::ranges::copy(data, memory_.begin() + static_cast<ptrdiff_t>(at));
    image_.address = std::min(image_.address, static_cast<uint32_t>(at));
    end_ = std::max(end_, static_cast<uint32_t>(end));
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

}  // namespace

Result<HexImage> read_hex(std::string_view name, std::span<const uint8_t> text, std::vector<Warning>& warnings) {
  return HexReader(name, warnings).read(text);
}

namespace {

// One record: its fields in hex digits, then the checksum that makes them
// sum to 0.
void append_record(std::string& text, uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  std::vector<uint8_t> fields = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                                 static_cast<uint8_t>(address & 0xFF), type};
  fields.insert(fields.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t field : fields) sum = static_cast<uint8_t>(sum + field);
  fields.push_back(static_cast<uint8_t>(-sum));
  text += ':';
  for (uint8_t field : fields) {
    text += "0123456789ABCDEF"[field >> 4];
    text += "0123456789ABCDEF"[field & 15];
  }
  text += '\n';
}

}  // namespace

std::string write_hex(std::span<const uint8_t> bytes, uint32_t address) {
  std::string text;
  uint32_t upper = 0;
  for (size_t offset = 0; offset < bytes.size();) {
    const uint32_t at = address + static_cast<uint32_t>(offset);
    if (at >> 16 != upper) {
      upper = at >> 16;
      const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)};
      append_record(text, kExtendedLinearAddress, 0, value);
    }
    const size_t count = std::min({kHexRecordBytes, bytes.size() - offset, size_t{0x10000 - (at & 0xFFFF)}});
    append_record(text, kData, static_cast<uint16_t>(at & 0xFFFF), bytes.subspan(offset, count));
    offset += count;
  }
  append_record(text, kEndOfFile, 0, {});
  return text;
}

}  // namespace vl
