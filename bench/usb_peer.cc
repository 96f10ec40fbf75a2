// The upload's requests as a minimal libusb program would send them to a
// bootloader with erased flash: the bootloader's connect request, the
// firmware's whole 256-byte pages in 64-byte blocks of request 6, the last
// flagged as the last page, then the request that starts the application. In the mode "each", every request initialises libusb,
// finds and opens the bootloader, makes its transfer, closes and exits
// libusb, as the tool does; in the mode "one", all requests share one handle.
//
// Prints the tool's progress line after every block and "OK" after the last,
// so that both show the same output to whoever reads it, and the block phase
// can be timed from outside in the same way.
//
//   bench_usb_peer each|one FIRMWARE.bin

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint16_t kBootloaderVid = 0x16C0;
constexpr uint16_t kBootloaderPid = 0x05DC;
constexpr uint8_t kConnect = 1;
constexpr uint8_t kDisconnect = 2;
constexpr uint8_t kWriteFlash = 6;
constexpr size_t kBlock = 64;
constexpr size_t kPage = 256;
constexpr uint16_t kLastPage = 0x0200;
constexpr unsigned kTimeoutMs = 5000;
constexpr uint8_t kVendorOut = 0x40;  // host to device, vendor request, to the device

struct Bootloader {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;

  bool open() {
    if (libusb_init(&context) < 0) return false;
    handle = libusb_open_device_with_vid_pid(context, kBootloaderVid, kBootloaderPid);
    return handle != nullptr;
  }
  void close() {
    if (handle) libusb_close(handle);
    if (context) libusb_exit(context);
    handle = nullptr;
    context = nullptr;
  }
};

// One vendor request to the device; the bytes moved, or libusb's error code.
int send(libusb_device_handle* handle, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
         uint16_t length) {
  return libusb_control_transfer(handle, kVendorOut, request, value, index, data, length, kTimeoutMs);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || (std::strcmp(argv[1], "each") != 0 && std::strcmp(argv[1], "one") != 0)) {
    std::fputs("usage: bench_usb_peer each|one FIRMWARE.bin\n", stderr);
    return 2;
  }
  const bool each = std::strcmp(argv[1], "each") == 0;
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }
  const std::vector<uint8_t> firmware(std::istreambuf_iterator<char>(file), {});

  Bootloader shared;
  if (!each && !shared.open()) {
    std::fputs("error: no bootloader\n", stderr);
    return 1;
  }
  // Sends one request the chosen way; false when it did not go through whole.
  auto request = [&](uint8_t number, uint16_t value, uint16_t index, uint8_t* data, uint16_t length) {
    if (!each) return send(shared.handle, number, value, index, data, length) == length;
    Bootloader own;
    bool sent = own.open() && send(own.handle, number, value, index, data, length) == length;
    own.close();
    return sent;
  };

  bool sent = request(kConnect, 0, 0, nullptr, 0);
  const size_t pages_end = (firmware.size() + kPage - 1) / kPage * kPage;
  for (size_t offset = 0; sent && offset < pages_end; offset += kBlock) {
    uint8_t block[kBlock];
    std::fill(std::begin(block), std::end(block), 0xFF);
    if (offset < firmware.size())
      std::copy_n(firmware.begin() + static_cast<ptrdiff_t>(offset), std::min(kBlock, firmware.size() - offset), block);
    const uint16_t index = offset + kBlock == pages_end ? kLastPage : 0;
    sent = request(kWriteFlash, static_cast<uint16_t>(offset), index, block, kBlock);
    std::fprintf(stderr, "\rUpdating application: %zu of %zu bytes transferred...",
                 std::min(offset + kBlock, firmware.size()), firmware.size());
  }
  if (sent) std::fputs("OK\n", stderr);
  sent = sent && request(kDisconnect, 0, 0, nullptr, 0);
  shared.close();
  if (!sent) std::fputs("error: a request failed\n", stderr);
  return sent ? 0 : 1;
}
