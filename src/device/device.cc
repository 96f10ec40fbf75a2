#include "device/device.h"

namespace vl {

namespace {

// The firmware's requests.
constexpr uint8_t kEnterBootloader = 1;
constexpr uint8_t kRestart = 2;
constexpr uint8_t kIdentify = 3;
constexpr uint8_t kStoreConfiguration = 4;
// The bootloader's requests, as USBasp names them. Requests 4 to 8 set the
// low 16 bits of the bootloader's address from wValue, and only wLength's
// low byte counts.
// CONNECT: opens an exchange; the bootloader ignores it.
constexpr uint8_t kConnect = 1;
// DISCONNECT: the bootloader leaves and starts the application.
constexpr uint8_t kDisconnect = 2;
// TRANSMIT: emulates parts of the chip's programming protocol, answering in
// the last of four bytes; used here to read one EEPROM byte.
constexpr uint8_t kTransmit = 3;
// READFLASH: flash bytes from the address on.
constexpr uint8_t kReadFlash = 4;
// WRITEFLASH: bytes into the page buffer, programmed page by page.
constexpr uint8_t kWriteFlash = 6;
// READEEPROM: EEPROM bytes from the address on.
constexpr uint8_t kReadEeprom = 7;
// SETLONGADDRESS: the address's high word, from wIndex.
constexpr uint8_t kSetLongAddress = 9;

// wIndex of a write that ends the upload: its last page is programmed even
// where the write ends inside it.
constexpr uint16_t kLastPage = 0x0200;
// TRANSMIT's programming instruction that reads an EEPROM byte.
constexpr uint8_t kReadEepromByte = 0xA0;
constexpr uint32_t kHighWordStep = 0x10000;

constexpr size_t kIdentificationBytes = 64;

constexpr UsbIds kBothIds[] = {kFirmwareComponent.ids, kBootloaderComponent.ids};

DeviceMode mode_of(const UsbAttached& usb) {
  return usb.ids == kFirmwareComponent.ids ? DeviceMode::kFirmware : DeviceMode::kBootloader;
}

}  // namespace

const Component& component(DeviceMode mode) {
  return mode == DeviceMode::kFirmware ? kFirmwareComponent : kBootloaderComponent;
}

UsbResult<std::vector<Attached>> attached_devices(UsbBus& bus) {
  UsbResult<std::vector<UsbAttached>> listed = bus.list(kBothIds, Serials::kRead);
  if (!listed) return listed.error();
  std::vector<Attached> devices;
  for (UsbAttached& usb : *listed) {
    DeviceMode mode = mode_of(usb);
    devices.push_back({std::move(usb), mode});
  }
  return devices;
}

std::string usb_id(UsbIds ids) { return hex(ids.vid, 4).substr(2) + ":" + hex(ids.pid, 4).substr(2); }

std::string describe(const Attached& device) {
  std::string line = device.usb.place + " " + component(device.mode).name + " " + usb_id(device.usb.ids);
  if (device.usb.serial) line += " " + *device.usb.serial;
  return line;
}

bool is_meant(const Attached& device, std::string_view spec) {
  if (spec == device.usb.place) return true;
  if (spec.starts_with("usb:")) spec.remove_prefix(4);
  return device.usb.serial && *device.usb.serial == spec;
}

std::optional<Attached> device_at(UsbBus& bus, const std::string& place, DeviceMode mode) {
  const UsbIds ids[] = {component(mode).ids};
  UsbResult<std::vector<UsbAttached>> listed = bus.list(ids, Serials::kSkip);
  if (!listed) return std::nullopt;
  for (UsbAttached& usb : *listed) {
    if (usb.place == place) return Attached{std::move(usb), mode};
  }
  return std::nullopt;
}

UsbResult<Firmware> Firmware::open(UsbBus& bus, const std::string& place, std::chrono::milliseconds timeout) {
  UsbResult<std::unique_ptr<UsbLink>> usb = bus.open(place, kFirmwareComponent.ids, timeout);
  if (!usb) return usb.error();
  return Firmware(std::move(*usb));
}

UsbFailure Firmware::enter_bootloader() { return usb_->control_out(kEnterBootloader, 0, {}, 0); }

UsbFailure Firmware::restart() { return usb_->control_out(kRestart, 0, {}, 0); }

UsbResult<std::vector<uint8_t>> Firmware::identify() {
  std::vector<uint8_t> reply(kIdentificationBytes);
  UsbResult<size_t> received = usb_->control_in(kIdentify, 0, reply, 0);
  if (!received) return received.error();
  reply.resize(*received);
  return reply;
}

UsbFailure Firmware::store_configuration(std::span<const uint8_t> image) {
  return usb_->control_out(kStoreConfiguration, 0, image, 0);
}

UsbResult<Bootloader> Bootloader::open(UsbBus& bus, const std::string& place, std::chrono::milliseconds timeout) {
  UsbResult<std::unique_ptr<UsbLink>> usb = bus.open(place, kBootloaderComponent.ids, timeout);
  if (!usb) return usb.error();
  return Bootloader(std::move(*usb));
}

UsbFailure Bootloader::connect() { return usb_->control_out(kConnect, 0, {}, 0); }

UsbFailure Bootloader::write_flash(uint16_t address, std::span<const uint8_t> bytes, bool last_page) {
  if (UsbFailure failure = clear_high_word()) return failure;
  UsbFailure failure = usb_->control_out(kWriteFlash, address, bytes, last_page ? kLastPage : 0);
  count_on(address, bytes.size());
  return failure;
}

UsbFailure Bootloader::read_flash(uint16_t address, std::span<uint8_t> bytes) {
  return read(kReadFlash, address, bytes);
}

UsbFailure Bootloader::read_eeprom(uint16_t address, std::span<uint8_t> bytes) {
  return read(kReadEeprom, address, bytes);
}

UsbResult<uint8_t> Bootloader::read_eeprom_byte(uint16_t address) {
  std::array<uint8_t, 4> reply{};
  const uint16_t instruction = static_cast<uint16_t>((address & 0xFF00) | kReadEepromByte);
  UsbResult<size_t> received = usb_->control_in(kTransmit, instruction, reply, address & 0xFF);
  if (!received) return received.error();
  if (*received != reply.size()) {
    return UsbError{UsbError::Kind::kRefused, "could not read the EEPROM: the bootloader sent " + std::to_string(*received) +
                                           " of " + std::to_string(reply.size()) + " bytes"};
  }
  return reply.back();
}

UsbFailure Bootloader::start_application() { return usb_->control_out(kDisconnect, 0, {}, 0); }

UsbFailure Bootloader::read(uint8_t request, uint16_t address, std::span<uint8_t> bytes) {
  if (UsbFailure failure = clear_high_word()) return failure;
  UsbResult<size_t> received = usb_->control_in(request, address, bytes, 0);
  count_on(address, bytes.size());
  if (!received) return received.error();
  if (*received != bytes.size()) {
    const std::string memory = request == kReadEeprom ? "the EEPROM" : "flash";
    return UsbError{UsbError::Kind::kRefused, "could not read " + memory + ": the bootloader sent " +
                                           std::to_string(*received) + " of " + std::to_string(bytes.size()) + " bytes"};
  }
  return std::nullopt;
}

UsbFailure Bootloader::clear_high_word() {
  if (high_word_clear_) return std::nullopt;
  if (UsbFailure failure = usb_->control_out(kSetLongAddress, 0, {}, 0)) return failure;
  high_word_clear_ = true;
  return std::nullopt;
}

void Bootloader::count_on(uint16_t address, size_t bytes) {
  if (address + bytes >= kHighWordStep) high_word_clear_ = false;
}

}  // namespace vl
