// Firmware and font uploads through the emulated bootloader: what reaches the
// flash, in which requests, and what the tool prints on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

// 0xFF is erased flash, which is also what a freshly added device holds, as the refused uploads
// below show.
std::vector<uint8_t> Erased(size_t size) { return std::vector<uint8_t>(size, 0xFF); }

// The flash of a device that held `before` and then got bytes at address.
std::vector<uint8_t> FlashWith(const std::vector<uint8_t>& bytes, size_t address,
                               std::vector<uint8_t> before = Erased(kFlashSize)) {
  // before is a copy that is changed and returned; address plus the size of bytes must stay within
  // it. For example, FlashWith(font, 0x4000, held) is held with the font over 0x4000 to 0x42FF.
  std::copy(bytes.begin(), bytes.end(), before.begin() + static_cast<ptrdiff_t>(address));
  return before;
}

// The writes the bootloader received.
std::vector<Request> Writes(const Device& device) {
  // Only the flash writes sent to the bootloader, in the order the device received them; reads,
  // address requests and anything sent to the firmware are left out.
  std::vector<Request> writes;
  for (const Request& request : device.requests()) {
    if (request.to == Mode::kBootloader && request.request == kWriteFlash) writes.push_back(request);
  }
  return writes;
}

// Fixture for tests that need one emulator; tests that loop over cases make an emulator for each
// case instead.
class Upload : public testing::Test {
 protected:
  Emulator emulator_;
  test::Workspace workspace_;
};

TEST_F(Upload, BinaryFirmwareOf100BytesFillsItsPageWithWhatTheDeviceHeld) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  // Flash full of bytes held by the device, so padding the page with 0xFF instead of what the
  // device held would show.
  const std::vector<uint8_t> held = Bytes(kFlashSize, 99);
  device.load_flash(0, held);
  const std::vector<uint8_t> firmware = Bytes(100, 1);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", firmware)});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine + upload_lines("application", 100) +
                            "Resetting device.\n");
  EXPECT_EQ(result.out, "Emulated Vistalume firmware\n");
  // The 100 bytes need one 256-byte page, written as two 128-byte requests at 0 and 128. Bytes 100
  // to 255 are what the device held, and only the second request carries kLastPage.
  const std::vector<uint8_t> page = FlashWith(firmware, 0, held);
  const std::vector<Request> expected_writes = {
      out_request(Mode::kBootloader, kWriteFlash, 0, {page.begin(), page.begin() + 128}),
      out_request(Mode::kBootloader, kWriteFlash, 128, {page.begin() + 128, page.begin() + 256}, kLastPage),
  };
  EXPECT_EQ(Writes(device), expected_writes);
  // The high address word is set back before the first transfer, and no
  // request asks for more than wLength's low byte can say.
  const std::vector<Request> requests = device.requests();
  // The first bootloader request whose code is kReadFlash or higher must be kSetLongAddress, so
  // the high address word is reset before any flash transfer.
  const auto first = std::find_if(requests.begin(), requests.end(), [](const Request& r) {
    return r.to == Mode::kBootloader && r.request >= kReadFlash;
  });
  ASSERT_NE(first, requests.end());
  EXPECT_EQ(*first, out_request(Mode::kBootloader, kSetLongAddress));
  // No request may have a length above 255.
  for (const Request& request : requests) EXPECT_LE(request.length, 255) << describe(request);
  EXPECT_TRUE(device.flash() == page);
  // After the upload, the device runs its firmware again.
  EXPECT_EQ(device.mode(), Mode::kFirmware);
}

