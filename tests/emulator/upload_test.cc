// Firmware and font uploads through the emulated bootloader: what reaches the
// flash, in which blocks, and what the tool prints on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

struct Block {
  uint16_t address;
  std::vector<uint8_t> data;

  bool operator==(const Block&) const = default;
  friend void PrintTo(const Block& block, std::ostream* os) { *os << "block at " << block.address; }
};

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Erased(size_t size) { return std::vector<uint8_t>(size, 0xFF); }

// The flash of a device that held nothing but bytes at address.
std::vector<uint8_t> FlashWith(const std::vector<uint8_t>& bytes, size_t address) {
  std::vector<uint8_t> flash = Erased(kFlashSize);
  std::copy(bytes.begin(), bytes.end(), flash.begin() + static_cast<ptrdiff_t>(address));
  return flash;
}

class Upload : public testing::Test {
 protected:
  // The blocks the bootloader received, checking that the upload is framed
  // by its opening and closing requests, that every block was read back
  // after the last was written, and that nothing else reached it.
  static std::vector<Block> Blocks(const Device& device) {
    std::vector<Request> to_bootloader;
    for (const Request& request : device.requests()) {
      if (request.to == Mode::kBootloader) to_bootloader.push_back(request);
    }
    EXPECT_GE(to_bootloader.size(), 2u);
    if (to_bootloader.size() < 2) return {};
    EXPECT_EQ(to_bootloader.front(), out_request(Mode::kBootloader, kConnect));
    EXPECT_EQ(to_bootloader.back(), out_request(Mode::kBootloader, kStartApplication));
    std::vector<Block> blocks;
    std::vector<uint16_t> read_back;
    for (auto it = to_bootloader.begin() + 1; it != to_bootloader.end() - 1; ++it) {
      if (it->request == kReadFlash) {
        EXPECT_EQ(it->request_type, 0xC0);
        EXPECT_EQ(it->length, 64);
        read_back.push_back(it->value);
        continue;
      }
      EXPECT_TRUE(read_back.empty()) << "a block was written after the reading began";
      EXPECT_EQ(it->request, kWriteFlash);
      EXPECT_EQ(it->request_type, 0x40);
      EXPECT_EQ(it->index, 0);
      blocks.push_back({it->value, it->data});
    }
    std::vector<uint16_t> written;
    for (const Block& block : blocks) written.push_back(block.address);
    EXPECT_EQ(read_back, written);
    return blocks;
  }

  Emulator emulator_;
  test::Workspace workspace_;
};

TEST_F(Upload, BinaryFirmwareOf100BytesGoesInThreeBlocks) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  const std::vector<uint8_t> firmware = Bytes(100, 1);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", firmware)});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine + upload_lines("application", 100) +
                            "Resetting device.\n");
  EXPECT_EQ(result.out, "Emulated Vistalume firmware\n");
  const std::vector<Request> requests = device.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), out_request(Mode::kFirmware, kEnterBootloader));
  const std::vector<uint8_t> first(firmware.begin(), firmware.begin() + 64);
  const std::vector<uint8_t> second(firmware.begin() + 64, firmware.end());
  EXPECT_EQ(Blocks(device), (std::vector<Block>{{0, first},
                                                {64, Concat(second, Erased(28))},
                                                {128, Erased(64)}}));
  EXPECT_TRUE(device.flash() == FlashWith(firmware, 0));
  EXPECT_EQ(device.mode(), Mode::kFirmware);
}

TEST_F(Upload, SizesAtABlockBoundaryStillGetTheClosingBlock) {
  struct Case {
    size_t size;
    std::vector<uint16_t> addresses;
    std::string last_progress;
  };
  const Case cases[] = {
      {64, {0, 64}, upload_lines("application", 64)},
      {128, {0, 64, 128}, upload_lines("application", 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Emulator emulator;
    Device& device = emulator.add_device(Mode::kBootloader);
    const std::vector<uint8_t> firmware = Bytes(c.size, 3);
    const RunResult result = emulator.run({"update", workspace_.write("fw.BIN", firmware)});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.starts_with("Device already in bootloader mode\nWriting to the bootloader at 1-1\n"));
    EXPECT_NE(result.err.find(c.last_progress), std::string::npos) << result.err;
    std::vector<uint16_t> addresses;
    for (const Block& block : Blocks(device)) addresses.push_back(block.address);
    EXPECT_EQ(addresses, c.addresses);
    EXPECT_TRUE(device.flash() == FlashWith(firmware, 0));
  }
}

TEST_F(Upload, HexFirmwareLandsAtItsAddresses) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  // Two records at 0x1000 and 0x1048 with a gap between them, in CRLF lines.
  const std::string hex =
      ":041000000102030ADC\r\n"
      ":02104800AABB41\r\n"
      ":00000001FF\r\n";
  const RunResult result = emulator_.run({"update", workspace_.write("FW.HEX", hex)});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Trying to parse Intel HEX format...OK\n"
                        "Parsed 74 bytes starting at 0x1000\n"
                        "Device already in bootloader mode\n"
                        "Writing to the bootloader at 1-1\n" +
                            upload_lines("application", 74) + "Resetting device.\n");
  std::vector<uint8_t> image = Concat({1, 2, 3, 10}, Erased(0x44));
  image = Concat(image, {0xAA, 0xBB});
  ASSERT_EQ(image.size(), 74u);
  const std::vector<Block> blocks = Blocks(device);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].address, 0x1000);
  EXPECT_EQ(blocks[1].address, 0x1040);
  EXPECT_EQ(blocks[2].address, 0x1080);
  EXPECT_TRUE(device.flash() == FlashWith(image, 0x1000));
}

