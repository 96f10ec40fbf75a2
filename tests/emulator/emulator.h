// An emulated device for running the real tool without hardware.
//
// umockdev fakes sysfs and /dev/bus/usb for a child started with
// libumockdev-preload, and this harness answers the child's usbdevfs
// ioctls: it models the device's firmware (1D50:6100) and its bootloader
// (16C0:05DC), records every vendor request they receive, and can be told
// to misbehave. The bootloader behaves as USBaspLoader's source does: flash
// written through a page buffer, a sticky high address word, only
// wLength's low byte counted, and EEPROM access as its build allows.
//
// A test sets the devices up, runs the tool once or more with run(), and
// then looks at what each device received and stored:
//
//   Emulator emulator;
//   Device& device = emulator.add_device(Mode::kFirmware);
//   device.inject(Mode::kFirmware, 1, Fault::kStay);
//   RunResult result = emulator.run({"boot"});
//   EXPECT_EQ(device.requests(), ...);
//
// Removals and arrivals happen before the transfer that causes them
// completes, so the tool's next look at the bus sees the new state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "workspace.h"

namespace vl::emulator {

using test::RunResult;

// What the device shows itself as on the bus.
enum class Mode { kFirmware, kBootloader, kAbsent };

// One vendor request as the device received it.
struct Request {
  Mode to = Mode::kAbsent;
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  std::vector<uint8_t> data;  // the data stage of a host-to-device request

  bool operator==(const Request&) const = default;
};

// "firmware: out request 4, wValue 0x0000, wIndex 0x0000, 319 bytes".
std::string describe(const Request& request);

// Bytes that differ from their neighbours, so that a byte written to the
// wrong place shows: an image of firmware, a font or flash as it was.
inline std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}
// For test failures.
void PrintTo(const Request& request, std::ostream* out);

// The firmware's vendor requests, by their numbers.
inline constexpr uint8_t kEnterBootloader = 1;
inline constexpr uint8_t kRestart = 2;
inline constexpr uint8_t kIdentify = 3;
inline constexpr uint8_t kStoreConfiguration = 4;
// The bootloader's, as USBasp names them: the same numbers stand for other
// requests there.
inline constexpr uint8_t kConnect = 1;
inline constexpr uint8_t kDisconnect = 2;
inline constexpr uint8_t kTransmit = 3;
inline constexpr uint8_t kReadFlash = 4;
inline constexpr uint8_t kEnableProg = 5;
inline constexpr uint8_t kWriteFlash = 6;
inline constexpr uint8_t kReadEeprom = 7;
inline constexpr uint8_t kWriteEeprom = 8;
inline constexpr uint8_t kSetLongAddress = 9;
// wIndex of a flash write whose transfer ends the upload: its page is
// programmed even where the write ends inside it.
inline constexpr uint16_t kLastPage = 0x0200;

// Shorthands for the requests the tool makes.
Request out_request(Mode to, uint8_t request, uint16_t value = 0, std::vector<uint8_t> data = {},
                    uint16_t index = 0);
Request in_request(Mode to, uint8_t request, uint16_t length, uint16_t value = 0, uint16_t index = 0);

enum class Fault {
  kStall,    // the request is refused with a stall
  kTimeout,  // the request is never answered
  kStay,     // the request succeeds, but the component does not leave
  kVanish,   // the component leaves, and nothing comes back
  // The component restarts before it answers, with the request's work done
  // or lost: the transfer fails, and the component comes back anew.
  kRestartDone,
  kRestartLost,
  // The component does the request's work, but its reply is lost: the
  // transfer times out.
  kDoneUnanswered,
};

// Every request of that kind, not only the first ones.
inline constexpr int kAlways = -1;

// The chip's memories: 128 KiB of flash in pages of 256 bytes, 4 KiB of EEPROM.
inline constexpr size_t kFlashSize = 0x20000;
inline constexpr size_t kPageSize = 256;
inline constexpr size_t kEepromSize = 4096;

