/*
 * Tests read_hex and write_hex. Tables give texts that must read to an exact image and texts that
 * must be refused with an exact error and exact warnings. Other tests cover the longest record,
 * the exact text write_hex produces, round trips through both functions, and HEX files written by
 * binutils objcopy, which must read back to the random bytes they came from. Every read goes
 * through ReadText, so each expected place begins with "t.hex". The objcopy fixture works in a
 * scratch directory that it removes after each test.
 */
#include "config/intelhex.h"

#include <gtest/gtest.h>

#include "test_support.h"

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

// Warnings are kept as located strings, so one EXPECT_EQ compares them against a plain vector of
// expected texts.
struct Read {
  Result<HexImage> image;
  std::vector<std::string> warnings;  // each with its place
};

// Copies the characters into a byte vector because read_hex takes a span of uint8_t, then flattens
// each warning to its "t.hex:LINE: ..." form.
Read ReadText(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::vector<Warning> warnings;
  Read read{read_hex("t.hex", bytes, warnings), {}};
  for (const Warning& warning : warnings) read.warnings.push_back(warning.located());
  return read;
}

// The expected located error when no end-of-file record is found: the file name, then the system's
// message for EINVAL.
const std::string kInvalid = std::string("t.hex: ") + std::strerror(EINVAL);

// The expected image is c.size bytes of 0xFF with head copied over its front, so a case lists
// bytes only up to its last one that is not 0xFF.
struct Case {
  const char* name;
  std::string text;
  uint32_t address;
  size_t size;
  std::vector<uint8_t> head;  // the image's first bytes; every later byte is 0xFF
  std::vector<std::string> warnings;

