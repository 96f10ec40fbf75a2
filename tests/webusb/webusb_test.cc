// The device over WebUSB, end to end: headless Chromium runs under the
// emulated device (umockdev's preload and the epoll shim), a policy file
// grants it the device, and the emulator sends udev's events. First a page
// of our own reaches the firmware and follows it across restarts; then the
// page that `vistalume web` writes stores, reads back and updates through
// its device panel, against what the command line does with the same
// device.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devtools.h"
#include "emulator.h"
#include "process.h"

namespace vl::emulator {
namespace {

using test::DevTools;
using test::file_url;
using test::wait_until;

constexpr char kPolicyDirectory[] = "/etc/chromium/policies/managed";
constexpr char kPolicyPrefix[] = "vistalume-test-";

// The policy file of this process, for the exit paths that skip
// destructors: a fixed buffer, as a signal handler may only read that.
char* policy_in_force() {
  static char path[256];
  return path;
}

void remove_policy() {
  if (policy_in_force()[0] != '\0') unlink(policy_in_force());
}

void remove_policy_and_die(int signal) {
  remove_policy();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Files of this prefix whose process is gone, left by a run that was killed.
void remove_stale_policies() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kPolicyDirectory, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPolicyPrefix)) continue;
    const std::string pid = name.substr(std::strlen(kPolicyPrefix), name.find('-', std::strlen(kPolicyPrefix)) -
                                                                       std::strlen(kPolicyPrefix));
    if (!pid.empty() && std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        !std::filesystem::exists("/proc/" + pid, error))
      std::filesystem::remove(entry.path(), error);
  }
}

// The policy that grants these devices (vendor, product) to every local
// page, read by each Chromium that starts while it exists. It is
// machine-wide: its name is this run's own, and it goes on every way out.
class Grant {
 public:
  explicit Grant(const std::vector<std::pair<uint16_t, uint16_t>>& devices) {
    std::error_code error;
    std::filesystem::create_directories(kPolicyDirectory, error);
    remove_stale_policies();
    std::random_device random;
    path_ = std::string(kPolicyDirectory) + "/" + kPolicyPrefix + std::to_string(getpid()) + "-" +
            std::to_string(random()) + ".json";
    std::string list;
    for (const auto& [vendor, product] : devices)
      list += (list.empty() ? "" : ", ") + std::string("{\"vendor_id\": ") + std::to_string(vendor) +
              ", \"product_id\": " + std::to_string(product) + "}";
    const std::string policy =
        "{\"WebUsbAllowDevicesForUrls\": [{\"devices\": [" + list + "], \"urls\": [\"file:///\"]}]}\n";
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      problem_ = "cannot write the policy that grants the device, " + path_ + ": " + std::strerror(errno) +
                 " (writing it needs root)";
      return;
    }
    std::snprintf(policy_in_force(), 256, "%s", path_.c_str());
    static const bool handled = [] {
      for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, remove_policy_and_die);
      return std::atexit(remove_policy) == 0;
    }();
    if (!handled) problem_ = "cannot see to the policy's removal at exit";
    const bool written = write(fd, policy.data(), policy.size()) == static_cast<ssize_t>(policy.size());
    close(fd);
    if (!written) problem_ = "cannot write the policy that grants the device, " + path_;
  }
  ~Grant() {
    unlink(path_.c_str());
    policy_in_force()[0] = '\0';
  }
  Grant(const Grant&) = delete;
  Grant& operator=(const Grant&) = delete;

  // Why the grant is not in force; empty when it is.
  const std::string& problem() const { return problem_; }

 private:
  std::string path_, problem_;
};

const std::pair<uint16_t, uint16_t> kFirmwareIds{0x1D50, 0x6100}, kBootloaderIds{0x16C0, 0x05DC};