// Stored images that the model would not write back the same. A clear that
// keeps a text number the model drops:
inline const std::vector<uint8_t> kClearImage = {0x56, 0x4C, 0x64, 0x01, 0x02, 0x58, 0x59, 0x00, 0x01,
                                                 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00};
// and a damaged one, of 255 texts that run past the end of the EEPROM.
inline std::vector<uint8_t> DamagedImage() {
  std::vector<uint8_t> damaged(kEepromSize, 0x41);
  damaged[0] = 0x56;
  damaged[1] = 0x4C;
  damaged[3] = 0xFF;
  return damaged;
}
// The chip's signature, which request 3 reads.
inline constexpr uint8_t kSignature[3] = {0x1E, 0x97, 0x05};

// What the bootloader was built with. Without paged EEPROM access, requests
// 7 and 8 work on flash instead, silently; without byte access, request 3
// reads every EEPROM byte as 0.
struct Build {
  bool eeprom_paged = true;
  bool eeprom_bytes = true;
};

class Emulator;

// How a device shows itself on the bus, fixed when it is added.
struct Identity {
  // The serial-number string; none gives a descriptor without one.
  std::optional<std::string> serial;
  // Whether opening the device succeeds; when not, it is still listed.
  bool openable = true;
};

// One physical device: firmware and bootloader take turns on the bus.
class Device {
 public:
  // Settings, made before a run.

  // The reply to request 3, sent as given (with or without a NUL byte).
  void set_identification(std::string reply) { identification_ = std::move(reply); }
  // Requests of this number to this component misbehave, the next `times`
  // ones or all of them, once `after` such requests have been answered.
  void inject(Mode component, uint8_t request, Fault fault, int times = kAlways, int after = 0);
  // The flash byte at this address keeps the opposite of what is written
  // there, as a worn cell would.
  void keep_wrong(uint32_t address) { wrong_byte_ = address; }
  void set_build(Build build) { build_ = build; }
  // Pages of another size than the chip's, as a chip the tool does not
  // expect would have.
  void set_page_size(size_t bytes);
  // What the memories hold before the first run; the rest stays erased.
  void load_flash(uint32_t address, const std::vector<uint8_t>& bytes);
  void load_eeprom(const std::vector<uint8_t>& bytes);
  // After each restart, and each move between firmware and bootloader, the
  // device stays off the bus until back(how long it has been away) holds,
  // as a real one takes its time; looked at every few milliseconds while a
  // run goes on.
  void stay_away_until(std::function<bool(std::chrono::milliseconds)> back) { back_ = std::move(back); }

  // Observations, after a run.

  Mode mode() const;
  // Where it is attached: "1-N", the same whatever it shows itself as.
  std::string place() const;
  std::vector<Request> requests() const;
  // The last image that the firmware accepted with request 4.
  std::vector<uint8_t> configuration() const;
  // The chip's whole flash and EEPROM: erased bytes are 0xFF.
  std::vector<uint8_t> flash() const;
  std::vector<uint8_t> eeprom() const;

 private:
  friend class Emulator;
  struct Reply;
  Reply answer(Mode component, const uint8_t* setup, std::vector<uint8_t> data);
  Reply answer_bootloader(const uint8_t* setup, const std::vector<uint8_t>& data);
  uint8_t transmit(uint16_t value, uint16_t index);
  void write_memory(bool eeprom, const std::vector<uint8_t>& data, size_t count, bool last_page);
  void program_page(uint32_t address);
  std::optional<Fault> take_fault(Mode component, uint8_t request);
  // The bootloader starts afresh: its address and page buffer are lost.
  void start_bootloader();

  Emulator* emulator_ = nullptr;
  Identity identity_;
  std::string identification_ = std::string("Emulated Vistalume firmware", 28);  // with its NUL
  struct Injected {
    Fault fault;
    int times;
    int after;
  };
  std::map<std::pair<Mode, uint8_t>, Injected> faults_;

