#include "emulator.h"

#include <gio/gio.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "base/platform.h"
#include "cli/commands.h"
#include "cli/options.h"

#ifndef VL_EMULATOR_PRELOAD
#define VL_EMULATOR_PRELOAD "libumockdev-preload.so.0"
#endif

namespace vl::emulator {

namespace {

constexpr uint8_t kSerialIndex = 3;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kStringDescriptor = 3;
constexpr size_t kSetupSize = 8;

uint16_t word_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void append_word(std::string& hex, uint16_t word) {
  char text[5];
  std::snprintf(text, sizeof text, "%02x%02x", word & 0xFF, word >> 8);
  hex += text;
}

// Device, configuration and interface descriptor, as sysfs shows them.
std::string descriptors_hex(uint16_t vid, uint16_t pid, bool has_serial) {
  std::string hex = "1201" "0002" "000000" "08";  // USB 2.0, class per interface, 8-byte EP0
  append_word(hex, vid);
  append_word(hex, pid);
  hex += "0001";  // bcdDevice
  hex += "0000";  // no manufacturer or product string
  hex += has_serial ? "03" : "00";
  hex += "01";
  hex += "090212000101008032";  // one configuration, bus powered
  hex += "090400000000ff0000";  // one vendor-specific interface, no endpoints
  return hex;
}

struct Ids {
  uint16_t vid;
  uint16_t pid;
};

Ids ids_of(Mode mode) { return mode == Mode::kFirmware ? Ids{0x1D50, 0x6100} : Ids{0x16C0, 0x05DC}; }

std::vector<uint8_t> string_descriptor(const std::string& text) {
  std::vector<uint8_t> descriptor = {static_cast<uint8_t>(2 + 2 * text.size()), kStringDescriptor};
  for (char c : text) descriptor.insert(descriptor.end(), {static_cast<uint8_t>(c), 0});
  return descriptor;
}

void unref(UMockdevIoctlData* data) { g_object_unref(data); }

// Frees the error that glib reported, then throws with its message.
[[noreturn]] void fail(const std::string& what, GError* error) {
  const std::string message = what + ": " + error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

std::string describe(const Request& request) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: %s request %d, wValue 0x%04X, wIndex 0x%04X, %d bytes",
                request.to == Mode::kFirmware ? "firmware" : "bootloader",
                request.request_type & kDirectionIn ? "in" : "out", request.request, request.value,
                request.index, request.length);
  return text;
}

void PrintTo(const Request& request, std::ostream* out) { *out << describe(request); }

Request out_request(Mode to, uint8_t request, uint16_t value, std::vector<uint8_t> data, uint16_t index) {
  uint16_t length = static_cast<uint16_t>(data.size());
  return Request{to, kTypeVendor, request, value, index, length, std::move(data)};
}

Request in_request(Mode to, uint8_t request, uint16_t length, uint16_t value, uint16_t index) {
  return Request{to, kTypeVendor | kDirectionIn, request, value, index, length, {}};
}

// ---------------------------------------------------------------------------
// The two components' behaviour.

struct Device::Reply {
  enum Outcome { kDone, kStall, kHold, kBroken } outcome = kDone;
  std::vector<uint8_t> in;  // the data stage of a device-to-host request
  int moved = 0;            // data bytes moved
  std::optional<Mode> next;  // what the device shows itself as afterwards

