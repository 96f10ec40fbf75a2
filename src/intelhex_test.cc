/*
 * Tests readhex and the streaming reader beneath it. A table of texts that each hold an
 * end-of-file record runs as one parameterized test, which compares the whole 128 KiB image, its
 * start address, its size and its warnings. A second table lists texts that readhex must refuse,
 * with the exact error each one gives. Recorder drives the reader directly to see the records it
 * hands over. The ObjcopyHex fixture converts random binaries with objcopy from binutils and
 * checks that readhex gives them back.
 */
#include "intelhex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vl {
namespace {

struct Result {
  bool ok = false;
  HexImage image;
  std::string error;
};

// Reads the text as if from a file named t.hex, which appears in the missing end-of-file message.
Result Read(const std::string& text) {
  Result result;
  std::vector<uint8_t> bytes(text.begin(), text.end());
  result.ok = readhex("t.hex", bytes, result.image, result.error);
  return result;
}

// The error for a text without an end-of-file record: the file name, then strerror(EINVAL).
const std::string kInvalid = std::string("t.hex: ") + std::strerror(EINVAL) + "\n";

struct Case {
  const char* name;
  std::string text;
  uint32_t address;
  int size;
  std::vector<uint8_t> head;  // the image's first bytes; every later byte is 0xFF
  std::string warnings;

  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Texts that hold an end-of-file record, and the image each gives.
const Case kCases[] = {
    {"one record", ":0400000001020304F2\n:00000001FF\n", 0, 4, {1, 2, 3, 4}, ""},
    {"lower case", ":0400000001020304f2\n:00000001ff\n", 0, 4, {1, 2, 3, 4}, ""},
    {"blanks between fields", ": 04 0000 00 01 02 03 04 F2\n: 00 0000 01 FF", 0, 4, {1, 2, 3, 4}, ""},
    {"CRLF line ends", ":0400000001020304F2\r\n:00000001FF\r\n", 0, 4, {1, 2, 3, 4}, ""},
    {"no line ends", ":0400000001020304F2:00000001FF", 0, 4, {1, 2, 3, 4}, ""},
    {"stray text skipped", "firmware v2\n:0400000001020304F2 ok\n;; :00000001FF", 0, 4, {1, 2, 3, 4},
     ""},
    {"digits after the checksum ignored", ":0400000001020304F2ABCD\n:00000001FF99\n", 0, 4,
     {1, 2, 3, 4}, ""},
    {"end-of-file record only", ":00000001FF\n", 0xFFFFFFFF, 0, {}, ""},
    {"gap between records", ":0400000001020304F2\n:0400100005060708D2\n:00000001FF\n", 0, 20,
     {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7,
      8},
     ""},
    {"descending records", ":0400100005060708D2\n:0400000001020304F2\n:00000001FF\n", 0, 20,
     {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7,
      8},
     ""},
    {"later record overwrites", ":0400000001020304F2\n:02000000AABB99\n:00000001FF\n", 0, 4,
     {0xAA, 0xBB, 3, 4}, ""},
    {"start above zero", ":02100000AABB89\n:00000001FF\n", 0x1000, 2, {0xAA, 0xBB}, ""},
    {"extended segment address", ":020000021000EC\n:020020001122AB\n:00000001FF\n", 0x10020, 2,
     {0x11, 0x22}, ""},
    {"extended linear address", ":020000040001F9\n:020020001122AB\n:00000001FF\n", 0x10020, 2,
     {0x11, 0x22}, ""},
    {"last bytes of the image", ":020000040001F9\n:04FFFC0001020304F7\n:00000001FF\n", 0x1FFFC, 4,
     {1, 2, 3, 4}, ""},
    {"wrong data checksum still used", ":0400000001020304F3\n:00000001FF\n", 0, 4, {1, 2, 3, 4},
     "warning: line 1: checksum mismatch\n"},
    {"wrong end-of-file checksum still counts", ":0400000001020304F2\n\n:00000001FE\n", 0, 4,
     {1, 2, 3, 4}, "warning: line 3: checksum mismatch\n"},
    {"CRLF counts one line", "\r\n\r\n:0400000001020304F3\r\n:00000001FF\r\n", 0, 4, {1, 2, 3, 4},
     "warning: line 3: checksum mismatch\n"},
    {"type 8 dropped up to the next colon", ":0400000801020304EA 0400100005060708D2\n"
                                            ":0400000001020304F2\n:00000001FF\n",
     0, 4, {1, 2, 3, 4}, "warning: line 1: record of unknown type 0x08 ignored\n"},
    {"start address records change nothing",
     ":0400000312345678E5\n:0400000512345678E3\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, ""},
    {"empty data record has no effect", ":00100000F0\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, ""},
    {"records after the end-of-file record used", ":00000001FF\n:0400000001020304F2\n", 0, 4,
     {1, 2, 3, 4}, ""},
    {"colon finishes the record in progress", ":0400000001 02:00000001FF\n", 0, 2, {1, 2},
     "warning: line 1: checksum mismatch\n"},
    {"record cut short by the end of the text", ":00000001FF\n:0400000001020304", 0, 4,
     {1, 2, 3, 4}, "warning: line 2: checksum mismatch\n"},
    {"half a byte is not a byte", ":00000001FF\n:04000000010", 0, 1, {1},
     "warning: line 2: checksum mismatch\n"},
};

// Runs once per entry of kCases. In "half a byte is not a byte", the trailing 0 is only the high
// digit of the checksum slot, so one data byte counts and the sum fails.
class ReadhexCase : public testing::TestWithParam<Case> {};

TEST_P(ReadhexCase, GivesItsImage) {
  const Case& c = GetParam();
  // In "colon finishes the record in progress", the ':' ends the first record after 01 02, whose
  // checksum slot was never read; hence the size of 2 and the warning.
  const Result r = Read(c.text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.address, c.address);
  EXPECT_EQ(r.image.size, c.size);
  EXPECT_EQ(r.image.warnings, c.warnings);
  // bytes stays kHexImageBytes long, even after the data moves to the front.
  ASSERT_EQ(r.image.bytes.size(), kHexImageBytes);
  std::vector<uint8_t> expected(kHexImageBytes, 0xFF);
  std::copy(c.head.begin(), c.head.end(), expected.begin());
  EXPECT_TRUE(r.image.bytes == expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadhexCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           // Test names may hold only letters, digits and underscores, so every
                           // other character of the case name becomes '_'.
                           std::string name = param.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

struct Refusal {
  const char* text;
  std::string error;
};

TEST(Readhex, Refuses) {
  // The first three texts lack an end-of-file record. A checksum failure alone is only a warning,
  // so the fifth fails for the same reason, with its warning before kInvalid. The last three
  // overflow: 0x20000 + 4 lies past the end; 0x1FFFE + 4 runs over and is reported at 0x20000; and
  // segment 0xFFFF with an upper half of 0xFFFF gives 0x1000EFFF0, even after an end-of-file
  // record.
  const Refusal refusals[] = {
      {"", kInvalid},
      {"\n\n", kInvalid},
      {":0400000001020304F2\n:0400100005060708D2\n", kInvalid},
      // A dropped type is no end-of-file record.
      {":0400000801020304EA\n", "warning: line 1: record of unknown type 0x08 ignored\n" + kInvalid},
      {":0400000001020304F3\n", "warning: line 1: checksum mismatch\n" + kInvalid},
      {":020000040002F8\n:0400000001020304F2\n:00000001FF\n",
       "error: line 2: data at address 0x20000 lies beyond the 128 KiB image\n"},
      {":020000040001F9\r\n\r\n:04FFFE0001020304F5\r\n:00000001FF\r\n",
       "error: line 3: data at address 0x20000 lies beyond the 128 KiB image\n"},
      {":02000002FFFFFE\n:02000004FFFFFC\n:00000001FF\n:0400000001020304F2\n",
       "error: line 4: data at address 0x1000EFFF0 lies beyond the 128 KiB image\n"},
  };
  for (const Refusal& refusal : refusals) {
    HexImage image;
    // Preset values that a refused read must leave as they are, since readhex assigns image only
    // on success.
    image.size = 7;
    image.address = 9;
    std::string error;
    std::vector<uint8_t> bytes(refusal.text, refusal.text + std::strlen(refusal.text));
    EXPECT_FALSE(readhex("t.hex", bytes, image, error)) << refusal.text;
    EXPECT_EQ(error, refusal.error) << refusal.text;
    EXPECT_EQ(image.size, 7);
    EXPECT_EQ(image.address, 9u);
  }
}

// The reader on its own: the handler sees each finished record once, with
// its type and checksum result.
struct Recorder final : ihex_handler {
  // One finished record; data holds only the bytes before the checksum.
  struct Record {
    ihex_record_type_t type;
    uint8_t checksum;
    std::vector<uint8_t> data;
    int line;
  };
  std::vector<Record> records;
  ihex_bool_t ihex_data_read(const ihex_state& state, ihex_record_type_t type,
                             uint8_t checksum) override {
    // Copies the data at once, since the reader reuses state.data for the next record.
    records.push_back({type, checksum,
                       std::vector<uint8_t>(state.data.begin(), state.data.begin() + state.length),
                       state.record_line});
    return true;
  }
  void ihex_record_dropped(const ihex_state&, uint8_t) override {}
};

TEST(IhexReader, HandsEachRecordToTheHandlerAcrossChunks) {
  // Byte 30 falls between the record type and the first data byte on the third line, and that data
  // record also breaks across a newline. Its checksum holds: 2 + 0x20 + 0x11 + 0x22 = 0x55, and
  // -0x55 is 0xAB.
  const std::string text = "junk\n:020000021000EC\n:0200200011\n22AB\n:00000001";
  Recorder recorder;
  ihex_state state;
  ihex_begin_read(state);
  // Fed in two pieces that split a record: the reader keeps its place.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  ihex_read_bytes(state, {bytes, 30}, recorder);
  ihex_read_bytes(state, {bytes + 30, text.size() - 30}, recorder);
  // The last record lacks its checksum: it is finished by the end of the text.
  ASSERT_EQ(recorder.records.size(), 2u);
  // The end-of-file record, lacking its checksum, reaches the handler only now.
  ihex_end_read(state, recorder);
  ASSERT_EQ(recorder.records.size(), 3u);
  EXPECT_EQ(recorder.records[0].type, IHEX_EXTENDED_SEGMENT_ADDRESS_RECORD);
  EXPECT_EQ(recorder.records[0].line, 2);
  EXPECT_EQ(recorder.records[1].type, IHEX_DATA_RECORD);
  EXPECT_EQ(recorder.records[1].checksum, 0);
  EXPECT_EQ(recorder.records[1].data, (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_EQ(recorder.records[1].line, 3);
  EXPECT_EQ(recorder.records[2].type, IHEX_END_OF_FILE_RECORD);
  // Its checksum slot was never read, so the comparison fails.
  EXPECT_NE(recorder.records[2].checksum, 0);
  // The handler returned true, so the type 2 record set the segment.
  EXPECT_EQ(state.segment, 0x1000);
}

TEST(IhexReader, LongestRecordFitsItsState) {
  // 255 data bytes is the most a one-byte count allows; with the checksum, the state's 256-byte
  // data array is full.
  std::string text = ":FF000000";
  // The sum starts with the count 0xFF; the address and type are 0 and add nothing.
  uint8_t sum = 0xFF;
  for (int i = 0; i < 255; ++i) {
    text += "AB";
    sum = static_cast<uint8_t>(sum + 0xAB);
  }
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", static_cast<uint8_t>(-sum));
  const Result r = Read(text + checksum + "\n:00000001FF\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image.size, 255);
  EXPECT_EQ(r.image.warnings, "");
  EXPECT_EQ(r.image.bytes[254], 0xAB);
  EXPECT_EQ(r.image.bytes[255], 0xFF);
}

// HEX files written by binutils must give back the binary they came from.
class ObjcopyHex : public testing::Test {
 protected:
  std::filesystem::path dir_;

  void SetUp() override {
    // mkdtemp replaces the XXXXXX with a unique name, giving each test its own directory.
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "intelhex_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::vector<uint8_t> Firmware(size_t size) {
    // Seeded by size, so each size gives the same bytes on every run.
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  }

  // The HEX text objcopy writes for bytes placed at address.
  std::string Objcopy(const std::vector<uint8_t>& bytes, uint32_t address) {
    const auto bin = dir_ / "fw.bin";
    const auto hex = dir_ / "fw.hex";
    // The stream is a temporary, so the file is closed before objcopy runs.
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // objcopy reads the file as raw binary and writes Intel HEX, placing its first byte at address
    // by --change-addresses.
    const std::string command = "objcopy -I binary -O ihex --change-addresses " +
                                std::to_string(address) + " " + bin.string() + " " + hex.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << "needs objcopy (binutils): " << command;
    std::ifstream in(hex, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void ExpectImage(const std::string& text, const std::vector<uint8_t>& bytes,
                          uint32_t address) {
    const Result r = Read(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.image.warnings, "");
    EXPECT_EQ(r.image.address, address);
    ASSERT_EQ(r.image.size, static_cast<int>(bytes.size()));
    // bytes is the whole binary, so the image must start with it.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), r.image.bytes.begin()));
    // Everything past the data must still be unfilled.
    EXPECT_TRUE(std::all_of(r.image.bytes.begin() + r.image.size, r.image.bytes.end(),
                            [](uint8_t b) { return b == 0xFF; }));
  }
};

TEST_F(ObjcopyHex, GivesTheBinaryBack) {
  struct Placement {
    size_t size;
    uint32_t address;
  };
  // Small, past 64 KiB from 0 (segment records), and up to the image's end.
  for (const Placement p : {Placement{100, 0}, Placement{70000, 0}, Placement{5000, 0x1000},
                            Placement{0x10000, 0x10000}}) {
    SCOPED_TRACE(testing::Message() << p.size << " bytes at " << p.address);
    const std::vector<uint8_t> bytes = Firmware(p.size);
    const std::string crlf = Objcopy(bytes, p.address);
    // Makes sure the CRLF form is the one tested first, before the LF-only form below.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    ExpectImage(crlf, bytes, p.address);
    std::string lf = crlf;
    // The same text with LF line ends only.
    std::erase(lf, '\r');
    ExpectImage(lf, bytes, p.address);
  }
}

TEST_F(ObjcopyHex, ExtendedRecordsAreWritten) {
  // Guards the test above: its large cases must go through extended addresses.
  const std::string text = Objcopy(Firmware(70000), 0);
  // ":020000021000EC" sets segment 0x1000, that is, address 0x10000.
  EXPECT_NE(text.find(":020000021000EC"), std::string::npos);
}

TEST_F(ObjcopyHex, DataPastTheImageIsRefused) {
  // 64 bytes at 0x1FFF0 end at 0x20030, 48 bytes past the image.
  const std::string text = Objcopy(Firmware(64), 0x1FFF0);
  const Result r = Read(text);
  EXPECT_FALSE(r.ok);
  // The first record crossing 0x20000 is reported at 0x20000, whether it starts there or before
  // it.
  EXPECT_EQ(r.error, "error: line 4: data at address 0x20000 lies beyond the 128 KiB image\n");
}

}  // namespace
}  // namespace vl
