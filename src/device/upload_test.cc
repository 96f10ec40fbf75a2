#include "device/upload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

TEST(FlashImageTest, ImagesPastFlashAddress0xFFFFAreRefused) {
  struct Case {
    size_t size;
    uint32_t address;
    const char* error;  // none when the image fits
  };
  const Case cases[] = {
      {0x10000, 0, nullptr},  // the whole flash that requests reach
      {0x10001, 0, "image of 65537 bytes at 0x0 reaches beyond flash address 0xFFFF"},
      {4, 0xFFFC, nullptr},
      {4, 0xFFFD, "image of 4 bytes at 0xFFFD reaches beyond flash address 0xFFFF"},
      {4, 0x10000, "image of 4 bytes at 0x10000 reaches beyond flash address 0xFFFF"},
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