  static Reply with(Outcome outcome) {
    Reply reply;
    reply.outcome = outcome;
    return reply;
  }
};

void Device::inject(Mode component, uint8_t request, Fault fault, int times, int after) {
  std::lock_guard lock(emulator_->mutex_);
  faults_[{component, request}] = Injected{fault, times, after};
}

std::optional<Fault> Device::take_fault(Mode component, uint8_t request) {
  auto found = faults_.find({component, request});
  if (found == faults_.end() || found->second.times == 0) return std::nullopt;
  if (found->second.after > 0) {
    --found->second.after;
    return std::nullopt;
  }
  if (found->second.times > 0) --found->second.times;
  return found->second.fault;
}

Device::Reply Device::answer(Mode component, const uint8_t* setup, std::vector<uint8_t> data) {
  uint8_t type = setup[0];
  uint8_t request = setup[1];
  uint16_t value = word_at(setup + 2);
  uint16_t length = word_at(setup + 6);
  bool in = type & kDirectionIn;
  auto reply_with = [length](std::vector<uint8_t> bytes) {
    if (bytes.size() > length) bytes.resize(length);
    Reply reply;
    reply.moved = static_cast<int>(bytes.size());
    reply.in = std::move(bytes);
    return reply;
  };

  if ((type & kTypeMask) == kTypeStandard) {
    // libusb asks for the serial number over the control pipe.
    if (!in || request != kGetDescriptor || value >> 8 != kStringDescriptor) return Reply::with(Reply::kStall);
    uint8_t string = value & 0xFF;
    if (string == 0) return reply_with({4, kStringDescriptor, 0x09, 0x04});  // US English
    if (string == kSerialIndex && identity_.serial) return reply_with(string_descriptor(*identity_.serial));
    return Reply::with(Reply::kStall);
  }
  if ((type & kTypeMask) != kTypeVendor) return Reply::with(Reply::kStall);

  requests_.push_back(Request{component, type, request, value, word_at(setup + 4), length, data});
  std::optional<Fault> fault = take_fault(component, request);
  if (fault == Fault::kStall) return Reply::with(Reply::kStall);
  if (fault == Fault::kTimeout) return Reply::with(Reply::kHold);
  if (fault == Fault::kRestartLost) {
    Reply lost = Reply::with(Reply::kBroken);
    lost.next = component;
    return lost;
  }

  Reply reply;
  if (component == Mode::kFirmware && request == kEnterBootloader && !in) {
    reply.next = Mode::kBootloader;
  } else if (component == Mode::kFirmware && request == kRestart && !in) {
    reply.next = Mode::kFirmware;
  } else if (component == Mode::kFirmware && request == kIdentify && in) {
    reply = reply_with(std::vector<uint8_t>(identification_.begin(), identification_.end()));
  } else if (component == Mode::kFirmware && request == kStoreConfiguration && !in) {
    configuration_ = data;
    std::copy_n(data.begin(), std::min(data.size(), kEepromSize), eeprom_.begin());
    reply.moved = static_cast<int>(data.size());
    reply.next = Mode::kFirmware;
  } else if (component == Mode::kBootloader) {
    reply = answer_bootloader(setup, data);
    if (reply.outcome == Reply::kStall) return reply;
  } else {
    return Reply::with(Reply::kStall);
  }
  if (fault == Fault::kStay) reply.next.reset();
  if (fault == Fault::kVanish) reply.next = Mode::kAbsent;
  if (fault == Fault::kRestartDone) {
    reply.outcome = Reply::kBroken;
    reply.next = component;
  }
  if (fault == Fault::kDoneUnanswered) return Reply::with(Reply::kHold);
  return reply;
}

// As USBaspLoader's usbFunctionSetup, usbFunctionWrite and usbFunctionRead
// do it.
Device::Reply Device::answer_bootloader(const uint8_t* setup, const std::vector<uint8_t>& data) {
  const bool in = setup[0] & kDirectionIn;
  const uint8_t request = setup[1];
  const uint16_t value = word_at(setup + 2);
  const uint16_t index = word_at(setup + 4);
  // Only wLength's low byte counts: a request for 256 bytes moves none.
  const size_t count = setup[6];
  Reply reply;
  if (request == kTransmit && in) {
    reply.in = {0, 0, 0, transmit(value, index)};
  } else if (request == kEnableProg && in) {
    reply.in = {0};
  } else if (request >= kReadFlash && request <= kWriteEeprom) {
    address_ = (address_ & 0xFFFF0000) | value;
    const bool eeprom = build_.eeprom_paged && request >= kReadEeprom;
    if (in) {
      for (size_t i = 0; i < count; ++i, ++address_)
        reply.in.push_back(eeprom ? eeprom_[(address_ & 0xFFFF) % kEepromSize] : flash_[address_ % kFlashSize]);
    } else {
      write_memory(eeprom, data, std::min(count, data.size()), index & kLastPage);
      reply.moved = static_cast<int>(data.size());
      return reply;
    }
  } else if (request == kSetLongAddress && !in) {
    address_ = static_cast<uint32_t>(index) << 16 | value;
    return reply;
  } else if (request == kDisconnect && !in) {
    reply.next = Mode::kFirmware;
    return reply;
  } else if (request == kConnect && !in) {
    return reply;
  } else {
    return Reply::with(Reply::kStall);
  }
  const size_t asked = word_at(setup + 6);
  if (reply.in.size() > asked) reply.in.resize(asked);
  reply.moved = static_cast<int>(reply.in.size());
  return reply;
}

// Request 3 emulates parts of the programming protocol: the signature, and
// EEPROM bytes where the build allows it. The address's high byte comes in
// wValue, its low byte in wIndex.
uint8_t Device::transmit(uint16_t value, uint16_t index) {
  const size_t eeprom_address = ((value & 0xFF00) | (index & 0xFF)) % kEepromSize;
  switch (value & 0xFF) {
    case 0x30: return (index & 3) < 3 ? kSignature[index & 3] : 0;
    case 0xA0: return build_.eeprom_bytes ? eeprom_[eeprom_address] : 0;
    case 0xC0:
      if (build_.eeprom_bytes) eeprom_[eeprom_address] = static_cast<uint8_t>(index >> 8);
      return 0;
    default: return 0;
  }
}

// Flash goes word by word into the page buffer. A word at a page's start
// erases the page first; the page is programmed when the address crosses
// its end, or after the transfer's last word when wIndex flags the last
// page. The buffer takes each word once until the page is programmed, as
// the chip's does. Programming can only clear bits.
void Device::write_memory(bool eeprom, const std::vector<uint8_t>& data, size_t count, bool last_page) {
  if (eeprom) {
    for (size_t i = 0; i < count; ++i, ++address_) eeprom_[(address_ & 0xFFFF) % kEepromSize] = data[i];
    return;
  }
  for (size_t i = 0; i < count; i += 2) {
    if (address_ % page_size_ == 0) std::fill_n(flash_.begin() + (address_ % kFlashSize), page_size_, 0xFF);
    const size_t at = address_ % page_size_;
    if (!page_filled_[at / 2]) {
      page_buffer_[at] = data[i];
      page_buffer_[at + 1] = i + 1 < count ? data[i + 1] : 0xFF;
      page_filled_[at / 2] = true;
    }
    address_ += 2;
    if (address_ % page_size_ == 0 || (i + 2 >= count && last_page)) program_page(address_ - 2);
  }
}

void Device::program_page(uint32_t address) {
  const size_t page = address % kFlashSize / page_size_ * page_size_;
  for (size_t i = 0; i < page_size_; ++i) {
    uint8_t kept = page + i == wrong_byte_ ? static_cast<uint8_t>(~page_buffer_[i]) : page_buffer_[i];
    flash_[page + i] &= kept;
  }
  std::fill(page_buffer_.begin(), page_buffer_.end(), 0xFF);
  std::fill(page_filled_.begin(), page_filled_.end(), false);
}

void Device::set_page_size(size_t bytes) {
  std::lock_guard lock(emulator_->mutex_);
  page_size_ = bytes;
  page_buffer_.assign(bytes, 0xFF);
  page_filled_.assign(bytes / 2, false);
}

void Device::start_bootloader() {
  address_ = 0;
  std::fill(page_buffer_.begin(), page_buffer_.end(), 0xFF);
  std::fill(page_filled_.begin(), page_filled_.end(), false);
}

void Device::load_flash(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(emulator_->mutex_);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kFlashSize - address), flash_.begin() + address);
}

