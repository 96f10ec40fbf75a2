#include "upload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

TEST(FlashImageTest, EveryImageByteAndOneClosingBlockOfErasedFlash) {
  struct Case {
    size_t size;
    uint32_t address;
    std::vector<uint32_t> addresses;
    std::vector<size_t> progress;  // image bytes before each block, then all of them
  };
  const Case cases[] = {
      {100, 0, {0, 64, 128}, {0, 64, 100}},
      {64, 0x1000, {0x1000, 0x1040}, {0, 64}},
      {128, 0, {0, 64, 128}, {0, 64, 128}},
      {0, 0, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    FlashImage image{bytes, c.address};
    ASSERT_EQ(image.blocks(), c.addresses.size());
    for (size_t k = 0; k < image.blocks(); ++k) {
      EXPECT_EQ(image.block_address(k), c.addresses[k]);
      EXPECT_EQ(image.bytes_before(k), c.progress[k]);
      FlashBlock block = image.block(k);
      for (size_t i = 0; i < block.size(); ++i) {
        size_t at = k * kFlashBlockBytes + i;
        ASSERT_EQ(block[i], at < c.size ? bytes[at] : 0xFF) << "block " << k << " byte " << i;
      }
    }
  }
}

TEST(FlashImageTest, BlocksPastFlashAddress0xFFFFAreRefused) {
  struct Case {
    size_t size;
    uint32_t address;
    const char* error;  // none when the image fits
  };
  const Case cases[] = {
      // The last data block ends at 0x10000, and the closing block of 0xFF
      // would go to 0x10000, wrapped to 0.
      {0xFFC0 + 1, 0, "image of 65473 bytes at 0x0 reaches beyond flash address 0xFFFF"},
      {0xFFC0, 0, nullptr},
      {0x10001, 0, "image of 65537 bytes at 0x0 reaches beyond flash address 0xFFFF"},
      {4, 0x10000, "image of 4 bytes at 0x10000 reaches beyond flash address 0xFFFF"},
      {4, 0xFFF0, "image of 4 bytes at 0xFFF0 reaches beyond flash address 0xFFFF"},
      {4, 0xFF80, nullptr},
      // What an Intel HEX file without data reports.
      {0, 0xFFFFFFFF, "image of 0 bytes at 0xFFFFFFFF reaches beyond flash address 0xFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> data(c.size, 0x11);
    Failure refused = check_fits(FlashImage{data, c.address});
    ASSERT_EQ(refused.has_value(), c.error != nullptr);
    if (refused) {
      EXPECT_EQ(refused->message, c.error);
    }
  }
}

}  // namespace
}  // namespace vl