  std::optional<uint32_t> wrong_byte_;
  Build build_;
  std::function<bool(std::chrono::milliseconds)> back_;

  Mode mode_ = Mode::kAbsent;
  int port_ = 0;
  int appearance_ = 0;  // counts the arrivals; a node of an earlier one is gone
  std::vector<Request> requests_;
  std::vector<uint8_t> configuration_;
  std::vector<uint8_t> flash_ = std::vector<uint8_t>(kFlashSize, 0xFF);
  std::vector<uint8_t> eeprom_ = std::vector<uint8_t>(kEepromSize, 0xFF);
  // The bootloader's state between requests, as in its source: one address
  // whose high word only request 9 sets, counted on by every byte moved,
  // and the page buffer that a write fills.
  uint32_t address_ = 0;
  size_t page_size_ = kPageSize;
  std::vector<uint8_t> page_buffer_ = std::vector<uint8_t>(kPageSize, 0xFF);
  // The words of the buffer filled since the page was last programmed: the
  // chip's buffer takes each word once.
  std::vector<bool> page_filled_ = std::vector<bool>(kPageSize / 2, false);
};

class Emulator {
 public:
  Emulator();
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // libusb lists the devices in the opposite order of their arrival.
  Device& add_device(Mode mode, Identity identity = {});

  // Given to the tool before the arguments of every run(), as far as its
  // command takes them: a short wait for the device, and no files kept, for
  // the tests that test neither. Long names only.
  std::vector<std::string> tool_options = {"--wait", "0.2", "--no-backup"};

  // Where the tool keeps what it read from a device before changing it.
  std::string state_directory() const;

  // Runs the tool with these arguments under the emulation and collects its
  // output; input becomes its standard input.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "");
  // As run(), with standard error on a terminal of its own.
  RunResult run_on_terminal(const std::vector<std::string>& args);
  // Runs the tool once per argument list at the same time, each one
  // `stagger` after the one before.
  std::vector<RunResult> run_together(const std::vector<std::vector<std::string>>& runs, unsigned stagger_ms);
  // Runs any program under the emulation.
  RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input = "");
  // Runs a command under the emulation on the harness's own standard
  // streams; returns its exit status, or -1 when it did not exit.
  int run_attached(const std::vector<std::string>& command);

 private:
  friend class Device;
  struct Node;
  struct Testbed;
  struct Arrival;

  // Takes the device off the bus and puts it back as `mode`; must run on
  // the main context.
  void show(Device& device, Mode mode);
  // As show(), or for a device that stays away a while, off the bus now and
  // back as `mode` once it may.
  void move(Device& device, Mode mode);
  // From the ioctl worker: does show() on the main context and returns when
  // it is done.
  void show_from_worker(Device& device, Mode mode);

  std::vector<std::string> tool_command(const std::vector<std::string>& args) const;

  std::unique_ptr<Testbed> testbed_;
  std::list<Device> devices_;
  std::list<Node> nodes_;  // every device node that was ever attached
  std::list<Arrival> arrivals_;  // devices away, to come back
  int next_devnum_ = 2;
  int next_port_ = 1;
  mutable std::mutex mutex_;  // guards the devices' state against the worker
};

// What the tool prints about the emulated devices, for the tests' expectations.
inline const std::string kLoaderLine = "USBaspLoader (C)2008 by OBJECTIVE DEVELOPMENT Software GmbH\n";
inline const std::string kTenDots = "..........";

// Intel HEX for bytes at address, in data records of 16 bytes.
std::string intel_hex(const std::vector<uint8_t>& bytes, uint16_t address);

// The two lines of an upload to a log: writing and reading back, each
// ended by "OK". label is "application" or "font".
std::string upload_lines(const std::string& label, size_t size);

// The hint line that follows the errors when no device is found.
std::string no_device_hint();

}  // namespace vl::emulator