void Device::load_eeprom(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(emulator_->mutex_);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kEepromSize), eeprom_.begin());
}

Mode Device::mode() const {
  std::lock_guard lock(emulator_->mutex_);
  return mode_;
}

std::string Device::place() const { return "1-" + std::to_string(port_); }

std::vector<Request> Device::requests() const {
  std::lock_guard lock(emulator_->mutex_);
  return requests_;
}

std::vector<uint8_t> Device::configuration() const {
  std::lock_guard lock(emulator_->mutex_);
  return configuration_;
}

std::vector<uint8_t> Device::flash() const {
  std::lock_guard lock(emulator_->mutex_);
  return flash_;
}

std::vector<uint8_t> Device::eeprom() const {
  std::lock_guard lock(emulator_->mutex_);
  return eeprom_;
}

// ---------------------------------------------------------------------------
// usbdevfs, as seen through one device node.

struct Emulator::Testbed {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  ~Testbed() { g_object_unref(testbed); }
};

// One appearance of a component on the bus, with the URBs the child
// submitted to it. A node outlives its device's removal: the child may
// still reap from it.
struct Emulator::Node {
  // Spelled out: clang 14 makes no aggregate from emplace_back's arguments.
  Node(Emulator* owner, Device* shown, Mode as, int arrival, std::string path)
      : emulator(owner), device(shown), mode(as), appearance(arrival), devnode(std::move(path)) {}

