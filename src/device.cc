/*
 * Wraps the device's USB requests: Firmware and Bootloader each open the device at a bus place
 * under their own USB IDs and send numbered control requests, which is why their request numbers
 * may overlap. attached_devices lists devices in both modes and tags each with its mode; describe
 * and is_meant let the user see and pick one, and device_at finds a device again at a known place
 * in a given mode.
 */
#include "device.h"

#include <cstdio>

namespace vl {

namespace {

// The firmware's requests.
constexpr uint8_t kEnterBootloader = 1;
constexpr uint8_t kRestart = 2;
constexpr uint8_t kIdentify = 3;
constexpr uint8_t kStoreConfiguration = 4;
// The bootloader's requests.
constexpr uint8_t kConnect = 1;
constexpr uint8_t kStartApplication = 2;
constexpr uint8_t kReadFlash = 4;
constexpr uint8_t kWriteFlash = 6;

// Room for the longest identification reply; identify() shrinks the buffer to what actually
// arrived.
constexpr size_t kIdentificationBytes = 64;

// Both pairs are listed so that a device shows up in whichever mode it is in.
constexpr UsbIds kBothIds[] = {kFirmwareComponent.ids, kBootloaderComponent.ids};

// Anything not carrying the firmware's IDs counts as the bootloader, which holds only for lists
// made from kBothIds.
DeviceMode mode_of(const UsbAttached& usb) {
  return usb.ids == kFirmwareComponent.ids ? DeviceMode::kFirmware : DeviceMode::kBootloader;
}

}  // namespace

const Component& component(DeviceMode mode) {
  return mode == DeviceMode::kFirmware ? kFirmwareComponent : kBootloaderComponent;
}

UsbResult<std::vector<Attached>> attached_devices() {
  UsbResult<std::vector<UsbAttached>> listed = usb_list(kBothIds);
  if (!listed) return listed.error();
  std::vector<Attached> devices;
  for (UsbAttached& usb : *listed) {
    DeviceMode mode = mode_of(usb);
    devices.push_back({std::move(usb), mode});
  }
  return devices;
}

std::string describe(const Attached& device) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04X:%04X", device.usb.ids.vid, device.usb.ids.pid);
  std::string line = device.usb.place + " " + component(device.mode).name + " " + ids;
  if (device.usb.serial) line += " " + *device.usb.serial;
  return line;
}

bool is_meant(const Attached& device, std::string_view spec) {
  // The place must match exactly; "usb:" is stripped only before the serial comparison, and a
  // device without a serial number matches by place alone.
  if (spec == device.usb.place) return true;
  if (spec.starts_with("usb:")) spec.remove_prefix(4);
  return device.usb.serial && *device.usb.serial == spec;
}

std::optional<Attached> device_at(const std::string& place, DeviceMode mode) {
  const UsbIds ids[] = {component(mode).ids};
  // Only this mode's IDs are listed, so a device at the place in the other mode is not found; a
  // failed listing also gives nothing.
  UsbResult<std::vector<UsbAttached>> listed = usb_list(ids);
  if (!listed) return std::nullopt;
  for (UsbAttached& usb : *listed) {
    if (usb.place == place) return Attached{std::move(usb), mode};
  }
  return std::nullopt;
}

UsbResult<Firmware> Firmware::open(const std::string& place) {
  UsbResult<UsbDevice> usb = UsbDevice::open(place, kFirmwareComponent.ids);
  if (!usb) return usb.error();
  return Firmware(std::move(*usb));
}

UsbFailure Firmware::enter_bootloader() { return usb_.control_out(kEnterBootloader, 0, {}); }

UsbFailure Firmware::restart() { return usb_.control_out(kRestart, 0, {}); }

UsbResult<std::vector<uint8_t>> Firmware::identify() {
  std::vector<uint8_t> reply(kIdentificationBytes);
  UsbResult<size_t> received = usb_.control_in(kIdentify, 0, reply);
  if (!received) return received.error();
  reply.resize(*received);
  return reply;
}

UsbFailure Firmware::store_configuration(std::span<const uint8_t> image) {
  return usb_.control_out(kStoreConfiguration, 0, image);
}

UsbResult<Bootloader> Bootloader::open(const std::string& place) {
  UsbResult<UsbDevice> usb = UsbDevice::open(place, kBootloaderComponent.ids);
  if (!usb) return usb.error();
  return Bootloader(std::move(*usb));
}

UsbFailure Bootloader::connect() { return usb_.control_out(kConnect, 0, {}); }

UsbFailure Bootloader::write_block(uint16_t address, const FlashBlock& block) {
  return usb_.control_out(kWriteFlash, address, block);
}

UsbFailure Bootloader::read_block(uint16_t address, FlashBlock& block) {
  UsbResult<size_t> received = usb_.control_in(kReadFlash, address, block);
  if (!received) return received.error();
  // A reply shorter than the block is reported as an error rather than as a partly filled block.
  if (*received != block.size()) {
    return UsbError{kUsbShortTransfer, "could not read flash: the bootloader sent " + std::to_string(*received) + " of " +
                           std::to_string(block.size()) + " bytes"};
  }
  return std::nullopt;
}

UsbFailure Bootloader::start_application() { return usb_.control_out(kStartApplication, 0, {}); }

}  // namespace vl