// Wherever an image starts and ends, flash holds it exactly, and every
// byte outside it keeps what it held: in the image's own pages, beside
// them and 64 KiB higher.
TEST_F(Upload, FlashIsExactInsideTheImageAndUnchangedOutside) {
  struct Placement {
    const char* name;
    const char* command;
    std::string file;
    std::vector<uint8_t> image;
    size_t address;
  };
  // Each placement tests one edge: inside stays within one page at 0x1230 to 0x124F, across runs
  // from mid-page 0x20F0 to mid-page 0x230F, pages fills exactly 0x3000 to 0x31FF, top ends at
  // 0xFFFF, the 14872-byte firmware ends inside the page at 0x3A00, and whole fills all 64 KiB.
  const std::vector<uint8_t> hex_image = Bytes(74, 3);
  const std::vector<uint8_t> inside = Bytes(0x20, 4);
  const std::vector<uint8_t> across = Bytes(0x220, 5);
  const std::vector<uint8_t> pages = Bytes(0x200, 6);
  const std::vector<uint8_t> top = Bytes(0x1F0, 7);
  const std::vector<uint8_t> font = Bytes(768, 8);
  const std::vector<uint8_t> firmware = Bytes(14872, 9);
  const std::vector<uint8_t> whole = Bytes(0x10000, 10);
  const Placement placements[] = {
      {"start and end inside one page", "update", workspace_.write("inside.hex", intel_hex(inside, 0x1230)), inside, 0x1230},
      {"across page boundaries", "update", workspace_.write("across.hex", intel_hex(across, 0x20F0)), across, 0x20F0},
      {"on page boundaries", "update", workspace_.write("pages.hex", intel_hex(pages, 0x3000)), pages, 0x3000},
      {"HEX file at 0x1010", "update", workspace_.write("at1010.hex", intel_hex(hex_image, 0x1010)), hex_image, 0x1010},
      {"up to the end of flash", "update", workspace_.write("top.hex", intel_hex(top, 0xFE10)), top, 0xFE10},
      {"font", "font-update", workspace_.write("font.fnt", font), font, 0x4000},
      {"firmware ending inside a page", "update", workspace_.write("fw.bin", firmware), firmware, 0},
      {"firmware of 64 KiB", "update", workspace_.write("whole.bin", whole), whole, 0},
  };
  // The device's own bytes fill the flash, so a page padded with 0xFF or a byte written outside
  // the image shows as a difference.
  const std::vector<uint8_t> held = Bytes(kFlashSize, 77);
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.name);
    // A fresh emulator for each placement, with the device already in its bootloader.
    Emulator emulator;
    Device& device = emulator.add_device(Mode::kBootloader);
    device.load_flash(0, held);
    const RunResult result = emulator.run({placement.command, placement.file});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> flash = device.flash();
    const std::vector<uint8_t> expected = FlashWith(placement.image, placement.address, held);
    // mismatch gives the first differing position, which is printed as a flash offset in hex.
    const auto [differs, _] = std::ranges::mismatch(flash, expected);
    EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
    EXPECT_EQ(device.mode(), Mode::kFirmware);
  }
}

// A read that reached 0x10000 leaves the bootloader's high address word
// set, for this run and for the next while the device stays in its
// bootloader: writes must still land in the lowest 64 KiB.
TEST_F(Upload, WritesLandLowAfterAReadReachedTheEndOfFlash) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  // The first run's reset leaves the device in its bootloader, so the second run finds it there
  // with whatever the first run left set.
  device.inject(Mode::kBootloader, kDisconnect, Fault::kStay, 1);
  const std::vector<uint8_t> top = Bytes(0x100, 1);
  // The image at 0xFF00 ends at 0x10000, so the work on it reaches the end of flash; this run is
  // expected to fail, with the device staying in its bootloader.
  const RunResult first = emulator_.run({"update", workspace_.write("top.hex", intel_hex(top, 0xFF00))});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(device.mode(), Mode::kBootloader);
  const std::vector<uint8_t> low = Bytes(0x100, 2);
  const RunResult second = emulator_.run({"update", workspace_.write("low.hex", intel_hex(low, 0x1000))});
  EXPECT_EQ(second.status, 0) << second.err;
  // Both images at their own addresses on otherwise erased flash: the low one lands at 0x1000, not
  // 64 KiB above it.
  EXPECT_TRUE(device.flash() == FlashWith(low, 0x1000, FlashWith(top, 0xFF00)));
}

