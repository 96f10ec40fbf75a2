#include "usb.h"

#include <libusb.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>

#ifndef VISTALUME_UDEV_RULE
#define VISTALUME_UDEV_RULE "60-vistalume.rules"
#endif

namespace vl {

namespace {

[[gnu::format(printf, 2, 3)]] void say(bool quiet, const char* format, ...) {
  if (quiet) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// Where a device is there but may not be opened, the user most likely lacks
// the udev rule that ships with the tool.
void hint_on_access_denied(int result, bool quiet) {
  if (result != LIBUSB_ERROR_ACCESS) return;
  say(quiet, "hint: access denied; install the udev rule %s and replug the device (see 'man vistalume')\n",
      VISTALUME_UDEV_RULE);
}

struct ContextExit {
  void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct HandleClose {
  void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
struct ListFree {
  void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using Context = std::unique_ptr<libusb_context, ContextExit>;
using Handle = std::unique_ptr<libusb_device_handle, HandleClose>;
using DeviceList = std::unique_ptr<libusb_device*, ListFree>;

// Initialises libusb for one operation; the error code when that fails.
int init(Context& context) {
  libusb_context* raw = nullptr;
  int result = libusb_init(&raw);
  if (result == LIBUSB_SUCCESS) context.reset(raw);
  return result;
}

enum class Serial { kMatches, kDiffers, kUnreadable };

// Opens device only to read its serial-number string; handle holds it open
// when the string is the one wanted.
Serial check_serial(libusb_device* device, uint8_t string_index, const std::string& wanted,
                    Handle& handle, bool quiet, int& open_result) {
  libusb_device_handle* raw = nullptr;
  int result = libusb_open(device, &raw);
  if (result < 0) {
    open_result = result;
    say(quiet, "warning: could not open usb device %03d/%03d: %s\n", libusb_get_bus_number(device),
        libusb_get_device_address(device), usb_error_text(result));
    hint_on_access_denied(result, quiet);
    return Serial::kUnreadable;
  }
  Handle opened(raw);
  unsigned char serial[256];
  result = libusb_get_string_descriptor_ascii(opened.get(), string_index, serial, sizeof serial);
  if (result < 0) {
    say(quiet, "warning: could not get serial number from device: %s\n", usb_error_text(result));
    return Serial::kUnreadable;
  }
  if (std::string_view(reinterpret_cast<const char*>(serial), result) != wanted) return Serial::kDiffers;
  handle = std::move(opened);
  return Serial::kMatches;
}

// The first device in list order with the wanted IDs (and serial number,
// where the device has one); a first match that cannot be opened ends the
// search. When no device comes back, open_result tells why: the error of the
// last open that failed, or LIBUSB_ERROR_NOT_FOUND.
Handle usb_open(libusb_context* context, const DeviceInfo& info, bool quiet, int& open_result) {
  open_result = LIBUSB_ERROR_NOT_FOUND;
  libusb_device** raw = nullptr;
  ssize_t count = libusb_get_device_list(context, &raw);
  if (count < 0) {
    say(quiet, "error: could not get usb device list: %s\n", usb_error_text(static_cast<int>(count)));
    open_result = static_cast<int>(count);
    return nullptr;
  }
  DeviceList list(raw);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list.get()[i];
    libusb_device_descriptor descriptor;
    int result = libusb_get_device_descriptor(device, &descriptor);
    if (result < 0) {
      say(quiet, "warning: could not get usb device descriptor: %s\n", usb_error_text(result));
      continue;
    }
    if (descriptor.idVendor != info.vid || descriptor.idProduct != info.pid) continue;
    int bus = libusb_get_bus_number(device);
    int address = libusb_get_device_address(device);
    if (info.bus >= 0 && bus != info.bus) continue;
    if (info.address >= 0 && address != info.address) continue;
    if (info.serial && descriptor.iSerialNumber != 0) {
      Handle handle;
      if (check_serial(device, descriptor.iSerialNumber, *info.serial, handle, quiet, open_result) ==
          Serial::kMatches)
        return handle;
      continue;
    }
    libusb_device_handle* opened = nullptr;
    result = libusb_open(device, &opened);
    if (result < 0) {
      open_result = result;
      say(quiet, "error: could not open usb device %03d/%03d: %s\n", bus, address, usb_error_text(result));
      hint_on_access_denied(result, quiet);
      return nullptr;
    }
    return Handle(opened);
  }
  return nullptr;
}

int usb_message(const DeviceInfo& info, uint8_t direction, uint8_t message, uint16_t value,
                uint16_t index, std::span<uint8_t> buffer, bool quiet) {
  if (buffer.size() > std::numeric_limits<uint16_t>::max()) {
    say(quiet, "error: could not send usb control message: %s\n", usb_error_text(LIBUSB_ERROR_INVALID_PARAM));
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  Context context;
  if (int result = init(context); result < 0) {
    say(quiet, "error: could not initialize libusb-1.0: %s\n", usb_error_text(result));
    return result;
  }
  DeviceInfo wanted = info;
  usb_lookup(wanted);
  int open_result;
  Handle handle = usb_open(context.get(), wanted, quiet, open_result);
  if (!handle) {
    say(quiet, "error: could not open usb device \"%s\"\n", info.path.c_str());
    return -1;
  }
  int result = libusb_control_transfer(
      handle.get(), direction | LIBUSB_REQUEST_TYPE_VENDOR | LIBUSB_RECIPIENT_DEVICE, message, value, index,
      buffer.data(), static_cast<uint16_t>(buffer.size()), kUsbTimeoutMs);
  if (result < 0) say(quiet, "error: could not send usb control message: %s\n", usb_error_text(result));
  return result;
}

// LIBUSB_SUCCESS when the device can be opened, else why it cannot.
int probe(const DeviceInfo& info) {
  Context context;
  if (int result = init(context); result < 0) {
    // Said even in quiet mode: without libusb nothing can ever be found.
    std::fprintf(stderr, "error: could not initialize libusb-1.0: %s\n", usb_error_text(result));
    return result;
  }
  DeviceInfo wanted = info;
  usb_lookup(wanted);
  int open_result;
  return usb_open(context.get(), wanted, true, open_result) ? LIBUSB_SUCCESS : open_result;
}

}  // namespace

bool usb_lookup(DeviceInfo& info) {
  info.bus = -1;
  info.address = -1;
  info.serial.reset();
  if (size_t colon = info.path.find(':'); colon != std::string::npos) info.serial = info.path.substr(colon + 1);
  return true;
}

const char* usb_error_text(int code) { return libusb_strerror(code); }

bool usb_ping(const DeviceInfo& info) { return probe(info) == LIBUSB_SUCCESS; }

void usb_hint_if_denied(const DeviceInfo& info) { hint_on_access_denied(probe(info), false); }

int usb_control(const DeviceInfo& info, uint8_t message, bool quiet) {
  return usb_message(info, LIBUSB_ENDPOINT_OUT, message, 0, 0, {}, quiet);
}

int usb_send(const DeviceInfo& info, uint8_t message, uint16_t value, uint16_t index,
             std::span<const uint8_t> data, bool quiet) {
  // libusb takes one buffer for both directions; an OUT transfer only reads it.
  std::span<uint8_t> buffer(const_cast<uint8_t*>(data.data()), data.size());
  return usb_message(info, LIBUSB_ENDPOINT_OUT, message, value, index, buffer, quiet);
}

int usb_receive(const DeviceInfo& info, uint8_t message, uint16_t value, uint16_t index,
                std::span<uint8_t> buffer, bool quiet) {
  return usb_message(info, LIBUSB_ENDPOINT_IN, message, value, index, buffer, quiet);
}

}  // namespace vl
