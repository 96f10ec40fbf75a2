// The only way to the device: one vendor control transfer, or one presence
// test, per call. Nothing is kept between calls: each one initialises
// libusb, enumerates the bus, opens the device, does its work, closes the
// device and releases libusb again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

// What identifies one USB device to open.
struct DeviceInfo {
  std::string path;  // the text after its first ':' is a wanted serial number
  std::string role;  // for messages: "Vistalume", "Bootloader"
  uint16_t vid = 0;
  uint16_t pid = 0;
  // Derived from path by usb_lookup before every search.
  int bus = -1;      // -1 for any
  int address = -1;  // -1 for any
  std::optional<std::string> serial;
};

// Every transfer waits this long for the device before it fails.
inline constexpr unsigned kUsbTimeoutMs = 5000;

// Sets bus and address to "any" and serial to the text after the first ':'
// of path, or to none when path has no ':'.
bool usb_lookup(DeviceInfo& info);

// libusb's text for one of its error codes.
const char* usb_error_text(int code);

// Whether the device can be opened. Prints nothing but a failure to
// initialise libusb.
bool usb_ping(const DeviceInfo& info);
// Points to the udev rule when a matching device is attached but this user
// may not open it; the presence tests and retries that came before were silent.
void usb_hint_if_denied(const DeviceInfo& info);

// The transfers return the number of data bytes moved, libusb's negative
// error code, or -1 when no matching device could be opened. Unless quiet,
// they print what went wrong on standard error.

// A request without data.
int usb_control(const DeviceInfo& info, uint8_t message, bool quiet);
// Sends data (at most 65535 bytes).
int usb_send(const DeviceInfo& info, uint8_t message, uint16_t value, uint16_t index,
             std::span<const uint8_t> data, bool quiet);
// Reads up to buffer.size() bytes (at most 65535).
int usb_receive(const DeviceInfo& info, uint8_t message, uint16_t value, uint16_t index,
                std::span<uint8_t> buffer, bool quiet);

}  // namespace vl