// Headless Chromium as the emulator's child, driven through DevTools. The
// devices are added first; start() grants them, turns the emulator's main
// context beside the test and starts the browser.
class WebUsb : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(VL_CHROMIUM)) GTEST_SKIP() << "no Chromium (scripts/install-deps --browser)";
    // udev's events are sent from this process, which must see the testbed.
    if (!dlopen("libumockdev-preload.so.0", RTLD_NOLOAD | RTLD_LAZY))
      GTEST_SKIP() << "not running under libumockdev-preload.so.0 (umockdev missing: scripts/install-deps --tests)";
  }

  // Returns why the browser cannot reach the devices, or "".
  std::string start(const std::vector<std::pair<uint16_t, uint16_t>>& granted = {kFirmwareIds, kBootloaderIds}) {
    grant_.emplace(granted);
    if (!grant_->problem().empty()) return grant_->problem();
    turning_.emplace();
    launch();
    return "";
  }

  // The page at path, once ready holds there. The first navigation of a
  // browser under the preload now and then never ends: then again, up to
  // twice, each time in a new browser with a profile of its own.
  std::optional<DevTools::Tab> open(const std::string& path, const std::string& ready) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (auto tab = browser_->open_tab(file_url(path), 1000, 800, ready, std::chrono::seconds(20))) return tab;
      launch();
    }
    return std::nullopt;
  }

  std::string run(const DevTools::Tab& tab, const std::string& body) {
    return browser_->run(tab, body).value_or("(no answer from the browser)");
  }

  // Runs body until it returns want, for a bounded while; returns the last
  // answer.
  std::string run_until(const DevTools::Tab& tab, const std::string& body, const std::string& want,
                        std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::string got;
    wait_until([&] { return (got = run(tab, body)) == want; }, limit);
    return got;
  }

  DevTools& browser() { return *browser_; }

  Emulator emulator_{Watcher::kBrowser};
  test::Workspace workspace_;

 private:
  void launch() {
    browser_.reset();
    std::vector<std::string> argv = {"env", "HOME=" + workspace_.path("home")};
    for (const std::string& word : emulator_.environment(VL_EPOLL_SHIM)) argv.push_back(word);
    argv.insert(argv.end(), {VL_CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                             "--user-data-dir=" + workspace_.path("profile-" + std::to_string(++launches_)),
                             // Nothing from the network: the start page's search engine never loads.
                             "--host-resolver-rules=MAP * ~NOTFOUND", "about:blank"});
    browser_.emplace(workspace_.dir(), argv);
  }

  std::optional<Grant> grant_;
  std::optional<Emulator::Turning> turning_;
  std::optional<DevTools> browser_;
  int launches_ = 0;
};

// A page of the test's own: the firmware's first device, opened and its
// interface claimed, and every arrival and departure the page was told of.
constexpr char kProbePage[] = R"(<!doctype html><title>probe</title><script>
const events = [];
const ids = (d) => d.vendorId.toString(16).padStart(4, '0') + ':' + d.productId.toString(16).padStart(4, '0');
navigator.usb.addEventListener('connect', (e) => events.push('connect ' + ids(e.device)));
navigator.usb.addEventListener('disconnect', (e) => events.push('disconnect ' + ids(e.device)));
async function listed() { return (await navigator.usb.getDevices()).map(ids).join(' '); }
// A vendor request to the first device: "ok" and what came back, as text.
async function transfer(request, length) {
  const [device] = await navigator.usb.getDevices();
  await device.open();
  try {
    if (device.configuration === null) await device.selectConfiguration(1);
    await device.claimInterface(0);
    const setup = {requestType: 'vendor', recipient: 'device', request, value: 0, index: 0};
    const result = length ? await device.controlTransferIn(setup, length) : await device.controlTransferOut(setup);
    return result.status + (result.data ? ' ' + String.fromCharCode(...new Uint8Array(result.data.buffer)) : '');
  } finally {
    await device.close();
  }
}
</script>)";

// A module that calls an import suspended on a promise, through the
// JavaScript-promise integration that the page's core needs.
constexpr char kSuspending[] = R"(
const bytes = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127, 2, 7, 1, 1, 109, 1, 102, 0, 0,
                              3, 2, 1, 0, 7, 5, 1, 1, 103, 0, 1, 10, 6, 1, 4, 0, 16, 0, 11]);