// The bootloader takes a block and its reply is lost: the block is sent
// again, into a page that may already hold it, and the flash still ends
// exact, wherever in its page the block lies.
TEST_F(Upload, ABlockTakenWhoseReplyIsLostIsSentAgainHarmlessly) {
  struct Position {
    const char* name;
    // With --block-size 64, the 512 bytes of two pages go as eight writes; blocks 3 and 7 end a
    // page, and block 7 carries the last-page flag.
    int block;  // of the eight in two pages
  };
  const Position positions[] = {
      {"page start", 0},
      {"inside a page", 1},
      {"page end", 3},
      {"page start after a page", 4},
      {"page end with the last-page flag", 7},
  };
  const std::vector<uint8_t> held = Bytes(kFlashSize, 77);
  const std::vector<uint8_t> firmware = Bytes(2 * kPageSize, 3);
  for (const Position& position : positions) {
    SCOPED_TRACE(position.name);
    Emulator emulator;
    Device& device = emulator.add_device(Mode::kBootloader);
    device.load_flash(0, held);
    // The bootloader takes the chosen block but its reply is lost, so the tool sends the block
    // again.
    device.inject(Mode::kBootloader, kWriteFlash, Fault::kDoneUnanswered, 1, position.block);
    const RunResult result =
        emulator.run({"update", "--block-size", "64", workspace_.write("fw.bin", firmware)});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<Request> writes = Writes(device);
    // Eight blocks plus the one sent again.
    ASSERT_EQ(writes.size(), 9u);
    // The resent write is identical to the first: same address, data and flag.
    EXPECT_EQ(writes[position.block], writes[position.block + 1]);
    const std::vector<uint8_t> flash = device.flash();
    const std::vector<uint8_t> expected = FlashWith(firmware, 0, held);
    const auto [differs, _] = std::ranges::mismatch(flash, expected);
    EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
    EXPECT_EQ(device.mode(), Mode::kFirmware);
  }
}

// Whatever the size of its writes, flash ends exact: blocks that divide a
// page and blocks that run across page ends, the last write flagged.
TEST_F(Upload, EveryBlockSizeTheBootloaderTakesEndsWithExactFlash) {
  // 64 and 128 divide a 256-byte page, 2 is the smallest size, and 200 and 254 make writes that
  // cross page ends.
  const struct {
    const char* block;
    size_t bytes;
  } sizes[] = {{"64", 64}, {"128", 128}, {"2", 2}, {"200", 200}, {"254", 254}};
  const std::vector<uint8_t> held = Bytes(kFlashSize, 77);
  // 0x320 bytes at 0x20F0 run to 0x240F, starting and ending inside a page.
  const std::vector<uint8_t> image = Bytes(0x320, 4);
  const std::string file = workspace_.write("across.hex", intel_hex(image, 0x20F0));
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.block);
    Emulator emulator;
    Device& device = emulator.add_device(Mode::kBootloader);
    device.load_flash(0, held);
    const RunResult result = emulator.run({"update", "--block-size", size.block, file});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<Request> writes = Writes(device);
    ASSERT_FALSE(writes.empty());
    for (size_t k = 0; k < writes.size(); ++k) {
      EXPECT_LE(writes[k].length, size.bytes);
      // Only the last write carries kLastPage in its index; all the others carry 0.
      EXPECT_EQ(writes[k].index, k + 1 == writes.size() ? kLastPage : 0) << k;
    }
    const std::vector<uint8_t> flash = device.flash();
    const std::vector<uint8_t> expected = FlashWith(image, 0x20F0, held);
    const auto [differs, _] = std::ranges::mismatch(flash, expected);
    EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
  }
}

// With what the pages hold read first, a page that already holds what would
// be written is neither erased nor written, and the progress says how many.
TEST_F(Upload, OnlyThePagesThatChangeAreWritten) {
  // 4096 bytes: 16 pages of 256, sent as 32 writes of 128.
  const std::vector<uint8_t> firmware = Bytes(0x1000, 9);
  std::vector<uint8_t> one_page_off = firmware;
  // Flipping one bit at 0x523 changes only the page from 0x500, whose two writes are at 0x500 and
  // 0x580.
  one_page_off[0x523] ^= 0x40;
  std::vector<uint16_t> every_block;
  // 0, 128, and so on up to 0xF80: the 32 write addresses of a full upload.
  for (uint16_t at = 0; at < 0x1000; at += 128) every_block.push_back(at);
  const struct Case {
    const char* name;
    std::vector<uint8_t> held;  // the firmware on the device
    bool backup;
    std::vector<uint16_t> written;  // the addresses of the writes
    std::string outcome;            // of the "Updating" line
  } cases[] = {
      {"the same firmware again", firmware, true, {}, "OK (16 of 16 pages unchanged)"},
      {"a firmware changed in one page", one_page_off, true, {0x500, 0x580}, "OK (15 of 16 pages unchanged)"},
      {"no page the same", Bytes(0x1000, 1), true, every_block, "OK"},
      {"no backup: no read, every page written", firmware, false, every_block, "OK"},
  };
  const std::vector<uint8_t> beyond = Bytes(kFlashSize, 77);
  const std::string file = workspace_.write("fw.bin", firmware);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    emulator.tool_options = {"--wait", "0.2"};
    // Without the backup nothing is read first, so no page can be known to be unchanged, and all
    // 32 writes go out even for identical firmware.
    if (!c.backup) emulator.tool_options.push_back("--no-backup");
    Device& device = emulator.add_device(Mode::kBootloader);
    // The firmware under test at 0, over flash filled with the device's own bytes.
    const std::vector<uint8_t> before = FlashWith(c.held, 0, beyond);
    device.load_flash(0, before);
    const RunResult result = emulator.run({"update", file});
    EXPECT_EQ(result.status, 0) << result.err;
    // The count is 4096 of 4096 in every case, skipped pages included; the parenthesis counts the
    // skipped pages out of 16.
    EXPECT_NE(result.err.find("Updating application: 4096 of 4096 bytes transferred..." + c.outcome + "\n"),
              std::string::npos)
        << result.err;
    const std::vector<Request> writes = Writes(device);
    std::vector<uint16_t> written;
    // value is the write's address.
    for (const Request& write : writes) written.push_back(write.value);
    EXPECT_EQ(written, c.written);
    if (!writes.empty()) EXPECT_EQ(writes.back().index, kLastPage);
    const std::vector<uint8_t> flash = device.flash();
    // Whatever was skipped, the flash ends holding the firmware, with the rest unchanged.
    const std::vector<uint8_t> expected = FlashWith(firmware, 0, beyond);
    const auto [differs, _] = std::ranges::mismatch(flash, expected);
    EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
  }
}