  Emulator* emulator;
  Device* device;
  Mode mode;
  int appearance;
  std::string devnode;
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  std::deque<UMockdevIoctlData*> done;  // answered, to be reaped
  std::deque<UMockdevIoctlData*> held;  // never answered, until discarded
  // The transfer whose reaping sends a browser's device away, and where to.
  UMockdevIoctlData* leaving_after = nullptr;
  Mode leaving_as = Mode::kAbsent;

  ~Node() {
    std::for_each(done.begin(), done.end(), unref);
    std::for_each(held.begin(), held.end(), unref);
    g_object_unref(handler);
  }

  static gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node);
  void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
};

gboolean Emulator::Node::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
  auto* node = static_cast<Emulator::Node*>(user_data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* capabilities = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
      *reinterpret_cast<uint32_t*>(capabilities->data) =
          USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      g_object_unref(capabilities);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_SUBMITURB: node->submit(client, arg); return TRUE;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: node->reap(client, arg); return TRUE;
    case USBDEVFS_DISCARDURB: node->discard(client, arg); return TRUE;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
      // A browser claims the one vendor interface before it transfers.
      UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
      const bool known = *reinterpret_cast<unsigned int*>(number->data) == 0;
      g_object_unref(number);
      umockdev_ioctl_client_complete(client, known ? 0 : -1, known ? 0 : EINVAL);
      return TRUE;
    }
    default: umockdev_ioctl_client_complete(client, -1, ENOTTY); return TRUE;
  }
}

void Emulator::Node::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
  if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
    g_object_unref(urb_data);
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  {
    // A handle the child kept from before the device left: as usbfs does
    // once the device is unplugged.
    std::lock_guard lock(emulator->mutex_);
    if (device->appearance_ != appearance) {
      g_object_unref(urb_data);
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return;
    }
  }
  size_t buffer_length = static_cast<size_t>(urb->buffer_length);
  UMockdevIoctlData* buffer =
      umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer), buffer_length, nullptr);
  uint8_t* setup = buffer->data;
  bool in = setup[0] & kDirectionIn;
  size_t length = std::min<size_t>(word_at(setup + 6), buffer_length - kSetupSize);
  std::vector<uint8_t> data;
  if (!in) data.assign(setup + kSetupSize, setup + kSetupSize + length);

  Device::Reply reply;
  {
    std::lock_guard lock(emulator->mutex_);
    reply = device->answer(mode, setup, std::move(data));
  }
  // Leave and arrive before the transfer completes, so that the child's
  // next look at the bus already sees the new state. A browser's transfer
  // completes first, done or cut short, as a real device's does before the
  // hub notices it gone: the device leaves once the browser has reaped it.
  if (reply.next && emulator->watcher_ != Watcher::kBrowser) emulator->show_from_worker(*device, *reply.next);

  std::lock_guard lock(emulator->mutex_);
  if (reply.next && emulator->watcher_ == Watcher::kBrowser) {
    leaving_after = urb_data;
    leaving_as = *reply.next;
  }
  switch (reply.outcome) {
    case Device::Reply::kDone:
      std::copy_n(reply.in.begin(), std::min(reply.in.size(), length), setup + kSetupSize);
      urb->status = 0;
      urb->actual_length = reply.moved;
      done.push_back(urb_data);
      break;
    case Device::Reply::kStall:
      urb->status = -EPIPE;
      urb->actual_length = 0;
      done.push_back(urb_data);
      break;
    case Device::Reply::kBroken:
      // As usbfs reports a transfer cut short by the device's reset.
      urb->status = -EPROTO;
      urb->actual_length = 0;
      done.push_back(urb_data);
      break;
    case Device::Reply::kHold:
      // What the child reaps once it gives up and discards the URB.
      urb->status = -ENOENT;
      urb->actual_length = 0;
      held.push_back(urb_data);
      break;
  }
  g_object_unref(buffer);
  umockdev_ioctl_client_complete(client, 0, 0);
}

