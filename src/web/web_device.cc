// The device for the page: the same protocol as the tool's (device/), over
// WebUSB. The page's script opens and claims the device, follows it as it
// leaves and arrives, moves the bytes and keeps what a command replaces; the
// imports below reach it, and wait (through JSPI) where WebUSB answers later.
// What the protocol prints reaches the page as standard error and output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/report.h"
#include "config/load.h"
#include "config/printer.h"
#include "config/image.h"
#include "device/install.h"
#include "device/readback.h"
#include "device/session.h"
#include "device/store.h"
#include "web/web_exchange.h"

#define VL_IMPORT(module, name) __attribute__((import_module(module), import_name(name)))

extern "C" {
// The device the page has: -1 for none, else its address * 2 + 1 in its
// bootloader; the address is new each time it arrives.
VL_IMPORT("usb", "attached") int32_t usb_attached();
// Its serial number's length (written up to capacity), or -1 for none.
VL_IMPORT("usb", "serial") int32_t usb_serial(char* serial, int32_t capacity);
// Opens and claims it where it has those IDs: 0, or -UsbError::Kind.
VL_IMPORT("usb", "open") int32_t usb_open(int32_t vid, int32_t pid, int32_t timeout_ms);
// Bytes moved, or -UsbError::Kind.
VL_IMPORT("usb", "out") int32_t usb_out(int32_t request, int32_t value, int32_t index, const uint8_t* data,
                                        int32_t size);
VL_IMPORT("usb", "in") int32_t usb_in(int32_t request, int32_t value, int32_t index, uint8_t* data, int32_t size);
// Why the last call failed, as usb_serial() writes.
VL_IMPORT("usb", "message") int32_t usb_message(char* message, int32_t capacity);
VL_IMPORT("usb", "pause") void usb_pause(int32_t ms);
// Whether the browser holds anything of that kind for that device.
VL_IMPORT("keep", "has") int32_t keep_has(const char* who, int32_t who_size, const char* kind, int32_t kind_size);
// Keeps bytes under a name: 0, or -1 where the browser refused.
VL_IMPORT("keep", "put") int32_t keep_put(const char* name, int32_t name_size, const char* who, int32_t who_size,
                                          const uint8_t* bytes, int32_t size);
}

namespace vl {
namespace {

// The only place the page shows: the device it was granted.
constexpr const char* kPlace = "browser";
// Long enough to click for the bootloader's grant on the way.
constexpr double kPageWaitSeconds = 60;
constexpr int32_t kMessageBytes = 512;

std::string text_from(int32_t (*read)(char*, int32_t)) {
  std::string text(kMessageBytes, '\0');
  const int32_t size = read(text.data(), static_cast<int32_t>(text.size()));
  text.resize(size < 0 ? 0 : std::min<size_t>(static_cast<size_t>(size), text.size()));
  return text;
}

UsbError failure_of(int32_t code) {
  const auto kind = static_cast<UsbError::Kind>(-code);
  return {kind >= UsbError::Kind::kFailed && kind <= UsbError::Kind::kGone ? kind : UsbError::Kind::kFailed,
          text_from(usb_message)};
}

class WebLink final : public UsbLink {
 public:
  UsbFailure control_out(uint8_t request, uint16_t value, std::span<const uint8_t> data, uint16_t index) override {
    const int32_t moved = usb_out(request, value, index, data.data(), static_cast<int32_t>(data.size()));
    if (moved < 0) return failure_of(moved);
    if (static_cast<size_t>(moved) != data.size()) {
      return UsbError{UsbError::Kind::kRefused, "could not send usb control message: the device took " +
                                                    std::to_string(moved) + " of " + std::to_string(data.size()) +
                                                    " bytes"};
    }
    return std::nullopt;
  }

  UsbResult<size_t> control_in(uint8_t request, uint16_t value, std::span<uint8_t> buffer, uint16_t index) override {
    const int32_t moved = usb_in(request, value, index, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (moved < 0) return failure_of(moved);
    return std::min(static_cast<size_t>(moved), buffer.size());
  }
};

class WebBus final : public UsbBus {
 public:
  UsbResult<std::vector<UsbAttached>> list(std::span<const UsbIds> ids, Serials serials) override {
    std::vector<UsbAttached> found;
    const int32_t attached = usb_attached();
    if (attached < 0) return found;
    const UsbIds shown = (attached & 1) ? kBootloaderComponent.ids : kFirmwareComponent.ids;
    if (std::ranges::find(ids, shown) == ids.end()) return found;
    UsbAttached& device = found.emplace_back();
    device.place = kPlace;
    device.address = attached >> 1;
    device.ids = shown;
    if (serials == Serials::kRead) {
      std::string serial = text_from(usb_serial);
      if (!serial.empty()) device.serial = std::move(serial);
    }
    return found;
  }

  UsbResult<std::unique_ptr<UsbLink>> open(const std::string&, UsbIds ids, std::chrono::milliseconds timeout) override {
    if (const int32_t opened = usb_open(ids.vid, ids.pid, static_cast<int32_t>(timeout.count())); opened < 0) {
      return failure_of(opened);
    }
    return std::unique_ptr<UsbLink>(std::make_unique<WebLink>());
  }

