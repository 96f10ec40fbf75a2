// The only code that calls libusb: the attached devices with given IDs, and
// one device kept open for vendor control transfers. Nothing here prints;
// every failure comes back as a UsbError whose message the caller may show.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/usb_link.h"

struct libusb_context;
struct libusb_device_handle;

namespace vl {

// The bus as libusb shows it; each listing and each device a context of its
// own, so that nothing of one outlives it.
class LibusbBus final : public UsbBus {
 public:
  UsbResult<std::vector<UsbAttached>> list(std::span<const UsbIds> ids, Serials serials) override;
  UsbResult<std::unique_ptr<UsbLink>> open(const std::string& place, UsbIds ids,
                                           std::chrono::milliseconds timeout) override;
  void pause(std::chrono::milliseconds time) override;
};

// One device, open from open() until it is destroyed.
class UsbDevice final : public UsbLink {
 public:
  static UsbResult<std::unique_ptr<UsbDevice>> open(const std::string& place, UsbIds ids,
                                                    std::chrono::milliseconds timeout);

  UsbFailure control_out(uint8_t request, uint16_t value, std::span<const uint8_t> data, uint16_t index) override;
  UsbResult<size_t> control_in(uint8_t request, uint16_t value, std::span<uint8_t> buffer, uint16_t index) override;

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