void Emulator::Node::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  std::unique_lock lock(emulator->mutex_);
  if (done.empty()) {
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return;
  }
  UMockdevIoctlData* urb_data = done.front();
  done.pop_front();
  // The browser has the transfer's outcome: its device may go, however long
  // the browser took to look.
  const bool leaves = urb_data == leaving_after;
  if (leaves) leaving_after = nullptr;
  UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
  umockdev_ioctl_data_set_ptr(pointer, 0, urb_data);
  g_object_unref(pointer);
  g_object_unref(urb_data);
  umockdev_ioctl_client_complete(client, 0, 0);
  lock.unlock();
  if (leaves) emulator->move_soon(*device, leaving_as);
}

void Emulator::Node::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  std::lock_guard lock(emulator->mutex_);
  gulong address = *reinterpret_cast<gulong*>(arg->data);
  auto found = std::find_if(held.begin(), held.end(),
                            [address](UMockdevIoctlData* urb) { return urb->client_addr == address; });
  if (found == held.end()) {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  done.push_back(*found);
  held.erase(found);
  umockdev_ioctl_client_complete(client, 0, 0);
}

// ---------------------------------------------------------------------------
// The bus.

// A device away, and the main context's source that looks whether it may
// come back.
struct Emulator::Arrival {
  Arrival(Emulator* owner, Device* away, Mode as)
      : emulator(owner), device(away), mode(as), left(std::chrono::steady_clock::now()) {}

  Emulator* emulator;
  Device* device;
  Mode mode;
  std::chrono::steady_clock::time_point left;
  guint source = 0;
};

// A device about to leave, and the main context's source that moves it.
struct Emulator::Departure {
  Departure(Emulator* owner, Device* leaving, Mode as) : emulator(owner), device(leaving), mode(as) {}

  Emulator* emulator;
  Device* device;
  Mode mode;
  guint source = 0;
};

Emulator::Emulator(Watcher watcher) : testbed_(std::make_unique<Testbed>()), watcher_(watcher) {}

Emulator::~Emulator() {
  // A device still away would otherwise come back into the next test.
  for (const Arrival& arrival : arrivals_) g_source_remove(arrival.source);
  for (const Departure& departure : departures_) g_source_remove(departure.source);
  // Every handler must go before the testbed, or its directory stays behind.
  for (Node& node : nodes_) umockdev_testbed_detach_ioctl(testbed_->testbed, node.devnode.c_str(), nullptr);
  nodes_.clear();
}

Device& Emulator::add_device(Mode mode, Identity identity) {
  Device& device = devices_.emplace_back();
  device.emulator_ = this;
  device.identity_ = std::move(identity);
  device.port_ = next_port_++;
  show(device, mode);
  return device;
}

void Emulator::show(Device& device, Mode mode) {
  std::unique_lock lock(mutex_);
  // A device that comes back keeps its place on the bus: libusb takes the
  // port from the name of its sysfs directory.
  const std::string name = device.place();
  const std::string syspath = "/sys/devices/" + name;
  // udev's event goes first: afterwards there is nothing left to look up.
  if (device.mode_ != Mode::kAbsent) send_uevent(syspath, "remove");
  if (device.mode_ != Mode::kAbsent) umockdev_testbed_remove_device(testbed_->testbed, syspath.c_str());
  if (mode == Mode::kBootloader && device.mode_ != Mode::kBootloader) device.start_bootloader();
  device.mode_ = mode;
  ++device.appearance_;
  if (mode == Mode::kAbsent) return;

  // A device that comes back is a new device: it gets a new address.
  int devnum = next_devnum_++;
  char devnode[32];
  std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", devnum);
  Ids ids = ids_of(mode);
  bool has_serial = device.identity_.serial.has_value();

  if (device.identity_.openable) {
    Node& node = nodes_.emplace_back(this, &device, mode, device.appearance_, devnode);
    g_signal_connect(node.handler, "handle-ioctl", G_CALLBACK(Node::on_ioctl), &node);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_->testbed, devnode, node.handler, &error))
      fail(std::string("cannot attach ") + devnode, error);
  }
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                "E: BUSNUM=001\nE: DEVNUM=%03d\nA: busnum=1\\n\nA: devnum=%d\\n\n"
                "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n",
                devnum, devnum, ids.vid, ids.pid);
  std::string description = "P: /devices/" + name + "\n";
  if (device.identity_.openable) description += std::string("N: ") + (devnode + 5) + "\n";
  description += std::string("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: DEVNAME=") + devnode + "\n";
  description += numbers;
  description += "A: speed=12\\n\nA: bConfigurationValue=1\\n\n";
  if (has_serial) description += "A: serial=" + *device.identity_.serial + "\\n\n";
  description += "H: descriptors=" + descriptors_hex(ids.vid, ids.pid, has_serial) + "\n";
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(testbed_->testbed, description.c_str(), &error))
    fail("cannot add device", error);
  send_uevent(syspath, "add");
}