// Before writing, the tool reads the pages it writes, for the backup and the
// unchanged pages, and the page on either side only where verification
// compares them afterwards.
TEST_F(Upload, TheReadBeforeWritingCoversThePagesWritten) {
  const struct {
    const char* name;
    bool verifying;
    uint32_t from;  // of the reads before the first write
    uint32_t to;
  } cases[] = {
      {"verified", true, 0x1F00, 0x2500},
      {"not verified", false, 0x2000, 0x2400},
  };
  const std::string file = workspace_.write("across.hex", intel_hex(Bytes(0x220, 5), 0x20F0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    emulator.tool_options = {"--wait", "0.2"};
    if (!c.verifying) emulator.tool_options.push_back("--no-verify");
    Device& device = emulator.add_device(Mode::kBootloader);
    device.load_flash(0, Bytes(kFlashSize, 77));
    const RunResult result = emulator.run({"update", file});
    EXPECT_EQ(result.status, 0) << result.err;
    // The range starts empty, so if no read comes before the first write, both checks fail.
    uint32_t from = 0x10000;
    uint32_t to = 0;
    for (const Request& request : device.requests()) {
      // Only the reads before the first flash write count.
      if (request.request == kWriteFlash) break;
      if (request.to != Mode::kBootloader || request.request != kReadFlash) continue;
      from = std::min<uint32_t>(from, request.value);
      // Each read ends at its address plus the low byte of its length; for example, a read of 128
      // bytes at 0x2380 ends at 0x2400.
      to = std::max<uint32_t>(to, request.value + (request.length & 0xFF));
    }
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}

TEST_F(Upload, HexFirmwareTellsWhereItGoes) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  // Two records at 0x1000 and 0x1048 with a gap between them, in CRLF lines.
  const std::string hex =
      ":041000000102030ADC\r\n"
      ":02104800AABB41\r\n"
      ":00000001FF\r\n";
  // An upper-case .HEX name is parsed as Intel HEX.
  const RunResult result = emulator_.run({"update", workspace_.write("FW.HEX", hex)});

  EXPECT_EQ(result.status, 0);
  // 74 bytes is the span from 0x1000 to the second record's last byte at 0x1049.
  EXPECT_EQ(result.err, "Trying to parse Intel HEX format...OK\n"
                        "Parsed 74 bytes starting at 0x1000\n"
                        "Device already in bootloader mode\n"
                        "Writing to the bootloader at 1-1\n" +
                            upload_lines("application", 74) + "Resetting device.\n");
  // The expected image is 1, 2, 3, 10, then 0xFF up to offset 0x48, then 0xAA, 0xBB; on erased
  // flash the gap stays 0xFF.
  std::vector<uint8_t> image = {1, 2, 3, 10};
  image.resize(0x48, 0xFF);
  image.insert(image.end(), {0xAA, 0xBB});
  EXPECT_TRUE(device.flash() == FlashWith(image, 0x1000));
}

TEST_F(Upload, FontGoesInItsThreePagesAndNoFurther) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  // With the flash full, the device's firmware reaches past 0x42FF, hence the warning, and any
  // byte written outside the font would show.
  const std::vector<uint8_t> held = Bytes(kFlashSize, 50);
  device.load_flash(0, held);
  const std::vector<uint8_t> font = Bytes(768, 5);
  // Bytes behind the font are not part of it.
  std::vector<uint8_t> file = font;
  // 778 bytes: the ten zeros behind the font must not be written.
  file.resize(778, 0);
  const RunResult result = emulator_.run({"font-update", workspace_.write("font.fnt", file)});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Device already in bootloader mode\nWriting to the bootloader at 1-1\n"
                        "warning: the device's firmware is larger than 16 KiB: it reaches past the font's pages "
                        "(0x4000 to 0x42FF), and the font may overwrite a part of it\n" +
                            upload_lines("font", 768) + "Resetting device.\n");
  const std::vector<Request> writes = Writes(device);
  // 768 bytes are three 256-byte pages, sent as six 128-byte writes from 0x4000, with only the
  // last one flagged.
  ASSERT_EQ(writes.size(), 6u);
  for (size_t k = 0; k < writes.size(); ++k) {
    EXPECT_EQ(writes[k].value, 0x4000 + 128 * k);
    EXPECT_EQ(writes[k].index, k + 1 == writes.size() ? kLastPage : 0);
  }
  EXPECT_TRUE(device.flash() == FlashWith(font, 0x4000, held));
}