  // Makes gtest print a failing parameter by its name instead of dumping its bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Texts that hold an end-of-file record, and the image each gives.
const Case kCases[] = {
    {"one record", ":0400000001020304F2\n:00000001FF\n", 0, 4, {1, 2, 3, 4}, {}},
    {"lower case", ":0400000001020304f2\n:00000001ff\n", 0, 4, {1, 2, 3, 4}, {}},
    {"blanks between fields", ": 04 0000 00 01 02 03 04 F2\n: 00 0000 01 FF", 0, 4, {1, 2, 3, 4}, {}},
    {"CRLF line ends", ":0400000001020304F2\r\n:00000001FF\r\n", 0, 4, {1, 2, 3, 4}, {}},
    {"no line ends", ":0400000001020304F2:00000001FF", 0, 4, {1, 2, 3, 4}, {}},
    {"stray text skipped", "firmware v2\n:0400000001020304F2 ok\n;; :00000001FF", 0, 4, {1, 2, 3, 4},
     {}},
    {"digits after the checksum ignored", ":0400000001020304F2ABCD\n:00000001FF99\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"end-of-file record only", ":00000001FF\n", 0xFFFFFFFF, 0, {}, {}},
    {"gap between records", ":0400000001020304F2\n:0400100005060708D2\n:00000001FF\n", 0, 20,
     {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7,
      8},
     {}},
    {"descending records", ":0400100005060708D2\n:0400000001020304F2\n:00000001FF\n", 0, 20,
     {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7,
      8},
     {}},
    {"later record overwrites", ":0400000001020304F2\n:02000000AABB99\n:00000001FF\n", 0, 4,
     {0xAA, 0xBB, 3, 4}, {}},
    {"start above zero", ":02100000AABB89\n:00000001FF\n", 0x1000, 2, {0xAA, 0xBB}, {}},
    {"extended segment address", ":020000021000EC\n:020020001122AB\n:00000001FF\n", 0x10020, 2,
     {0x11, 0x22}, {}},
    {"extended linear address", ":020000040001F9\n:020020001122AB\n:00000001FF\n", 0x10020, 2,
     {0x11, 0x22}, {}},
    {"last bytes of the image", ":020000040001F9\n:04FFFC0001020304F7\n:00000001FF\n", 0x1FFFC, 4,
     {1, 2, 3, 4}, {}},
    {"type 8 dropped up to the next colon", ":0400000801020304EA 0400100005060708D2\n"
                                            ":0400000001020304F2\n:00000001FF\n",
     0, 4, {1, 2, 3, 4}, {"t.hex:1: record of unknown type 0x08 ignored"}},
    {"start address records change nothing",
     ":0400000312345678E5\n:0400000512345678E3\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"empty data record has no effect", ":00100000F0\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"records after the end-of-file record used", ":00000001FF\n:0400000001020304F2\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"record across lines", "junk\n:020000021000EC\n:0200200011\n22AB\n:00000001FF", 0x10020, 2,
     {0x11, 0x22}, {}},
};

class ReadHexCase : public testing::TestWithParam<Case> {};

// For "start above zero" the expected image is 2 bytes, {0xAA, 0xBB}, at address 0x1000; for
// "end-of-file record only" it is empty at 0xFFFFFFFF.
TEST_P(ReadHexCase, GivesItsImage) {
  const Case& c = GetParam();
  const Read r = ReadText(c.text);
  // The test stops here on an error result, before the image is dereferenced.
  ASSERT_TRUE(r.image) << r.image.error().located();
  EXPECT_EQ(r.image->address, c.address);
  EXPECT_EQ(r.warnings, c.warnings);
  std::vector<uint8_t> expected(c.size, 0xFF);
  std::copy(c.head.begin(), c.head.end(), expected.begin());
  EXPECT_TRUE(r.image->bytes == expected);
}

// gtest accepts only letters, digits and underscores in test names, so each other character
// becomes '_'. For example, "type 8 dropped up to the next colon" becomes
// "type_8_dropped_up_to_the_next_colon". Case names must still differ after this replacement.
INSTANTIATE_TEST_SUITE_P(Texts, ReadHexCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

// Warnings are compared even though reading fails, since read_hex appends them whether or not it
// succeeds.
TEST(ReadHex, Refuses) {
  struct Refusal {
    const char* text;
    std::vector<std::string> warnings;
    std::string error;  // with its place
  };
  const Refusal refusals[] = {
      {"", {}, kInvalid},
      {"\n\n", {}, kInvalid},
      {":0400000001020304F2\n:0400100005060708D2\n", {}, kInvalid},
      // A dropped type is no end-of-file record.
      {":0400000801020304EA\n", {"t.hex:1: record of unknown type 0x08 ignored"}, kInvalid},
      // A damaged record refuses the file, before a missing end does.
      {":0400000001020304F2\n:01000000A45A\n:00000001FF\n", {}, "t.hex:2: checksum is 0x5A, the record needs 0x5B"},
      {":0400000001020304F3\n", {}, "t.hex:1: checksum is 0xF3, the record needs 0xF2"},
      {":0400000001020304F2\n\n:00000001FE\n", {}, "t.hex:3: checksum is 0xFE, the record needs 0xFF"},
      {"\r\n\r\n:0400000001020304F3\r\n:00000001FF\r\n", {}, "t.hex:3: checksum is 0xF3, the record needs 0xF2"},
      {":020000040001F8\n:0400000001020304F2\n:00000001FF\n", {}, "t.hex:1: checksum is 0xF8, the record needs 0xF9"},
      {":0400000001 02:00000001FF\n", {}, "t.hex:1: the record ends before its checksum"},
      {":00000001FF\n:0400000001020304", {}, "t.hex:2: the record ends before its checksum"},
      {":00000001FF\n:04000000010", {}, "t.hex:2: the record ends before its checksum"},
      {":04000000\n:00000001FF\n", {}, "t.hex:1: the record ends before its checksum"},
      {":0400000001020304F2\n:00000001", {}, "t.hex:2: the record ends before its checksum"},
      {":0400000001020304F4\n:0400000001020304F3\n:00000001FF\n", {},
       "t.hex:1: checksum is 0xF4, the record needs 0xF2"},
      {":020000040002F8\n:0400000001020304F2\n:00000001FF\n", {},
       "t.hex:2: data at address 0x20000 lies beyond the 128 KiB image"},
      {":020000040001F9\r\n\r\n:04FFFE0001020304F5\r\n:00000001FF\r\n", {},
       "t.hex:3: data at address 0x20000 lies beyond the 128 KiB image"},
      {":02000002FFFFFE\n:02000004FFFFFC\n:00000001FF\n:0400000001020304F2\n", {},
       "t.hex:4: data at address 0x1000EFFF0 lies beyond the 128 KiB image"},
      // Reading goes on after the first fault, so that every warning shows.
      {":020000040002F8\n:0400000001020304F2\n:0400000801020304EA\n:00000001FF\n",
       {"t.hex:3: record of unknown type 0x08 ignored"}, "t.hex:2: data at address 0x20000 lies beyond the 128 KiB image"},
  };
  for (const Refusal& refusal : refusals) {
    const Read r = ReadText(refusal.text);
    // Because this is an ASSERT, the first case that is read as a success ends the whole test, and
    // the streamed text shows which case it was.
    ASSERT_FALSE(r.image) << refusal.text;
    EXPECT_EQ(r.image.error().located(), refusal.error) << refusal.text;
    // Only the missing end names the file as the system's errors do.
    EXPECT_EQ(r.image.error().bare, refusal.error == kInvalid) << refusal.text;
    EXPECT_EQ(r.warnings, refusal.warnings) << refusal.text;
  }
}

// The count byte 0xFF is the largest count a record can hold. The address and type bytes are zero,
// so the sum starts at 0xFF and adds 0xAB 255 times, ending at 0x54. The checksum is the byte that
// brings the total to 0 modulo 256, which is 0xAC. substr(2) drops the "0x" prefix that hex puts
// before the digits.
TEST(ReadHex, LongestRecordFitsItsBuffer) {
  std::string text = ":FF000000";
  uint8_t sum = 0xFF;
  for (int i = 0; i < 255; ++i) {
    text += "AB";
    sum = static_cast<uint8_t>(sum + 0xAB);
  }
  const Read r = ReadText(text + hex(static_cast<uint8_t>(-sum)).substr(2) + "\n:00000001FF\n");
  ASSERT_TRUE(r.image);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.image->bytes, std::vector<uint8_t>(255, 0xAB));
}

// Byte i is i*7+1 modulo 256, so neighbouring bytes differ and a record that is shifted or dropped
// changes the image.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// In the last case, 20 bytes at 0xFFFC are split at the 64 KiB boundary. Four bytes go into a
// record at 0xFFFC. Then a type 04 record sets the upper half to 0x0001, and the remaining 16
// bytes go into a record at offset 0.
TEST(WriteHex, RecordsAsTheyAreRead) {
  struct Written {
    std::vector<uint8_t> bytes;
    uint32_t address;
    std::string text;
  };
  const Written cases[] = {
      {{}, 0, ":00000001FF\n"},
      {{1, 2, 3, 4}, 0, ":0400000001020304F2\n:00000001FF\n"},
      // Upper half set for the first record, and again where it changes; no
      // record runs across the 64 KiB boundary.
      {{0xAA, 0xBB}, 0x1FFFE, ":020000040001F9\n:02FFFE00AABB9C\n:00000001FF\n"},
      {Counting(20), 0xFFFC,
       ":04FFFC0001080F16D3\n:020000040001F9\n:100000001D242B323940474E555C636A71787F86D8\n:00000001FF\n"},
  };
  for (const Written& w : cases) EXPECT_EQ(write_hex(w.bytes, w.address), w.text);
}

// The last placement, 0x1F000 bytes at 0x1000, ends exactly at 0x20000, the end of the image.
TEST(WriteHex, ReadsBackAsWritten) {
  struct Placement {
    size_t size;
    uint32_t address;
  };
  // One record and a part, a font, and firmware across the 64 KiB boundary
  // up to the image's end.
  for (const Placement p : {Placement{1, 0}, Placement{17, 0}, Placement{768, 0x4000}, Placement{65536, 0},
                            Placement{70000, 0x8000}, Placement{0x1F000, 0x1000}}) {
    SCOPED_TRACE(testing::Message() << p.size << " bytes at " << p.address);
    const std::vector<uint8_t> bytes = Counting(p.size);
    const std::string text = write_hex(bytes, p.address);
    const Read r = ReadText(text);
    ASSERT_TRUE(r.image) << r.image.error().located();
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.image->address, p.address);
    EXPECT_TRUE(r.image->bytes == bytes);
    // Each line a record, no longer than a data record of kHexRecordBytes.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      EXPECT_EQ(text[at], ':');
      EXPECT_LE(end - at, 11 + 2 * kHexRecordBytes);
    }
  }
}

