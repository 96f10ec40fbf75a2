#include "device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <thread>


namespace vl {

namespace {

constexpr int kAttempts = 5;
constexpr int kMaxDots = 10;
constexpr size_t kIdentificationSize = 64;

void pause_one_second() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

void progress(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

DeviceInfo device_info(const char* role, uint16_t vid, uint16_t pid) {
  DeviceInfo info;
  info.path = "usb";
  info.role = role;
  info.vid = vid;
  info.pid = pid;
  return info;
}

}  // namespace

Link prepare_devices() {
  return Link{
      .vistalume = device_info("Vistalume", 0x1D50, 0x6100),
      .usbasp = device_info("Bootloader", 0x16C0, 0x05DC),
  };
}

void failed(const DeviceInfo& device) {
  std::fprintf(stderr, "error: failed to open %s device \"%s\" (%04X:%04X)\n", device.role.c_str(),
               device.path.c_str(), device.vid, device.pid);
  usb_hint_if_denied(device);
}

bool identify(Link& link) {
  if (usb_ping(link.vistalume)) {
    uint8_t reply[kIdentificationSize] = {};
    int received = usb_receive(link.vistalume, kFirmwareIdentify, 0, 0, reply, link.usb_quiet);
    // A failed transfer has had its message; an empty reply needs one too.
    if (received == 0 && !link.usb_quiet) std::fputs("error: the device sent no identification\n", stderr);
    if (received <= 0) return false;
    // The text ends at its NUL byte, or with the bytes received.
    std::span<const uint8_t> bytes(reply, static_cast<size_t>(received));
    auto end = std::find(bytes.begin(), bytes.end(), 0);
    std::fwrite(bytes.data(), 1, static_cast<size_t>(end - bytes.begin()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return true;
  }
  if (usb_ping(link.usbasp)) {
    std::fputs("USBaspLoader (C)2008 by OBJECTIVE DEVELOPMENT Software GmbH\n", stderr);
    return true;
  }
  failed(link.vistalume);
  failed(link.usbasp);
  return false;
}

bool wait(Link& link, const DeviceInfo& device, std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
  link.usb_quiet = true;
  for (int dots = 1;; ++dots) {
    pause_one_second();
    progress(".");
    if (dots == kMaxDots) return false;
    if (usb_ping(device)) break;
  }
  std::fputc('\n', stderr);
  identify(link);
  return true;
}

bool reset(Link& link) {
  if (usb_ping(link.vistalume)) {
    usb_control(link.vistalume, kFirmwareRestart, link.usb_quiet);
  } else if (usb_ping(link.usbasp)) {
    link.usb_quiet = true;
    usb_control(link.usbasp, kBootloaderConnect, link.usb_quiet);
    usb_control(link.usbasp, kBootloaderStartApplication, link.usb_quiet);
  } else {
    failed(link.vistalume);
    failed(link.usbasp);
    return false;
  }
  return wait(link, link.vistalume, "Resetting device");
}

bool boot(Link& link) {
  if (usb_ping(link.usbasp)) {
    std::fputs("Device already in bootloader mode\n", stderr);
    return true;
  }
  if (!usb_ping(link.vistalume)) {
    failed(link.vistalume);
    return false;
  }
  bool quiet = link.usb_quiet;
  link.usb_quiet = true;
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (usb_control(link.vistalume, kFirmwareEnterBootloader, link.usb_quiet) >= 0) break;
  link.usb_quiet = quiet;
  // The firmware may leave before its answer gets through, so the bootloader
  // is waited for whatever the attempts gave.
  return wait(link, link.usbasp, "Entering bootloader");
}

// Up to five silent attempts, one right after the other.
bool store_configuration(Link& link, std::span<const uint8_t> image) {
  bool quiet = link.usb_quiet;
  link.usb_quiet = true;
  bool stored = false;
  for (int attempt = 0; attempt < kAttempts && !stored; ++attempt)
    stored = usb_send(link.vistalume, kFirmwareStoreConfiguration, 0, 0, image, link.usb_quiet) ==
             static_cast<int>(image.size());
  link.usb_quiet = quiet;
  return stored;
}


}  // namespace vl