// Firmware over the font's pages, and a font over firmware that reaches past
// them, are told before anything is written; the upload goes on.
TEST_F(Upload, FontPagesSharedWithFirmwareAreTold) {
  const std::string replaces =
      "warning: the firmware covers the font's pages (0x4000 to 0x42FF): it replaces the font\n";
  const std::string overwrites =
      "warning: the device's firmware is larger than 16 KiB: it reaches past the font's pages (0x4000 to 0x42FF), "
      "and the font may overwrite a part of it\n";
  struct Case {
    const char* name;
    size_t held;  // the firmware's bytes on the device
    std::string command;
    std::vector<uint8_t> file;
    std::string warning;
  };
  // Firmware of 0x4000 bytes ends at 0x3FFF, just below the font, and one byte more reaches
  // 0x4000. A device holding 0x4000 bytes ends below the font, while 0x4301 bytes reach 0x4300,
  // past the font's last byte.
  const Case cases[] = {
      {"firmware up to the font", 0, "update", Bytes(0x4000, 1), ""},
      {"firmware into the font", 0, "update", Bytes(0x4001, 1), replaces},
      {"font over firmware below it", 0x4000, "font-update", Bytes(768, 2), ""},
      {"font over firmware past it", 0x4301, "font-update", Bytes(768, 2), overwrites},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    Device& device = own.add_device(Mode::kBootloader);
    // The device holds c.held bytes from 0 and erased flash above them; with 0, the whole flash is
    // erased.
    device.load_flash(0, Bytes(c.held, 3));
    const std::string file = workspace_.write(c.command == "update" ? "fw.bin" : "font.fnt", c.file);
    const RunResult result = own.run({c.command, file});
    EXPECT_EQ(result.status, 0) << result.err;
    const size_t told = result.err.find("warning:");
    if (c.warning.empty()) {
      EXPECT_EQ(told, std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err.substr(told, c.warning.size()), c.warning);
      // The warning must come before the Updating line, so it is told before anything is written.
      EXPECT_LT(told, result.err.find("Updating ")) << result.err;
    }
  }
}