// HEX files written by binutils must give back the binary they came from.
class ObjcopyHex : public testing::Test {
 protected:
  std::filesystem::path dir_;

  // GTEST_SKIP in SetUp stops the test body from running.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "binutils' objcopy runs only on the build machine";
#endif
    dir_ = make_scratch_dir("intelhex_test");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The generator is seeded with size, so a given size produces the same bytes on every run. The
  // cast keeps only the low 8 bits of each 32-bit draw.
  static std::vector<uint8_t> Firmware(size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  }

  // The HEX text objcopy writes for bytes placed at address.
  std::string Objcopy(const std::vector<uint8_t>& bytes, uint32_t address) {
    const auto bin = dir_ / "fw.bin";
    const auto hex = dir_ / "fw.hex";
    // The stream is a temporary, so it is destroyed and the file closed at the end of this
    // statement, before objcopy reads it.
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "objcopy -I binary -O ihex --change-addresses " +
                                std::to_string(address) + " " + bin.string() + " " + hex.string();
    // EXPECT lets the helper go on and read whatever objcopy left, so a missing tool is reported
    // once with the command.
    EXPECT_EQ(std::system(command.c_str()), 0) << "needs objcopy (binutils): " << command;
    return test::read_whole(hex);
  }

  static void ExpectImage(const std::string& text, const std::vector<uint8_t>& bytes,
                          uint32_t address) {
    const Read r = ReadText(text);
    ASSERT_TRUE(r.image) << r.image.error().located();
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.image->address, address);
    EXPECT_TRUE(r.image->bytes == bytes);
  }
};

// Each placement is read twice: once with objcopy's CRLF line ends and once with every '\r'
// removed.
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
    // Without CRLF in objcopy's output, both reads would see the same text and the LF check would
    // prove nothing.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    ExpectImage(crlf, bytes, p.address);
    std::string lf = crlf;
    std::erase(lf, '\r');
    ExpectImage(lf, bytes, p.address);
  }
}

// ":020000021000EC" is a type 02 record with segment 0x1000, which means base 0x10000 (segment
// times 16). 70000 bytes from address 0 pass 64 KiB, so the record must appear.
TEST_F(ObjcopyHex, ExtendedRecordsAreWritten) {
  // Guards the test above: its large cases must go through extended addresses.
  const std::string text = Objcopy(Firmware(70000), 0);
  EXPECT_NE(text.find(":020000021000EC"), std::string::npos);
}

TEST_F(ObjcopyHex, DataPastTheImageIsRefused) {
  const std::string text = Objcopy(Firmware(64), 0x1FFF0);
  const Read r = ReadText(text);
  ASSERT_FALSE(r.image);
  EXPECT_EQ(r.image.error().located(), "t.hex:4: data at address 0x20000 lies beyond the 128 KiB image");
}

}  // namespace
}  // namespace vl
