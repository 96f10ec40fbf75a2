// The device commands' requests as a minimal libusb program sends them, to
// time whole runs of the tool beside the least that the same traffic costs.
// It opens one handle per mode of the device, looks for the device's return
// every 10 ms, and knows nothing of files beyond raw bytes:
//
//   bench_device_peer reset
//   bench_device_peer configure IMAGE.bin          the image as the firmware stores it
//   bench_device_peer flash ADDRESS FILE           firmware (0) or font (0x4000), read back
//   bench_device_peer save ADDRESS LENGTH FILE     flash as it is, without trailing 0xFF
//
// Each starts with the device running its firmware and ends with the
// firmware back, identified. The requests are those the tool sends with
// --no-backup, in the same order (bench/whole-runs compares them).

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kFirmwareIds[] = {0x1D50, 0x6100};
constexpr uint16_t kBootloaderIds[] = {0x16C0, 0x05DC};
// The firmware's requests.
constexpr uint8_t kEnterBootloader = 1;
constexpr uint8_t kRestart = 2;
constexpr uint8_t kIdentify = 3;
constexpr uint8_t kStoreConfiguration = 4;
// The bootloader's.
constexpr uint8_t kConnect = 1;
constexpr uint8_t kDisconnect = 2;
constexpr uint8_t kReadFlash = 4;
constexpr uint8_t kWriteFlash = 6;
constexpr uint8_t kSetLongAddress = 9;
constexpr uint16_t kLastPage = 0x0200;

constexpr size_t kBlock = 128;  // as the tool writes by default
constexpr size_t kMaxRead = 255;  // the bootloader counts wLength's low byte only
constexpr uint32_t kPage = 256;
constexpr uint32_t kFlashEnd = 0x10000;
constexpr unsigned kTimeoutMs = 5000;
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr auto kPatience = std::chrono::seconds(10);
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_device_peer: %s\n", what.c_str());
  std::exit(1);
}

struct ContextExit {
  void operator()(libusb_context* context) const { libusb_exit(context); }
};
using Context = std::unique_ptr<libusb_context, ContextExit>;

Context start() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) < 0) fail("cannot initialise libusb");
  return Context(context);
}

// The address of the first attached device with these IDs, 0 for none.
int address_of(const uint16_t (&ids)[2]) {
  Context context = start();
  libusb_device** list = nullptr;
  ssize_t count = libusb_get_device_list(context.get(), &list);
  int address = 0;
  for (ssize_t i = 0; i < count && address == 0; ++i) {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(list[i], &descriptor) == 0 && descriptor.idVendor == ids[0] &&
        descriptor.idProduct == ids[1])
      address = libusb_get_device_address(list[i]);
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  return address;
}

// Until a device with these IDs shows up at another address than `left`.
void await(const uint16_t (&ids)[2], int left) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const int address = address_of(ids);
    if (address != 0 && address != left) return;
    if (std::chrono::steady_clock::now() > give_up) fail("the device did not arrive");
    std::this_thread::sleep_for(kPoll);
  }
}