const later = new WebAssembly.Suspending(() => new Promise((done) => setTimeout(() => done(42), 10)));
const {instance} = await WebAssembly.instantiate(bytes, {m: {f: later}});
return await WebAssembly.promising(instance.exports.g)();)";

TEST_F(WebUsb, APageIdentifiesTheFirmwareThroughThePromiseIntegration) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  const std::string problem = start();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto opened = open(workspace_.write("probe.html", kProbePage), "document.readyState === 'complete'");
  ASSERT_TRUE(opened) << "the page never became ready";
  const DevTools::Tab& tab = *opened;

  EXPECT_EQ(run(tab, "return typeof WebAssembly.Suspending"), "function");
  EXPECT_EQ(run(tab, kSuspending), "42");
  EXPECT_EQ(run(tab, "return listed()"), "1d50:6100");
  EXPECT_EQ(run(tab, "return transfer(3, 64)"), "ok " + std::string("Emulated Vistalume firmware", 28));
  EXPECT_EQ(device.requests(), std::vector<Request>{in_request(Mode::kFirmware, kIdentify, 64)});
}

// Each request that sends the device away completes as done, and the page
// is told of the departure and of the arrival, granted or not.
TEST_F(WebUsb, APageFollowsTheDeviceAcrossRestarts) {
  Device& device = emulator_.add_device(Mode::kFirmware);
  const std::string problem = start({kFirmwareIds});
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto opened = open(workspace_.write("probe.html", kProbePage), "document.readyState === 'complete'");
  ASSERT_TRUE(opened) << "the page never became ready";
  const DevTools::Tab& tab = *opened;
  const struct {
    const char* name;
    uint8_t request;
    Mode after;
    std::string events, listed;
  } steps[] = {
      {"restart", kRestart, Mode::kFirmware, "disconnect 1d50:6100,connect 1d50:6100", "1d50:6100"},
      // The bootloader is not granted here: it arrives unseen.
      {"into the bootloader", kEnterBootloader, Mode::kBootloader, "disconnect 1d50:6100", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(run(tab, "events.length = 0; return transfer(" + std::to_string(step.request) + ", 0)"), "ok");
    EXPECT_TRUE(wait_until([&] { return device.mode() == step.after; }));
    EXPECT_EQ(run_until(tab, "return events.join()", step.events), step.events);
    EXPECT_EQ(run_until(tab, "return listed()", step.listed), step.listed);
  }
}

// The firmware's requests of one kind.
ptrdiff_t count_of(const std::vector<Request>& requests, uint8_t request) {
  return std::count_if(requests.begin(), requests.end(),
                       [request](const Request& r) { return r.to == Mode::kFirmware && r.request == request; });
}

// The requests a device received, for a failure's message.
std::string requests_text(const Device& device) {
  std::string text;
  for (const Request& request : device.requests()) text += "\n" + describe(request);
  return text;
}

// A configuration stored before, and the one the page opens with.
const std::string kHeld = "screen always\n  write 0 0 \"HELD\"\n";
const std::string kOpened = "screen always\n  write 1 1 \"OPENED\"\n";
const std::string kSerial = "VL0042";

// What the command line left with a device: its kept files, the contents
// in name order, and whatever the test reads from it.
std::vector<std::string> kept_contents(const Emulator& emulator) {
  std::vector<std::filesystem::path> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(emulator.state_directory(), error))
    names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> contents;
  for (const auto& name : names) contents.push_back(test::read_whole(name.string()));
  return contents;
}