  void pause(std::chrono::milliseconds time) override { usb_pause(static_cast<int32_t>(time.count())); }
};

// What a store or an update replaces, in the browser's storage, offered
// as a download under the name the tool would give its file.
class WebBackups final : public Backups {
 public:
  bool has_backup(std::string_view who, std::string_view kind) override {
    return keep_has(who.data(), static_cast<int32_t>(who.size()), kind.data(), static_cast<int32_t>(kind.size())) != 0;
  }

  Result<Backup> back_up(std::string_view who, std::string_view kind, std::string_view extension,
                         std::span<const uint8_t> bytes) override {
    const std::string name = backup_name(who, std::time(nullptr), kind, extension);
    if (keep_put(name.data(), static_cast<int32_t>(name.size()), who.data(), static_cast<int32_t>(who.size()),
                 bytes.data(), static_cast<int32_t>(bytes.size())) != 0) {
      return Error("the browser's storage refused " + name);
    }
    return Backup{name, {}, {}};
  }
};

DeviceOptions& page_options() {
  static DeviceOptions options = [] {
    DeviceOptions made;
    made.wait_seconds = kPageWaitSeconds;
    return made;
  }();
  return options;
}

// The device the page was granted, in whichever mode it runs.
Result<Session> page_session() {
  auto bus = std::make_unique<WebBus>();
  const UsbIds both[] = {kFirmwareComponent.ids, kBootloaderComponent.ids};
  UsbResult<std::vector<UsbAttached>> listed = bus->list(both, Serials::kRead);
  if (!listed) return usb_failure(listed.error());
  if (listed->empty()) return Error("no device is connected; click Connect");
  UsbAttached usb = std::move(listed->front());
  const DeviceMode mode = usb.ids == kFirmwareComponent.ids ? DeviceMode::kFirmware : DeviceMode::kBootloader;
  return Session(page_options(), std::move(bus), Attached{std::move(usb), mode});
}

// Prints what stopped a command, as the tool does: 0 for done, 1 for not.
// Standard output, which WASI buffers, reaches the page before the answer.
int32_t outcome(const Failure& failure) {
  if (failure) print_error(*failure);
  std::fflush(stdout);
  return failure ? 1 : 0;
}

Failure store(bool strict, bool backing_up) {
  Result<LoadedConfig> loaded = load_configuration(exchange().name, exchange().input);
  if (!loaded) return loaded.error();
  if (Failure refused = report_for_storing(*loaded, strict)) return refused;
  Result<Session> session = page_session();
  if (!session) {
    print_text(storing_label(loaded->image.size()) + "failed!\n");
    return session.error();
  }
  WebBackups backups;
  return store_configuration(*session, backing_up ? &backups : nullptr, loaded->image);
}

// The stored configuration as text, into the output.
Failure save_config() {
  Result<Session> session = page_session();
  if (!session) return session.error();
  return read_through_bootloader(*session, [](Bootloader& bootloader) -> Failure {
    Result<std::optional<StoredImage>> held = read_configuration(bootloader);
    if (!held) return held.error();
    if (!*held) return Error("no configuration is stored on the device");
    if ((*held)->damage) return *(*held)->damage;
    Result<Config> config = read_image((*held)->bytes);
    if (!config) return config.error();
    exchange().output = print_config(*config);
    return {};
  });
}

Failure update(Held installed, bool backing_up) {
  const std::string& name = exchange().name;
  Result<FlashFile> file =
      installed == Held::kFont ? font_in(name, exchange().input) : firmware_in(name, exchange().input);
  if (!file) return file.error();
  if (Failure refused = check_install(file->image(), installed)) return refused;
  Result<Session> session = page_session();
  if (!session) return session.error();
  WebBackups backups;
  return install(*session, backing_up ? &backups : nullptr, file->image(), installed);
}

// The firmware's identification into the output, or "bootloader".
Failure identify() {
  Result<Session> session = page_session();
  if (!session) return session.error();
  if (session->in_bootloader()) {
    exchange().output = "bootloader";
    return {};
  }
  Result<std::string> text = session->identification();
  if (!text) return text.error();
  exchange().output = *text;
  return {};
}

}  // namespace
}  // namespace vl

// The page's device calls: each returns 0 when done, 1 when it printed
// why not. The page calls them through WebAssembly.promising.
extern "C" {

__attribute__((export_name("vl_store"))) int32_t vl_store(int32_t strict, int32_t backing_up) {
  return vl::outcome(vl::store(strict != 0, backing_up != 0));
}

__attribute__((export_name("vl_save_config"))) int32_t vl_save_config() {
  vl::exchange().output.clear();
  return vl::outcome(vl::save_config());
}

__attribute__((export_name("vl_update"))) int32_t vl_update(int32_t font, int32_t backing_up) {
  return vl::outcome(vl::update(font != 0 ? vl::Held::kFont : vl::Held::kFirmware, backing_up != 0));
}

__attribute__((export_name("vl_identify"))) int32_t vl_identify() {
  vl::exchange().output.clear();
  return vl::outcome(vl::identify());
}

// The output's size, for the page to read after a device call.
__attribute__((export_name("vl_output_size"))) size_t vl_output_size() { return vl::exchange().output.size(); }

}  // extern "C"