void Emulator::send_uevent(const std::string& syspath, const char* action) {
  if (watcher_ != Watcher::kBrowser) return;
  // The event's device is looked up through this process's own preload,
  // which must look at this testbed, whichever emulator was made last.
  const std::string root = root_directory();
  if (root != (g_getenv("UMOCKDEV_DIR") ? g_getenv("UMOCKDEV_DIR") : "")) g_setenv("UMOCKDEV_DIR", root.c_str(), TRUE);
  umockdev_testbed_uevent(testbed_->testbed, syspath.c_str(), action);
}

void Emulator::move(Device& device, Mode mode) {
  if (!device.back_ || mode == Mode::kAbsent) return show(device, mode);
  show(device, Mode::kAbsent);
  Arrival& arrival = arrivals_.emplace_back(this, &device, mode);
  arrival.source = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        auto* away = static_cast<Arrival*>(data);
        const auto time_away = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - away->left);
        if (!away->device->back_(time_away)) return G_SOURCE_CONTINUE;
        Emulator* emulator = away->emulator;
        emulator->show(*away->device, away->mode);
        emulator->arrivals_.remove_if([away](const Arrival& each) { return &each == away; });
        return G_SOURCE_REMOVE;
      },
      &arrival);
}

void Emulator::show_from_worker(Device& device, Mode mode) {
  struct Call {
    Emulator* emulator;
    Device* device;
    Mode mode;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  } call;
  call.emulator = this;
  call.device = &device;
  call.mode = mode;
  // The testbed is not thread-safe: it is only ever touched from the main
  // context, which run() keeps turning while the child runs.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Call*>(data);
        pending->emulator->move(*pending->device, pending->mode);
        std::lock_guard lock(pending->mutex);
        pending->done = true;
        pending->finished.notify_one();
        return G_SOURCE_REMOVE;
      },
      &call);
  std::unique_lock lock(call.mutex);
  call.finished.wait(lock, [&call] { return call.done; });
}

void Emulator::move_soon(Device& device, Mode mode) {
  // As long as a real device takes to acknowledge and go: a browser that
  // reaps the transfer afterwards still counts it as done.
  constexpr guint kLeaveAfterMs = 50;
  std::lock_guard lock(mutex_);
  Departure& departure = departures_.emplace_back(this, &device, mode);
  departure.source = g_timeout_add(
      kLeaveAfterMs,
      [](gpointer data) -> gboolean {
        auto* leaving = static_cast<Departure*>(data);
        Emulator* emulator = leaving->emulator;
        emulator->move(*leaving->device, leaving->mode);
        std::lock_guard guard(emulator->mutex_);
        emulator->departures_.remove_if([leaving](const Departure& each) { return &each == leaving; });
        return G_SOURCE_REMOVE;
      },
      &departure);
}

Emulator::Turning::Turning()
    : loop_(g_main_loop_new(nullptr, FALSE)), thread_([loop = loop_] { g_main_loop_run(loop); }) {}

Emulator::Turning::~Turning() {
  g_main_loop_quit(loop_);
  thread_.join();
  g_main_loop_unref(loop_);
}

std::string Emulator::root_directory() const {
  // The testbed hands out a copy of its root's path, ours to free.
  const std::unique_ptr<gchar, decltype(&g_free)> root(umockdev_testbed_get_root_dir(testbed_->testbed), g_free);
  return root.get();
}

std::string Emulator::state_directory() const { return root_directory() + "/state/vistalume"; }

