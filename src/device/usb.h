// The only code that calls libusb: the attached devices with given IDs, and
// one device kept open for vendor control transfers. Nothing here prints;
// every failure comes back as a UsbError whose message the caller may show.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"

struct libusb_context;
struct libusb_device_handle;

namespace vl {

// How long a transfer waits for the device before it fails.
inline constexpr std::chrono::milliseconds kUsbTimeout{5000};

// A transfer that moved fewer bytes than it should have.
inline constexpr int kUsbShortTransfer = 1;

// Why a USB operation failed.
struct UsbError {
  int code = 0;         // libusb's error code, or kUsbShortTransfer
  std::string message;  // without "error: ": "could not send usb control message: Pipe error"

  bool timed_out() const;
  bool denied() const;   // this user may not open the device
  bool refused() const;  // the device answered with a stall, or took less than it was given
  bool gone() const;     // the device is no longer attached
};

template <typename T>
using UsbResult = Result<T, UsbError>;
using UsbFailure = std::optional<UsbError>;

struct UsbIds {
  uint16_t vid = 0;
  uint16_t pid = 0;
  bool operator==(const UsbIds&) const = default;
};

// One attached device as the bus shows it.
struct UsbAttached {
  std::string place;  // bus and port path: "1-4.2"; the same after a re-enumeration
  int address = 0;    // new each time the device arrives
  UsbIds ids;
  std::optional<std::string> serial;
  // Why the device could not be opened to read its serial number.
  std::optional<UsbError> unreadable;
};

// Whether a listing opens each device to read its serial number: looking
// for a device that is arriving must not talk to it.
enum class Serials { kRead, kSkip };

// Every attached device with one of these IDs, in libusb's order.
UsbResult<std::vector<UsbAttached>> usb_list(std::span<const UsbIds> ids, Serials serials);

// One device, open from open() until it is destroyed. It owns its own libusb
// context, so that nothing of it outlives the handle.
class UsbDevice {
 public:
  // The device with these IDs at that place, as it is attached now. Each of
  // its transfers waits at most `timeout` for the device.
  static UsbResult<UsbDevice> open(const std::string& place, UsbIds ids, std::chrono::milliseconds timeout);

  // A vendor request to the device that sends data (or none). Moving fewer
  // bytes than given is a failure too.
  UsbFailure control_out(uint8_t request, uint16_t value, std::span<const uint8_t> data, uint16_t index = 0);
  // A vendor request that reads up to buffer.size() bytes: how many came.
  UsbResult<size_t> control_in(uint8_t request, uint16_t value, std::span<uint8_t> buffer, uint16_t index = 0);

 private:
  struct ContextExit {
    void operator()(libusb_context* context) const;
  };
  struct HandleClose {
    void operator()(libusb_device_handle* handle) const;
  };
  // Declared in this order so that the handle closes before the context ends.
  std::unique_ptr<libusb_context, ContextExit> context_;
  std::unique_ptr<libusb_device_handle, HandleClose> handle_;
  unsigned timeout_ms_ = 0;
};

}  // namespace vl
