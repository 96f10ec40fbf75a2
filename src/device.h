// The device on the bus: it shows itself either as its firmware or, in
// bootloader mode, as its bootloader, always at the same place. Each of the
// two answers its own requests, named here; nothing else knows their numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "usb.h"

namespace vl {

enum class DeviceMode { kFirmware, kBootloader };

// How each mode shows itself on USB.
struct Component {
  DeviceMode mode;
  const char* role;  // for messages: "Vistalume", "Bootloader"
  const char* name;  // for the device list: "firmware", "bootloader"
  UsbIds ids;
};
inline constexpr Component kFirmwareComponent{DeviceMode::kFirmware, "Vistalume", "firmware", {0x1D50, 0x6100}};
inline constexpr Component kBootloaderComponent{DeviceMode::kBootloader, "Bootloader", "bootloader", {0x16C0, 0x05DC}};
const Component& component(DeviceMode mode);

// The bootloader writes and reads flash in blocks of this size.
inline constexpr size_t kFlashBlockBytes = 64;
using FlashBlock = std::array<uint8_t, kFlashBlockBytes>;

// One attached device in either mode.
struct Attached {
  UsbAttached usb;
  DeviceMode mode = DeviceMode::kFirmware;
};

// Every attached device in either mode, in libusb's order.
UsbResult<std::vector<Attached>> attached_devices();

// "1-3 firmware 1D50:6100 A1B2": place, mode, USB ID and serial number.
std::string describe(const Attached& device);

// Whether SPEC (from --device) means this device: its place on the bus, its
// serial number, or its serial number as "usb:SERIAL".
bool is_meant(const Attached& device, std::string_view spec);

// The device at that place in that mode, if it is there now.
std::optional<Attached> device_at(const std::string& place, DeviceMode mode);

// The device's application.
class Firmware {
 public:
  static UsbResult<Firmware> open(const std::string& place);

  UsbFailure enter_bootloader();
  UsbFailure restart();
  // The identification reply as received: up to 64 bytes, its text ended by
  // a NUL byte where it holds one.
  UsbResult<std::vector<uint8_t>> identify();
  // The device keeps the image as its configuration and restarts.
  UsbFailure store_configuration(std::span<const uint8_t> image);

 private:
  explicit Firmware(UsbDevice usb) : usb_(std::move(usb)) {}
  UsbDevice usb_;
};

// The device's bootloader, which writes the application's flash.
class Bootloader {
 public:
  static UsbResult<Bootloader> open(const std::string& place);

  // Opens every exchange with the bootloader.
  UsbFailure connect();
  UsbFailure write_block(uint16_t address, const FlashBlock& block);
  UsbFailure read_block(uint16_t address, FlashBlock& block);
  UsbFailure start_application();

 private:
  explicit Bootloader(UsbDevice usb) : usb_(std::move(usb)) {}
  UsbDevice usb_;
};

}  // namespace vl
