#include "upload.h"

#include <gtest/gtest.h>

#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vl {
namespace {

// Refusals that come before the device is looked for: each prints exactly its
// message, so no "failed to open" line (or any traffic) may follow it. The
// device path names a serial number no device has, so that a fault could not
// reach real hardware either.
class UploadRefusal : public testing::Test {
 protected:
  std::filesystem::path dir_;
  Link link_ = prepare_devices();

  void SetUp() override {
    dir_ = make_scratch_dir("upload_test");
    link_.vistalume.path = link_.usbasp.path = "usb:no-such-device";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(UploadRefusal, ImagesPastFlashAddress0xFFFF) {
  struct Image {
    size_t size;
    uint32_t address;
    const char* error;
  };
  const Image images[] = {
      // The last data block ends at 0x10000, but the closing block of 0xFF
      // would go to 0x10000, wrapped to 0.
      {0xFFC0 + 1, 0, "error: image of 65473 bytes at 0x0 reaches beyond flash address 0xFFFF\n"},
      {0x10001, 0, "error: image of 65537 bytes at 0x0 reaches beyond flash address 0xFFFF\n"},
      {4, 0x10000, "error: image of 4 bytes at 0x10000 reaches beyond flash address 0xFFFF\n"},
      {4, 0xFFF0, "error: image of 4 bytes at 0xFFF0 reaches beyond flash address 0xFFFF\n"},
      // What an Intel HEX file without data reports.
      {0, 0xFFFFFFFF, "error: image of 0 bytes at 0xFFFFFFFF reaches beyond flash address 0xFFFF\n"},
  };
  for (const Image& image : images) {
    const std::vector<uint8_t> data(image.size, 0x11);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(program(link_, 6, data, image.address));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), image.error);
  }
}

}  // namespace
}  // namespace vl