TEST_F(Upload, HexChecksumMismatchIsToldAndTheDataUsed) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.hex", ":0400000001020304F3\n:00000001FF\n")});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.starts_with("Trying to parse Intel HEX format...OK\n"
                                     "warning: line 1: checksum mismatch\n"
                                     "Parsed 4 bytes starting at 0x00\n"))
      << result.err;
  EXPECT_TRUE(device.flash() == FlashWith({1, 2, 3, 4}, 0));
}

TEST_F(Upload, FontGoesInThirteenBlocksFrom0x4000) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  const std::vector<uint8_t> font = Bytes(768, 5);
  // Bytes behind the font are not part of it.
  const RunResult result = emulator_.run({"font-update", workspace_.write("font.fnt", Concat(font, Bytes(10, 0)))});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Device already in bootloader mode\nWriting to the bootloader at 1-1\n" +
                            upload_lines("font", 768) + "Resetting device.\n");
  const std::vector<Block> blocks = Blocks(device);
  ASSERT_EQ(blocks.size(), 13u);
  for (size_t k = 0; k < blocks.size(); ++k) EXPECT_EQ(blocks[k].address, 0x4000 + 64 * k);
  EXPECT_EQ(blocks.back().data, Erased(64));
  EXPECT_TRUE(device.flash() == FlashWith(font, 0x4000));
}

// Refused before the device is touched: no request, the device stays where
// it was, the flash keeps its bytes.
TEST_F(Upload, RefusedFilesSendNothing) {
  struct Refusal {
    const char* command;
    std::string file;
    std::string err;
  };
  const Refusal refusals[] = {
      {"update", workspace_.write("big.bin", Bytes(0x10000, 0)),
       "error: image of 65536 bytes at 0x0 reaches beyond flash address 0xFFFF\n"},
      {"update", workspace_.write("high.hex", ":020000021000EC\n:020000001122CB\n:00000001FF\n"),
       "Trying to parse Intel HEX format...OK\nParsed 2 bytes starting at 0x10000\n"
       "error: image of 2 bytes at 0x10000 reaches beyond flash address 0xFFFF\n"},
      {"update", workspace_.write("fw.txt", Bytes(100, 0)), "error: please supply firmware as a .bin or .hex file\n"},
      {"font-update", workspace_.write("short.fnt", Bytes(767, 0)), "error: font file must be at least 768 bytes\n"},
      {"update", workspace_.write("noeof.hex", ":0400000001020304F2\n"),
       "Trying to parse Intel HEX format...FAILED!\n" + workspace_.path("noeof.hex") + ": Invalid argument\n"},
      {"update", workspace_.write("beyond.HEX", ":020000040002F8\n:0400000001020304F2\n:00000001FF\n"),
       "Trying to parse Intel HEX format...FAILED!\n"
       "error: line 2: data at address 0x20000 lies beyond the 128 KiB image\n"},
      {"update", workspace_.write("empty.hex", ":00000001FF\n"),
       "Trying to parse Intel HEX format...OK\n"
       "error: " +
           workspace_.path("empty.hex") + ": no firmware in the file\n"},
      {"update", workspace_.path("missing.bin"), workspace_.path("missing.bin") + ": No such file or directory\n"},
      {"font-update", workspace_.path("missing.fnt"),
       workspace_.path("missing.fnt") + ": No such file or directory\n"},
  };
  Device& device = emulator_.add_device(Mode::kFirmware);
  for (const Refusal& refusal : refusals) {
    const RunResult result = emulator_.run({refusal.command, refusal.file});
    EXPECT_EQ(result.status, 1) << refusal.file;
    EXPECT_EQ(result.err, refusal.err) << refusal.file;
  }
  EXPECT_TRUE(device.requests().empty());
  EXPECT_EQ(device.mode(), Mode::kFirmware);
  EXPECT_TRUE(device.flash() == Erased(kFlashSize));
}

TEST_F(Upload, FirmwareThatDoesNotComeBack) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  device.inject(Mode::kBootloader, kStartApplication, Fault::kVanish);
  const std::vector<uint8_t> firmware = Bytes(10, 9);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", firmware)});

  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with(upload_lines("application", 10) +
                                   "Resetting device..\n"
                                   "error: the device did not come back within 0.2 s; the application was written\n"))
      << result.err;
  EXPECT_TRUE(device.flash() == FlashWith(firmware, 0));
}

TEST_F(Upload, BootloaderThatDoesNotAppear) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  device.inject(Mode::kFirmware, kEnterBootloader, Fault::kStay);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", Bytes(10, 9))});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Entering bootloader..\n"
            "error: the device did not enter its bootloader within 0.2 s; the device runs its firmware\n");
  for (const Request& request : device.requests()) EXPECT_NE(request.to, Mode::kBootloader);
  EXPECT_TRUE(device.flash() == Erased(kFlashSize));
}

TEST_F(Upload, NoDevice) {
  const RunResult result = emulator_.run({"font-update", workspace_.write("font.fnt", Bytes(768, 0))});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "error: failed to open Vistalume device \"usb\" (1D50:6100)\n"
            "error: failed to open Bootloader device \"usb\" (16C0:05DC)\n");
}

}  // namespace
}  // namespace vl::emulator
