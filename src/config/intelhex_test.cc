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

struct Read {
  Result<HexImage> image;
  std::vector<std::string> warnings;  // each with its place
};

Read ReadText(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::vector<Warning> warnings;
  Read read{read_hex("t.hex", bytes, warnings), {}};
  for (const Warning& warning : warnings) read.warnings.push_back(warning.located());
  return read;
}

const std::string kInvalid = std::string("t.hex: ") + std::strerror(EINVAL);

struct Case {
  const char* name;
  std::string text;
  uint32_t address;
  size_t size;
  std::vector<uint8_t> head;  // the image's first bytes; every later byte is 0xFF
  std::vector<std::string> warnings;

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
    {"wrong data checksum still used", ":0400000001020304F3\n:00000001FF\n", 0, 4, {1, 2, 3, 4},
     {"line 1: checksum mismatch"}},
    {"wrong end-of-file checksum still counts", ":0400000001020304F2\n\n:00000001FE\n", 0, 4,
     {1, 2, 3, 4}, {"line 3: checksum mismatch"}},
    {"CRLF counts one line", "\r\n\r\n:0400000001020304F3\r\n:00000001FF\r\n", 0, 4, {1, 2, 3, 4},
     {"line 3: checksum mismatch"}},
    {"type 8 dropped up to the next colon", ":0400000801020304EA 0400100005060708D2\n"
                                            ":0400000001020304F2\n:00000001FF\n",
     0, 4, {1, 2, 3, 4}, {"line 1: record of unknown type 0x08 ignored"}},
    {"start address records change nothing",
     ":0400000312345678E5\n:0400000512345678E3\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"empty data record has no effect", ":00100000F0\n:0400000001020304F2\n:00000001FF\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"records after the end-of-file record used", ":00000001FF\n:0400000001020304F2\n", 0, 4,
     {1, 2, 3, 4}, {}},
    {"colon finishes the record in progress", ":0400000001 02:00000001FF\n", 0, 2, {1, 2},
     {"line 1: checksum mismatch"}},
    {"record cut short by the end of the text", ":00000001FF\n:0400000001020304", 0, 4,
     {1, 2, 3, 4}, {"line 2: checksum mismatch"}},
    {"half a byte is not a byte", ":00000001FF\n:04000000010", 0, 1, {1},
     {"line 2: checksum mismatch"}},
    {"record across lines", "junk\n:020000021000EC\n:0200200011\n22AB\n:00000001FF", 0x10020, 2,
     {0x11, 0x22}, {}},
    {"end-of-file record without its checksum", ":0400000001020304F2\n:00000001", 0, 4, {1, 2, 3, 4},
     {"line 2: checksum mismatch"}},
};

class ReadHexCase : public testing::TestWithParam<Case> {};

TEST_P(ReadHexCase, GivesItsImage) {
  const Case& c = GetParam();
  const Read r = ReadText(c.text);
  ASSERT_TRUE(r.image) << r.image.error().located();
  EXPECT_EQ(r.image->address, c.address);
  EXPECT_EQ(r.warnings, c.warnings);
  std::vector<uint8_t> expected(c.size, 0xFF);
  std::copy(c.head.begin(), c.head.end(), expected.begin());
  EXPECT_TRUE(r.image->bytes == expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadHexCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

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
      {":0400000801020304EA\n", {"line 1: record of unknown type 0x08 ignored"}, kInvalid},
      {":0400000001020304F3\n", {"line 1: checksum mismatch"}, kInvalid},
      {":020000040002F8\n:0400000001020304F2\n:00000001FF\n", {},
       "line 2: data at address 0x20000 lies beyond the 128 KiB image"},
      {":020000040001F9\r\n\r\n:04FFFE0001020304F5\r\n:00000001FF\r\n", {},
       "line 3: data at address 0x20000 lies beyond the 128 KiB image"},
      {":02000002FFFFFE\n:02000004FFFFFC\n:00000001FF\n:0400000001020304F2\n", {},
       "line 4: data at address 0x1000EFFF0 lies beyond the 128 KiB image"},
      // Reading goes on after the first fault, so that every warning shows.
      {":020000040002F8\n:0400000001020304F2\n:0400000001020304F3\n:00000001FF\n",
       {"line 3: checksum mismatch"}, "line 2: data at address 0x20000 lies beyond the 128 KiB image"},
  };
  for (const Refusal& refusal : refusals) {
    const Read r = ReadText(refusal.text);
    ASSERT_FALSE(r.image) << refusal.text;
    EXPECT_EQ(r.image.error().located(), refusal.error) << refusal.text;
    // Only the missing end names the file, as the system's errors do.
    EXPECT_EQ(r.image.error().file_error, refusal.error == kInvalid) << refusal.text;
    EXPECT_EQ(r.warnings, refusal.warnings) << refusal.text;
  }
}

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

// HEX files written by binutils must give back the binary they came from.
class ObjcopyHex : public testing::Test {
 protected:
  std::filesystem::path dir_;

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "binutils' objcopy runs only on the build machine";
#endif
    dir_ = make_scratch_dir("intelhex_test");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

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
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "objcopy -I binary -O ihex --change-addresses " +
                                std::to_string(address) + " " + bin.string() + " " + hex.string();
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
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    ExpectImage(crlf, bytes, p.address);
    std::string lf = crlf;
    std::erase(lf, '\r');
    ExpectImage(lf, bytes, p.address);
  }
}

TEST_F(ObjcopyHex, ExtendedRecordsAreWritten) {
  // Guards the test above: its large cases must go through extended addresses.
  const std::string text = Objcopy(Firmware(70000), 0);
  EXPECT_NE(text.find(":020000021000EC"), std::string::npos);
}

TEST_F(ObjcopyHex, DataPastTheImageIsRefused) {
  const std::string text = Objcopy(Firmware(64), 0x1FFF0);
  const Read r = ReadText(text);
  ASSERT_FALSE(r.image);
  EXPECT_EQ(r.image.error().located(), "line 4: data at address 0x20000 lies beyond the 128 KiB image");
}

}  // namespace
}  // namespace vl