// The page that `vistalume web FILE` writes, its device panel driven by
// its ids, against a device that the command line
// drives the same way beside it: the page must leave the same memories,
// keep the same files and say the same things.
class Panel : public WebUsb {
 protected:
  void SetUp() override {
    WebUsb::SetUp();
    if (IsSkipped()) return;
    if (!VL_WEB) GTEST_SKIP() << "vistalume is built without the web page (no clang-19 for WebAssembly)";
    ASSERT_EQ(workspace_.run({"web", "page.html", workspace_.write("opened.conf", kOpened)}).status, 0);
    if (workspace_.read("page.html").find("id=\"connect\"") == std::string::npos)
      GTEST_SKIP() << "the page has no device panel yet (no #connect)";
  }

  // The same device for the page and for the command line.
  Device& attach(Emulator& emulator) {
    Device& device = emulator.add_device(Mode::kFirmware, Identity{kSerial});
    device.load_flash(0, held_flash_);
    device.load_eeprom(held_image_);
    return device;
  }

  // The page, connected to the device and showing its firmware; nothing
  // when it never gets there.
  std::optional<DevTools::Tab> connect() {
    const auto tab = open(workspace_.path("page.html"),
                          "document.querySelector('#connect') && "
                          "document.body.dataset.shown === document.body.dataset.version");
    if (!tab) return std::nullopt;
    click(*tab, "#connect");
    if (run_until(*tab, kDeviceShowsFirmware, "true") == "true") return tab;
    ADD_FAILURE() << "#device after #connect: " << run(*tab, kDeviceText);
    return std::nullopt;
  }

  // Clicks an element as a user would, once it may be clicked: a button is
  // disabled while the page is busy with the device.
  void click(const DevTools::Tab& tab, const std::string& id) {
    const std::string element = "const e = document.querySelector('" + id + "');";
    EXPECT_EQ(run_until(tab, element + "return !!e && !e.disabled", "true"), "true") << id;
    EXPECT_EQ(run(tab, element + "e.click(); return 'clicked'"), "clicked") << id;
  }

  // What the page offers as downloads under #backups, contents in the
  // order of their names.
  std::vector<std::string> offered(const DevTools::Tab& tab) {
    const std::string listed = run(tab, R"(
      const links = [...document.querySelectorAll('#backups a[download]')]
          .sort((a, b) => a.download < b.download ? -1 : a.download > b.download ? 1 : 0);
      const hex = [];
      for (const link of links) {
        const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
        hex.push([...bytes].map((b) => b.toString(16).padStart(2, '0')).join(''));
      }
      return hex.join('\n');)");
    std::vector<std::string> contents;
    size_t at = 0;
    while (at < listed.size()) {
      const size_t end = std::min(listed.find('\n', at), listed.size());
      std::string bytes;
      for (size_t i = at; i + 1 < end; i += 2) bytes += static_cast<char>(std::stoi(listed.substr(i, 2), nullptr, 16));
      contents.push_back(bytes);
      at = end + 1;
    }
    return contents;
  }

  // The page is done with the device once its firmware has been identified
  // last, as each command of the command line ends, and the page shows it.
  bool settled(const DevTools::Tab& tab, const Device& device) {
    const std::vector<Request> requests = device.requests();
    return !requests.empty() && requests.back() == in_request(Mode::kFirmware, kIdentify, 64) &&
           device.mode() == Mode::kFirmware && run(tab, kDeviceShowsFirmware) == "true" &&
           run(tab, "return document.querySelector('#store').disabled") == "false";
  }

  bool page_says(const DevTools::Tab& tab, const std::string& text) {
    return run(tab, "return document.body.innerText.includes(" + quoted_js(text) + ")") == "true";
  }

  static std::string quoted_js(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' || c == '\\' ? std::string("\\") + c : c == '\n' ? "\\n" : std::string(1, c);
    return out + "'";
  }

  static constexpr char kDeviceText[] = "return document.querySelector('#device').textContent";
  static constexpr char kPageText[] = "return document.body.innerText";
  static constexpr char kDeviceShowsFirmware[] =
      "return document.querySelector('#device').textContent.includes('Emulated Vistalume firmware')";

  // The command line's bus, beside the page's, for the tests that compare.
  Emulator& cli() {
    if (!twin_) twin_.emplace().tool_options = {"--wait", "0.2"};
    return *twin_;
  }