// The tool refuses an option its command does not take: each run gets those
// of tool_options that its command takes, as the tool's own command line and
// table say. A first word that names no command is a file that configures.
std::vector<std::string> Emulator::tool_command(const std::vector<std::string>& args) const {
  Result<CommandLine> line = parse_command_line(args);
  const CommandSpec* chosen = line && !line->words.empty() ? find_command(line->words[0]) : nullptr;
  const std::string_view command = chosen ? chosen->name : "configure";
  std::vector<std::string> command_line;
  for (size_t i = 0; i < tool_options.size(); ++i) {
    const std::string_view name = std::string_view(tool_options[i]).substr(2);
    const auto spec = std::ranges::find(option_table(), name, &OptionSpec::long_name);
    const size_t words = spec != option_table().end() && !spec->value.empty() ? 2 : 1;
    if (spec == option_table().end() || spec->concerns(command)) {
      command_line.insert(command_line.end(), tool_options.begin() + static_cast<std::ptrdiff_t>(i),
                          tool_options.begin() + static_cast<std::ptrdiff_t>(std::min(i + words, tool_options.size())));
    }
    i += words - 1;
  }
  command_line.insert(command_line.end(), args.begin(), args.end());
  return command_line;
}

RunResult Emulator::run(const std::vector<std::string>& args, const std::string& input) {
  return run_program(VL_TOOL, tool_command(args), input);
}

namespace {

// The child is preloaded and pointed at this emulator's testbed, whichever
// one this process made last (umockdev names that one in its own
// environment). The device locks' files lie in the testbed's own directory, so that tests
// running side by side, each with a device at 1-1, do not meet there, nor
// meet a real run.
std::vector<std::pair<std::string, std::string>> child_environment(const std::string& preload,
                                                                   const std::string& root) {
  return {{"LD_PRELOAD", preload}, {"UMOCKDEV_DIR", root}, {"VISTALUME_TEST_LOCK_DIR", root},
          {"XDG_STATE_HOME", root + "/state"}};
}

GSubprocess* spawn(GSubprocessLauncher* launcher, const std::string& root, const std::vector<std::string>& command) {
  for (const auto& [name, value] : child_environment(VL_EMULATOR_PRELOAD, root))
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  std::vector<const char*> argv;
  for (const std::string& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!child) fail("cannot start " + command.front(), error);
  return child;
}

GSubprocess* spawn(GSubprocessFlags flags, const std::string& root, const std::vector<std::string>& command) {
  return spawn(g_subprocess_launcher_new(flags), root, command);
}

constexpr auto kPipes =
    static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                  G_SUBPROCESS_FLAGS_STDERR_PIPE);

// Keeps the main context turning, which the worker needs for every removal
// and arrival, until the asynchronous call started by `start` finishes.
template <typename Start>
GAsyncResult* turn_main_context_until(Start start) {
  struct Finish {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GAsyncResult* result = nullptr;
  } finish;
  start(
      [](GObject*, GAsyncResult* async_result, gpointer data) {
        auto* finished = static_cast<Finish*>(data);
        finished->result = G_ASYNC_RESULT(g_object_ref(async_result));
        g_main_loop_quit(finished->loop);
      },
      &finish);
  g_main_loop_run(finish.loop);
  g_main_loop_unref(finish.loop);
  return finish.result;
}

std::string text_of(GBytes* bytes) {
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

int exit_status(GSubprocess* child) {
  g_subprocess_wait(child, nullptr, nullptr);
  return g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child) : -1;
}

}  // namespace

