/*
 * Wraps libusb to list devices that match vendor and product IDs and to open one by its place, a
 * bus number followed by its port path. Every list or open starts its own libusb context. A
 * listing frees its context before returning, while an opened UsbDevice keeps its context and
 * handle until it is destroyed. Every libusb error code becomes a UsbError, whose Kind is sorted
 * from the code and whose message ends with libusb_strerror's text. An open device sends vendor
 * control transfers with the timeout it was given at open.
 */
#include "device/usb.h"

#include <libusb.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace vl {

namespace {

// Vendor requests to the device as a whole.
constexpr uint8_t kVendorOut = static_cast<int>(LIBUSB_ENDPOINT_OUT) | static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                               static_cast<int>(LIBUSB_RECIPIENT_DEVICE);
// LIBUSB_ENDPOINT_OUT is zero, so ORing in the IN bit gives the same vendor device request in the
// IN direction.
constexpr uint8_t kVendorIn = static_cast<int>(LIBUSB_ENDPOINT_IN) | kVendorOut;

// The second argument, 1, also drops the reference that the list holds on each device.
struct ListFree {
  void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using DeviceList = std::unique_ptr<libusb_device*, ListFree>;
using Context = std::unique_ptr<libusb_context, void (*)(libusb_context*)>;

// Windows lists a device without WinUSB bound to it, but libusb has no
// driver to open it through: the only system where an open is not
// supported, and there it is what the user must change.
UsbError::Kind kind_of(int code) {
  // A stalled control pipe means the device turned the request down, so it counts as refused. A
  // missing device or missing entity counts as gone. Any other code is a plain failure.
  switch (code) {
    case LIBUSB_ERROR_TIMEOUT:
      return UsbError::Kind::kTimedOut;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_NOT_SUPPORTED:
      return UsbError::Kind::kDenied;
    case LIBUSB_ERROR_PIPE:
      return UsbError::Kind::kRefused;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return UsbError::Kind::kGone;
    default:
      return UsbError::Kind::kFailed;
  }
}

UsbError usb_error(int code, const std::string& what) { return {kind_of(code), what + ": " + libusb_strerror(code)}; }

UsbError transfer_error(int code) { return usb_error(code, "could not send usb control message"); }

// The context is freed by libusb_exit when the returned pointer is destroyed, or when ownership is
// released to another holder.
UsbResult<Context> start() {
  libusb_context* raw = nullptr;
  if (int result = libusb_init(&raw); result < 0) return usb_error(result, "could not initialize libusb-1.0");
  return Context(raw, libusb_exit);
}

// Bus 1 with ports 1 then 2 gives "1-1.2". A negative depth from libusb leaves only the bus
// number.
std::string place_of(libusb_device* device) {
  uint8_t ports[8];
  int depth = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string place = std::to_string(libusb_get_bus_number(device));
  // Appended piece by piece: GCC 12 sees a false overlap in "-" + string.
  for (int i = 0; i < depth; ++i) {
    place += i == 0 ? '-' : '.';
    place += std::to_string(ports[i]);
  }
  return place;
}

// "could not open usb device 001/004: Access denied (insufficient permissions)"
UsbError open_error(libusb_device* device, int code) {
  // Left-pads with zeros to three digits: 4 gives "004", and 123 stays as it is.
  auto three_digits = [](int number) {
    std::string digits = std::to_string(number);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
  };
  return usb_error(code, "could not open usb device " + three_digits(libusb_get_bus_number(device)) + "/" +
                             three_digits(libusb_get_device_address(device)));
}

// The serial-number string, read over the device's control pipe.
void read_serial(libusb_device* device, uint8_t string_index, UsbAttached& attached) {
  libusb_device_handle* handle = nullptr;
  if (int result = libusb_open(device, &handle); result < 0) {
    attached.unreadable = open_error(device, result);
    return;
  }
  unsigned char serial[256];
  int result = libusb_get_string_descriptor_ascii(handle, string_index, serial, sizeof serial);
  // The handle is closed before the result is checked, so it is released on both paths.
  libusb_close(handle);
  if (result < 0) {
    attached.unreadable = usb_error(result, "could not get serial number from device");
    return;
  }
  // The serial string takes exactly the number of bytes that libusb reported, so it does not
  // depend on a terminator.
  attached.serial.emplace(reinterpret_cast<const char*>(serial), static_cast<size_t>(result));
}

// Calls visit(device, descriptor) for every attached device with one of
// these IDs, until it returns true.
template <typename Visit>
UsbFailure for_each_device(libusb_context* context, std::span<const UsbIds> ids, Visit visit) {
  libusb_device** raw = nullptr;
  ssize_t count = libusb_get_device_list(context, &raw);
  if (count < 0) return usb_error(static_cast<int>(count), "could not get usb device list");
  DeviceList list(raw);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list.get()[i];
    libusb_device_descriptor descriptor;
    // A device whose descriptor cannot be read is skipped silently and is not reported as a
    // failure.
    if (libusb_get_device_descriptor(device, &descriptor) < 0) continue;
    if (std::ranges::find(ids, UsbIds{descriptor.idVendor, descriptor.idProduct}) == ids.end()) continue;
    if (visit(device, descriptor)) break;
  }
  return std::nullopt;
}

}  // namespace

