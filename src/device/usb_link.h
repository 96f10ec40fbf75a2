// The USB requests the device protocol makes, behind one interface: libusb
// fills it for the tool (usb.h), WebUSB for the page. Nothing here names a
// system or a library, so the protocol above it builds for either.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

// How long a transfer waits for the device before it fails.
inline constexpr std::chrono::milliseconds kUsbTimeout{5000};

// Why a USB operation failed.
struct UsbError {
  // Numbered from 1, as the page's script passes them (negated) to the core.
  enum class Kind {
    kFailed = 1,
    kTimedOut = 2,
    kDenied = 3,   // this user may not open the device
    kRefused = 4,  // the device answered with a stall, or took less than it was given
    kGone = 5,     // the device is no longer attached
  };
  Kind kind = Kind::kFailed;
  std::string message;  // without "error: ": "could not send usb control message: Pipe error"

  bool timed_out() const { return kind == Kind::kTimedOut; }
  bool denied() const { return kind == Kind::kDenied; }
  bool refused() const { return kind == Kind::kRefused; }
  bool gone() const { return kind == Kind::kGone; }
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

// One open device's vendor requests to the device as a whole.
class UsbLink {
 public:
  virtual ~UsbLink() = default;

  // A request that sends data (or none). Moving fewer bytes than given is a
  // failure too.
  virtual UsbFailure control_out(uint8_t request, uint16_t value, std::span<const uint8_t> data,
                                 uint16_t index) = 0;
  // A request that reads up to buffer.size() bytes: how many came.
  virtual UsbResult<size_t> control_in(uint8_t request, uint16_t value, std::span<uint8_t> buffer,
                                       uint16_t index) = 0;
};

// The devices a system shows and opens, and the pause between looks at
// them while one restarts.
class UsbBus {
 public:
  virtual ~UsbBus() = default;

  // Every attached device with one of these IDs.
  virtual UsbResult<std::vector<UsbAttached>> list(std::span<const UsbIds> ids, Serials serials) = 0;
  // The device with these IDs at that place, as it is attached now. Each of
  // its transfers waits at most `timeout` for the device.
  virtual UsbResult<std::unique_ptr<UsbLink>> open(const std::string& place, UsbIds ids,
                                                   std::chrono::milliseconds timeout) = 0;
  virtual void pause(std::chrono::milliseconds time) = 0;
};

}  // namespace vl