namespace {

// What a child that ran with pipes left in them, once it has exited.
RunResult collect(GSubprocess* child, GAsyncResult* finished) {
  RunResult result;
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  GError* error = nullptr;
  if (g_subprocess_communicate_finish(child, finished, &out, &err, &error)) {
    if (out) result.out = text_of(out);
    if (err) result.err = text_of(err);
  } else {
    g_error_free(error);
  }
  // The pipes may close a moment before the child exits.
  result.status = exit_status(child);
  g_object_unref(finished);
  g_object_unref(child);
  return result;
}

RunResult communicate(GSubprocess* child, const std::string& input) {
  GBytes* stdin_bytes = g_bytes_new(input.data(), input.size());
  GAsyncResult* finished = turn_main_context_until([&](GAsyncReadyCallback callback, gpointer data) {
    g_subprocess_communicate_async(child, stdin_bytes, nullptr, callback, data);
  });
  g_bytes_unref(stdin_bytes);
  return collect(child, finished);
}

// Keeps the main context turning for a while.
void turn_main_context_for(unsigned ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      ms, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace

RunResult Emulator::run_program(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  return communicate(spawn(kPipes, root_directory(), command), input);
}

RunResult Emulator::run_on_terminal(const std::vector<std::string>& args) {
  int terminal = -1;
  int child_side = -1;
  if (openpty(&terminal, &child_side, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Bytes as the tool wrote them, without the terminal's line-end translation.
  termios raw;
  tcgetattr(child_side, &raw);
  cfmakeraw(&raw);
  tcsetattr(child_side, TCSANOW, &raw);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_take_stderr_fd(launcher, child_side);
  std::vector<std::string> command = {VL_TOOL};
  for (const std::string& word : tool_command(args)) command.push_back(word);
  RunResult result = communicate(spawn(launcher, root_directory(), command), "");
  // The child has exited: what it wrote waits in the terminal, and then the
  // terminal reports that its other side is closed.
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(got));
  close(terminal);
  return result;
}

std::vector<RunResult> Emulator::run_together(const std::vector<std::vector<std::string>>& runs, unsigned stagger_ms) {
  struct Pending {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    size_t running = 0;
    std::vector<GAsyncResult*> finished;
  } pending;
  struct Slot {
    Pending* pending;
    size_t index;
  };
  std::vector<GSubprocess*> children;
  std::vector<Slot> slots(runs.size());
  GBytes* no_input = g_bytes_new(nullptr, 0);
  pending.finished.resize(runs.size(), nullptr);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) turn_main_context_for(stagger_ms);
    std::vector<std::string> command = {VL_TOOL};
    for (const std::string& word : tool_command(runs[i])) command.push_back(word);
    GSubprocess* child = spawn(kPipes, root_directory(), command);
    children.push_back(child);
    slots[i] = {&pending, i};
    ++pending.running;
    g_subprocess_communicate_async(
        child, no_input, nullptr,
        [](GObject*, GAsyncResult* async_result, gpointer data) {
          auto* slot = static_cast<Slot*>(data);
          slot->pending->finished[slot->index] = G_ASYNC_RESULT(g_object_ref(async_result));
          if (--slot->pending->running == 0) g_main_loop_quit(slot->pending->loop);
        },
        &slots[i]);
  }
  if (pending.running > 0) g_main_loop_run(pending.loop);
  g_main_loop_unref(pending.loop);
  g_bytes_unref(no_input);
  std::vector<RunResult> results;
  for (size_t i = 0; i < children.size(); ++i) results.push_back(collect(children[i], pending.finished[i]));
  return results;
}

std::vector<std::string> Emulator::environment(const std::string& more_preload) const {
  std::vector<std::string> words;
  const std::string preload = std::string("libumockdev-preload.so.0") + (more_preload.empty() ? "" : ":" + more_preload);
  for (const auto& [name, value] : child_environment(preload, root_directory())) words.push_back(name + "=" + value);
  return words;
}

int Emulator::run_attached(const std::vector<std::string>& command) {
  GSubprocess* child = spawn(G_SUBPROCESS_FLAGS_NONE, root_directory(), command);
  GAsyncResult* finished = turn_main_context_until([&](GAsyncReadyCallback callback, gpointer data) {
    g_subprocess_wait_async(child, nullptr, callback, data);
  });
  int status = exit_status(child);
  g_object_unref(finished);
  g_object_unref(child);
  return status;
}

std::string intel_hex(const std::vector<uint8_t>& bytes, uint16_t address) {
  std::string hex;
  for (size_t offset = 0; offset < bytes.size(); offset += 16) {
    const size_t count = std::min<size_t>(16, bytes.size() - offset);
    const auto at = static_cast<uint16_t>(address + offset);
    uint8_t sum = static_cast<uint8_t>(count + (at >> 8) + (at & 0xFF));
    char field[16];
    std::snprintf(field, sizeof field, ":%02zX%04X00", count, at);
    hex += field;
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(field, sizeof field, "%02X", bytes[offset + i]);
      hex += field;
      sum = static_cast<uint8_t>(sum + bytes[offset + i]);
    }
    std::snprintf(field, sizeof field, "%02X\n", static_cast<uint8_t>(-sum));
    hex += field;
  }
  return hex + ":00000001FF\n";
}

std::string upload_lines(const std::string& label, size_t size) {
  const std::string count = std::to_string(size) + " of " + std::to_string(size);
  return "Updating " + label + ": " + count + " bytes transferred...OK\n" + "Verifying " + label + ": " + count +
         " bytes...OK\n";
}

std::string no_device_hint() { return "hint: " + absence_hint() + "\n"; }

}  // namespace vl::emulator