// One mode of the device, open while it lasts.
class Handle {
 public:
  explicit Handle(const uint16_t (&ids)[2])
      : context_(start()), handle_(libusb_open_device_with_vid_pid(context_.get(), ids[0], ids[1])) {
    if (!handle_) fail("cannot open the device");
  }
  ~Handle() { libusb_close(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  int address() const { return libusb_get_device_address(libusb_get_device(handle_)); }

  // A request that may go unanswered: the device may leave before it answers.
  void send(uint8_t request, uint16_t value = 0, uint16_t index = 0, const uint8_t* data = nullptr, size_t size = 0) {
    libusb_control_transfer(handle_, kVendorOut, request, value, index, const_cast<uint8_t*>(data),
                            static_cast<uint16_t>(size), kTimeoutMs);
  }
  void must_send(uint8_t request, uint16_t value, uint16_t index, const uint8_t* data, size_t size) {
    if (libusb_control_transfer(handle_, kVendorOut, request, value, index, const_cast<uint8_t*>(data),
                                static_cast<uint16_t>(size), kTimeoutMs) != static_cast<int>(size))
      fail("request " + std::to_string(request) + " failed");
  }
  size_t receive(uint8_t request, uint16_t value, uint8_t* data, size_t size) {
    int got = libusb_control_transfer(handle_, kVendorIn, request, value, 0, data, static_cast<uint16_t>(size),
                                      kTimeoutMs);
    if (got < 0) fail("request " + std::to_string(request) + " failed");
    return static_cast<size_t>(got);
  }

 private:
  Context context_;
  libusb_device_handle* handle_;
};

// The bootloader's flash, its address high word cleared before the first
// transfer and again after one that reached the top of 64 KiB.
class Flash {
 public:
  explicit Flash(Handle& bootloader) : bootloader_(bootloader) {}

  Bytes read(uint32_t from, uint32_t to) {
    Bytes bytes(to - from);
    for (uint32_t at = from; at < to; at += kMaxRead) {
      const size_t size = std::min<size_t>(kMaxRead, to - at);
      clear_high_word();
      if (bootloader_.receive(kReadFlash, static_cast<uint16_t>(at), bytes.data() + (at - from), size) != size)
        fail("short read");
      moved(at + size);
    }
    return bytes;
  }

  void write(uint32_t from, const Bytes& pages) {
    for (size_t offset = 0; offset < pages.size(); offset += kBlock) {
      const uint32_t at = from + static_cast<uint32_t>(offset);
      clear_high_word();
      bootloader_.must_send(kWriteFlash, static_cast<uint16_t>(at), offset + kBlock >= pages.size() ? kLastPage : 0,
                            pages.data() + offset, kBlock);
      moved(at + kBlock);
    }
  }

 private:
  void clear_high_word() {
    if (clear_) return;
    bootloader_.must_send(kSetLongAddress, 0, 0, nullptr, 0);
    clear_ = true;
  }
  void moved(uint32_t end) {
    if (end >= kFlashEnd) clear_ = false;
  }

  Handle& bootloader_;
  bool clear_ = false;
};

Bytes read_file(const char* name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) fail(std::string("cannot read ") + name);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void identify() {
  Handle firmware(kFirmwareIds);
  uint8_t reply[64];
  const size_t size = firmware.receive(kIdentify, 0, reply, sizeof reply);
  const uint8_t* end = std::find(reply, reply + size, 0);
  std::fwrite(reply, 1, static_cast<size_t>(end - reply), stdout);
  std::fputc('\n', stdout);
}

// A firmware request after which the firmware restarts, and its return.
void restart_with(uint8_t request, const Bytes& data = {}) {
  int left = 0;
  {
    Handle firmware(kFirmwareIds);
    left = firmware.address();
    firmware.send(request, 0, 0, data.data(), data.size());
  }
  await(kFirmwareIds, left);
  identify();
}

// Runs `work` on the bootloader, between the firmware leaving for it and
// coming back.
template <typename Work>
void through_bootloader(Work work) {
  {
    Handle firmware(kFirmwareIds);
    firmware.send(kEnterBootloader);
  }
  await(kBootloaderIds, 0);
  {
    Handle bootloader(kBootloaderIds);
    bootloader.send(kConnect);
    Flash flash(bootloader);
    work(flash);
    bootloader.send(kDisconnect);
  }
  await(kFirmwareIds, 0);
  identify();
}

// The image at address, completed to whole pages with what the flash holds
// beside it, written, and read back with the pages on either side.
void install(uint32_t address, const Bytes& image) {
  const uint32_t end = address + static_cast<uint32_t>(image.size());
  if (image.empty() || end > kFlashEnd) fail("the image does not fit");
  through_bootloader([&](Flash& flash) {
    const uint32_t first = address / kPage * kPage;
    const uint32_t last = (end + kPage - 1) / kPage * kPage;
    const uint32_t before_from = first == 0 ? 0 : first - kPage;
    const uint32_t after_to = last == kFlashEnd ? last : last + kPage;
    const Bytes before = flash.read(before_from, address);
    const Bytes after = flash.read(end, after_to);
    Bytes pages(before.begin() + (first - before_from), before.end());
    pages.insert(pages.end(), image.begin(), image.end());
    pages.insert(pages.end(), after.begin(), after.begin() + (last - end));
    flash.write(first, pages);
    if (flash.read(first, last) != pages) fail("verification failed");
    if (!std::equal(before.begin(), before.begin() + (first - before_from), flash.read(before_from, first).begin()) ||
        !std::equal(after.begin() + (last - end), after.end(), flash.read(last, after_to).begin()))
      fail("the flash beside the image changed");
  });
}

void save(uint32_t address, uint32_t length, const char* name) {
  through_bootloader([&](Flash& flash) {
    Bytes bytes = flash.read(address, address + length);
    while (!bytes.empty() && bytes.back() == 0xFF) bytes.pop_back();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  });
}

uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

}  // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "reset" && argc == 2) {
    restart_with(kRestart);
  } else if (command == "configure" && argc == 3) {
    restart_with(kStoreConfiguration, read_file(argv[2]));
  } else if (command == "flash" && argc == 4) {
    install(number(argv[2]), read_file(argv[3]));
  } else if (command == "save" && argc == 5) {
    save(number(argv[2]), number(argv[3]), argv[4]);
  } else {
    std::fputs("usage: bench_device_peer reset | configure IMAGE | flash ADDRESS FILE | save ADDRESS LENGTH FILE\n",
               stderr);
    return 2;
  }
  return 0;
}