  std::optional<Emulator> twin_;
  const std::vector<uint8_t> held_flash_ = Bytes(kFlashSize, 77);
  std::vector<uint8_t> held_image_;
};

// The first store keeps what the device held and offers it; a second one
// keeps nothing more; the configuration read back fills the editor as
// `save -` prints it.
TEST_F(Panel, StoreKeepsWhatTheDeviceHeldAndReadsItBack) {
  ASSERT_EQ(workspace_.run({"convert", workspace_.write("held.conf", kHeld), "held.bin"}).status, 0);
  const std::string held = workspace_.read("held.bin");
  held_image_.assign(held.begin(), held.end());
  Device& twin = attach(cli());
  ASSERT_EQ(cli().run({"configure", workspace_.path("opened.conf")}).status, 0);
  ASSERT_EQ(cli().run({"configure", workspace_.path("opened.conf")}).status, 0);
  const RunResult saved = cli().run({"save", "-"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_EQ(kept_contents(cli()).size(), 1u);

  Device& device = attach(emulator_);
  const std::string problem = start();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto connected = connect();
  ASSERT_TRUE(connected);
  const DevTools::Tab& tab = *connected;
  const auto stores = [&] { return count_of(device.requests(), kStoreConfiguration); };
  click(tab, "#store");
  ASSERT_TRUE(wait_until([&] { return stores() == 1 && settled(tab, device); }, std::chrono::seconds(30)))
      << run(tab, kPageText) << requests_text(device);
  EXPECT_EQ(device.configuration(), twin.configuration());
  EXPECT_TRUE(wait_until([&] { return offered(tab) == kept_contents(cli()); })) << offered(tab).size();

  click(tab, "#store");
  ASSERT_TRUE(wait_until([&] { return stores() == 2 && settled(tab, device); }, std::chrono::seconds(30)))
      << run(tab, kPageText) << requests_text(device);
  EXPECT_EQ(offered(tab), kept_contents(cli()));

  run(tab, "document.querySelector('#source').value = ''");
  click(tab, "#save-config");
  EXPECT_EQ(run_until(tab, "return document.querySelector('#source').value", saved.out, std::chrono::seconds(30)),
            saved.out);
  EXPECT_EQ(device.eeprom(), twin.eeprom());
}

// A firmware of 14,872 bytes, whose last page the page-programming
// bootloader only writes when told it is the last, and then a font: flash
// is exact inside each and untouched outside, and what they replaced is
// offered as the command line keeps it.
TEST_F(Panel, FirmwareAndFontLandExactlyAndWhatTheyReplacedIsOffered) {
  const std::vector<uint8_t> firmware = Bytes(14872, 9), font = Bytes(768, 8);
  const std::string firmware_file = workspace_.write("fw.bin", firmware);
  const std::string font_file = workspace_.write("new.fnt", font);
  std::vector<uint8_t> expected = held_flash_;
  std::copy(firmware.begin(), firmware.end(), expected.begin());
  std::copy(font.begin(), font.end(), expected.begin() + 0x4000);
  Device& twin = attach(cli());
  ASSERT_EQ(cli().run({"update", firmware_file}).status, 0);
  ASSERT_EQ(cli().run({"font-update", font_file}).status, 0);
  ASSERT_TRUE(twin.flash() == expected);
  ASSERT_EQ(kept_contents(cli()).size(), 2u);

  Device& device = attach(emulator_);
  const std::string problem = start();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto connected = connect();
  ASSERT_TRUE(connected);
  const DevTools::Tab& tab = *connected;
  const struct {
    const char* name;
    const char* input;
    const char* button;
    std::string file;
    size_t end;  // of the image in flash
  } uploads[] = {{"firmware", "#firmware", "#update", firmware_file, firmware.size()},
                 {"font", "#font", "#font-update", font_file, 0x4000 + font.size()}};
  for (const auto& upload : uploads) {
    SCOPED_TRACE(upload.name);
    ASSERT_TRUE(browser().choose_files(tab, upload.input, {upload.file}));
    click(tab, upload.button);
    // Done once flash holds it, the firmware runs again, and the progress
    // is full.
    wait_until(
        [&] {
          const std::vector<uint8_t> flash = device.flash();
          return std::equal(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(upload.end), flash.begin()) &&
                 settled(tab, device) &&
                 run(tab, "const p = document.querySelector('#progress'); return p.value === p.max") == "true";
        },
        std::chrono::seconds(60));
  }
  const std::vector<uint8_t> flash = device.flash();
  const auto [differs, _] = std::ranges::mismatch(flash, expected);
  EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
  EXPECT_EQ(device.mode(), Mode::kFirmware);
  EXPECT_EQ(offered(tab), kept_contents(cli()));
}

// The firmware restarts during the store's transfer, before it answers,
// with the configuration stored: the page reads it back through the
// bootloader, as the command line does, and says so in the same words.
TEST_F(Panel, ADeviceThatLeavesDuringTheStoreIsReadBack) {
  Device& twin = attach(cli());
  twin.inject(Mode::kFirmware, kStoreConfiguration, Fault::kRestartDone, 1);
  const RunResult stored = cli().run({"--no-backup", "configure", workspace_.path("opened.conf")});
  const std::string note =
      "the device restarted before it answered; reading it back shows that the configuration was stored";
  ASSERT_NE(stored.err.find(note), std::string::npos) << stored.err;

  Device& device = attach(emulator_);
  device.inject(Mode::kFirmware, kStoreConfiguration, Fault::kRestartDone, 1);
  const std::string problem = start();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto connected = connect();
  ASSERT_TRUE(connected);
  const DevTools::Tab& tab = *connected;
  // The first store keeps what the device held, as the command line does
  // unless told not to: the page keeps it too, here as well.
  click(tab, "#store");
  // The failed transfer arrives before the device is seen leaving: the
  // restart must still be seen, and the image never sent again.
  const std::string sent_again = "(attempt 1 of 5)";
  wait_until([&] { return page_says(tab, note) || page_says(tab, sent_again); }, std::chrono::seconds(30));
  EXPECT_TRUE(page_says(tab, note)) << run(tab, kPageText);
  EXPECT_TRUE(wait_until([&] { return settled(tab, device); })) << run(tab, kDeviceText);
  EXPECT_EQ(device.configuration(), twin.configuration());
  EXPECT_EQ(count_of(device.requests(), kStoreConfiguration), count_of(twin.requests(), kStoreConfiguration));
}

// After the boot request, the bootloader has no grant: the page asks for
// one with #connect-bootloader, and nothing is written meanwhile.
TEST_F(Panel, ABootloaderWithoutAGrantIsAskedFor) {
  Device& device = attach(emulator_);
  const std::string problem = start({kFirmwareIds});
  if (!problem.empty()) GTEST_SKIP() << problem;
  const auto connected = connect();
  ASSERT_TRUE(connected);
  const DevTools::Tab& tab = *connected;
  ASSERT_TRUE(browser().choose_files(tab, "#firmware", {workspace_.write("fw.bin", Bytes(14872, 9))}));
  click(tab, "#update");
  EXPECT_EQ(run_until(tab,
                      "const button = document.querySelector('#connect-bootloader');"
                      "return !!button && button.offsetParent !== null",
                      "true"),
            "true")
      << run(tab, kPageText);
  EXPECT_EQ(device.mode(), Mode::kBootloader);
  EXPECT_TRUE(device.flash() == held_flash_);
}

}  // namespace
}  // namespace vl::emulator

// The harness itself runs under umockdev's preload: udev's events are sent
// from here and find the device only in the testbed. Started without it, it
// starts itself again with it.
int main(int argc, char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::strstr(preload, "libumockdev-preload")) {
    setenv("LD_PRELOAD", VL_EMULATOR_PRELOAD, 1);
    execv("/proc/self/exe", argv);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