// Refused before the device is touched: no request, the device stays where
// it was, the flash keeps its bytes.
TEST_F(Upload, RefusedFilesSendNothing) {
  struct Refusal {
    const char* command;
    std::string file;
    std::string err;
  };
  // Each refusal is judged on the file alone: too large for flash, placed above 0xFFFF by an
  // address record, a wrong extension, a short font, a HEX file without its end record, data
  // beyond the 128 KiB image, a bad checksum, no data, and no file.
  const Refusal refusals[] = {
      {"update", workspace_.write("big.bin", Bytes(0x10001, 0)),
       "error: image of 65537 bytes at 0x0 reaches beyond flash address 0xFFFF\n"},
      {"update", workspace_.write("high.hex", ":020000021000EC\n:020000001122CB\n:00000001FF\n"),
       "Trying to parse Intel HEX format...OK\nParsed 2 bytes starting at 0x10000\n"
       "error: image of 2 bytes at 0x10000 reaches beyond flash address 0xFFFF\n"},
      {"update", workspace_.write("fw.txt", Bytes(100, 0)), "error: please supply firmware as a .bin or .hex file\n"},
      {"font-update", workspace_.write("short.fnt", Bytes(767, 0)), "error: font file must be at least 768 bytes\n"},
      {"update", workspace_.write("noeof.hex", ":0400000001020304F2\n"),
       "Trying to parse Intel HEX format...FAILED!\n" + workspace_.path("noeof.hex") + ": Invalid argument\n"},
      {"update", workspace_.write("beyond.HEX", ":020000040002F8\n:0400000001020304F2\n:00000001FF\n"),
       "Trying to parse Intel HEX format...FAILED!\n"
       "error: " + workspace_.path("beyond.HEX") + ":2: data at address 0x20000 lies beyond the 128 KiB image\n"},
      {"update", workspace_.write("bad.hex", ":0400000001020304F2\n:01000000A45A\n:00000001FF\n"),
       "Trying to parse Intel HEX format...FAILED!\nerror: " + workspace_.path("bad.hex") +
           ":2: checksum is 0x5A, the record needs 0x5B\n"},
      {"update", workspace_.write("empty.hex", ":00000001FF\n"),
       "Trying to parse Intel HEX format...OK\n"
       "error: " +
           workspace_.path("empty.hex") + ": no firmware in the file\n"},
      {"update", workspace_.path("missing.bin"), workspace_.path("missing.bin") + ": No such file or directory\n"},
      {"font-update", workspace_.path("missing.fnt"),
       workspace_.path("missing.fnt") + ": No such file or directory\n"},
  };
  // One device running its firmware serves every refusal; after all of them, it must have received
  // nothing.
  Device& device = emulator_.add_device(Mode::kFirmware);
  for (const Refusal& refusal : refusals) {
    const RunResult result = emulator_.run({refusal.command, refusal.file});
    EXPECT_EQ(result.status, 1) << refusal.file;
    EXPECT_EQ(result.err, refusal.err) << refusal.file;
  }
  EXPECT_TRUE(device.requests().empty());
  EXPECT_EQ(device.mode(), Mode::kFirmware);
  // A fresh device's flash is erased, and it stays so.
  EXPECT_TRUE(device.flash() == Erased(kFlashSize));
}

TEST_F(Upload, FirmwareThatDoesNotComeBack) {
  Device& device = emulator_.add_device(Mode::kBootloader);
  // After the upload, the device never reappears from its reset.
  device.inject(Mode::kBootloader, kDisconnect, Fault::kVanish);
  const std::vector<uint8_t> firmware = Bytes(10, 9);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", firmware)});

  EXPECT_EQ(result.status, 1);
  // The failure says the application was written, and the flash confirms it.
  EXPECT_TRUE(result.err.ends_with(upload_lines("application", 10) +
                                   "Resetting device..\n"
                                   "error: the device did not come back within 0.2 s; the application was written\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n"))
      << result.err;
  EXPECT_TRUE(device.flash() == FlashWith(firmware, 0));
}

TEST_F(Upload, BootloaderThatDoesNotAppear) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  // The device ignores the request to enter its bootloader and keeps running its firmware.
  device.inject(Mode::kFirmware, kEnterBootloader, Fault::kStay);
  const RunResult result = emulator_.run({"update", workspace_.write("fw.bin", Bytes(10, 9))});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Entering bootloader..\n"
            "error: the device did not enter its bootloader within 0.2 s; the device runs its firmware\n");
  // Nothing reaches a bootloader, so nothing can be written.
  for (const Request& request : device.requests()) EXPECT_NE(request.to, Mode::kBootloader);
  EXPECT_TRUE(device.flash() == Erased(kFlashSize));
}

TEST_F(Upload, NoDevice) {
  // No device was added, so the tool fails to open either one, under the IDs named in the
  // messages.
  const RunResult result = emulator_.run({"font-update", workspace_.write("font.fnt", Bytes(768, 0))});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "error: failed to open the Vistalume device (1D50:6100)\n"
            "error: failed to open the Bootloader device (16C0:05DC)\n" +
                no_device_hint());
}

}  // namespace
}  // namespace vl::emulator