// Every matching device gets an entry. A serial number that cannot be read is kept in unreadable
// and does not stop the listing, because the visitor always returns false.
UsbResult<std::vector<UsbAttached>> LibusbBus::list(std::span<const UsbIds> ids, Serials serials) {
  UsbResult<Context> context = start();
  if (!context) return context.error();
  std::vector<UsbAttached> found;
  UsbFailure failure =
      for_each_device(context->get(), ids, [&found, serials](libusb_device* device, const libusb_device_descriptor& descriptor) {
        UsbAttached& attached = found.emplace_back();
        attached.place = place_of(device);
        attached.address = libusb_get_device_address(device);
        attached.ids = {descriptor.idVendor, descriptor.idProduct};
        // Serial index 0 means the device has no serial string, so nothing is read for it.
        if (serials == Serials::kRead && descriptor.iSerialNumber != 0) read_serial(device, descriptor.iSerialNumber, attached);
        return false;
      });
  if (failure) return *failure;
  return found;
}

UsbResult<std::unique_ptr<UsbLink>> LibusbBus::open(const std::string& place, UsbIds ids,
                                                    std::chrono::milliseconds timeout) {
  UsbResult<std::unique_ptr<UsbDevice>> device = UsbDevice::open(place, ids, timeout);
  if (!device) return device.error();
  return std::unique_ptr<UsbLink>(std::move(*device));
}

void LibusbBus::pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

void UsbDevice::ContextExit::operator()(libusb_context* context) const { libusb_exit(context); }

void UsbDevice::HandleClose::operator()(libusb_device_handle* handle) const { libusb_close(handle); }

// The fresh context moves into the device and is freed by ContextExit, while the handle is freed
// by HandleClose.
UsbResult<std::unique_ptr<UsbDevice>> UsbDevice::open(const std::string& place, UsbIds ids,
                                                      std::chrono::milliseconds timeout) {
  UsbResult<Context> context = start();
  if (!context) return context.error();
  auto made = std::make_unique<UsbDevice>();
  UsbDevice& opened = *made;
  opened.context_.reset(context->release());
  // libusb takes 0 as no time-out at all.
  opened.timeout_ms_ = static_cast<unsigned>(std::clamp<std::chrono::milliseconds::rep>(
      timeout.count(), 1, std::numeric_limits<unsigned>::max()));
  UsbFailure open_failure;
  const UsbIds wanted[] = {ids};
  // The first device found at the place ends the search, whether it opened or not, so a failed
  // open is not retried on another device.
  UsbFailure failure = for_each_device(opened.context_.get(), wanted, [&](libusb_device* device, const auto&) {
    if (place_of(device) != place) return false;
    libusb_device_handle* handle = nullptr;
    if (int result = libusb_open(device, &handle); result < 0) {
      open_failure = open_error(device, result);
    } else {
      opened.handle_.reset(handle);
    }
    return true;
  });
  if (failure) return *failure;
  if (open_failure) return *open_failure;
  // When no device matches the place, a gone kind is reported, since it is built from
  // LIBUSB_ERROR_NO_DEVICE.
  if (!opened.handle_) return usb_error(LIBUSB_ERROR_NO_DEVICE, "could not open usb device at " + place);
  return made;
}

UsbFailure UsbDevice::control_out(uint8_t request, uint16_t value, std::span<const uint8_t> data, uint16_t index) {
  // The wLength field of a control transfer is 16 bits wide, so a larger buffer is rejected before
  // anything is sent.
  if (data.size() > std::numeric_limits<uint16_t>::max()) return transfer_error(LIBUSB_ERROR_INVALID_PARAM);
  // libusb takes one buffer for both directions; an OUT transfer only reads it.
  int result = libusb_control_transfer(handle_.get(), kVendorOut, request, value, index, const_cast<uint8_t*>(data.data()),
                                       static_cast<uint16_t>(data.size()), timeout_ms_);
  if (result < 0) return transfer_error(result);
  // A short OUT transfer is counted as refused, so that callers treat it like a stall.
  if (static_cast<size_t>(result) != data.size()) {
    return UsbError{UsbError::Kind::kRefused, "could not send usb control message: the device took " + std::to_string(result) +
                                        " of " + std::to_string(data.size()) + " bytes"};
  }
  return std::nullopt;
}

UsbResult<size_t> UsbDevice::control_in(uint8_t request, uint16_t value, std::span<uint8_t> buffer, uint16_t index) {
  if (buffer.size() > std::numeric_limits<uint16_t>::max()) return transfer_error(LIBUSB_ERROR_INVALID_PARAM);
  int result = libusb_control_transfer(handle_.get(), kVendorIn, request, value, index, buffer.data(), static_cast<uint16_t>(buffer.size()),
                                       timeout_ms_);
  if (result < 0) return transfer_error(result);
  // This returns how many bytes actually arrived, which can be fewer than the buffer holds, so the
  // caller must check the count.
  return static_cast<size_t>(result);
}

}  // namespace vl
