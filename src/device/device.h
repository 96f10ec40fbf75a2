// The device on the bus: it shows itself either as its firmware or, in
// bootloader mode, as its bootloader, always at the same place. Each of the
// two answers its own requests, named here; nothing else knows their numbers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/usb_link.h"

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

// The bootloader counts only wLength's low byte: no request moves more.
inline constexpr size_t kMaxRequestBytes = 255;

// One attached device in either mode.
struct Attached {
  UsbAttached usb;
  DeviceMode mode = DeviceMode::kFirmware;
};

// Every attached device in either mode, in the bus's order.
UsbResult<std::vector<Attached>> attached_devices(UsbBus& bus);

// "1D50:6100".
std::string usb_id(UsbIds ids);

// "1-3 firmware 1D50:6100 A1B2": place, mode, USB ID and serial number.
std::string describe(const Attached& device);

// Whether SPEC (from --device) means this device: its place on the bus, its
// serial number, or its serial number as "usb:SERIAL".
bool is_meant(const Attached& device, std::string_view spec);

// The device at that place in that mode, if it is there now; its serial
// number is not read, so that a device still arriving is left alone.
std::optional<Attached> device_at(UsbBus& bus, const std::string& place, DeviceMode mode);

// The device's application.
class Firmware {
 public:
  static UsbResult<Firmware> open(UsbBus& bus, const std::string& place, std::chrono::milliseconds timeout);

  UsbFailure enter_bootloader();
  UsbFailure restart();
  // The identification reply as received: up to 64 bytes, its text ended by
  // a NUL byte where it holds one.
  UsbResult<std::vector<uint8_t>> identify();
  // The device keeps the image as its configuration and restarts.
  UsbFailure store_configuration(std::span<const uint8_t> image);

 private:
  explicit Firmware(std::unique_ptr<UsbLink> usb) : usb_(std::move(usb)) {}
  std::unique_ptr<UsbLink> usb_;
};

// The device's bootloader, which reads and writes the application's flash
// and reads the EEPROM. Each request moves at most kMaxRequestBytes.
class Bootloader {
 public:
  static UsbResult<Bootloader> open(UsbBus& bus, const std::string& place, std::chrono::milliseconds timeout);

  // Opens every exchange with the bootloader.
  UsbFailure connect();
  // Bytes into the page buffer from address on. A write that starts a page
  // erases it first; a page is programmed when a write reaches its end, or,
  // with last_page, when this write ends.
  UsbFailure write_flash(uint16_t address, std::span<const uint8_t> bytes, bool last_page);
  // Fills bytes from flash at address on.
  UsbFailure read_flash(uint16_t address, std::span<uint8_t> bytes);
  // Fills bytes from the EEPROM at address on. A bootloader built without
  // paged EEPROM access reads flash instead, without an error.
  UsbFailure read_eeprom(uint16_t address, std::span<uint8_t> bytes);
  // One EEPROM byte; a bootloader built without byte access gives 0.
  UsbResult<uint8_t> read_eeprom_byte(uint16_t address);
  UsbFailure start_application();

 private:
  explicit Bootloader(std::unique_ptr<UsbLink> usb) : usb_(std::move(usb)) {}
  UsbFailure read(uint8_t request, uint16_t address, std::span<uint8_t> bytes);
  // Every byte moved counts the bootloader's address on, and its high word
  // sticks: once a transfer has reached 0x10000, the next would land 64 KiB
  // higher unless the high word is set back first.
  UsbFailure clear_high_word();
  void count_on(uint16_t address, size_t bytes);

  std::unique_ptr<UsbLink> usb_;
  // Unknown at first: an earlier run may have left it set.
  bool high_word_clear_ = false;
};

}  // namespace vl
