/*
 * Drives a headless Chromium through the DevTools protocol over a pipe: the constructor spawns the
 * browser in its own process group with commands on descriptor 3 and answers on 4, and the
 * destructor ends that group. call sends one NUL-ended JSON command and reads until the answer
 * carrying its id, dropping every other message. open_tab creates a target, attaches a flat
 * session, sets the window size, navigates and polls a ready expression; screenshot and dom build
 * on it and close the tab afterwards. JSON is written with quoted and read by string search with
 * string_field, not by a parser.
 */
#include "devtools.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "spawn.h"

namespace vl::test {

namespace {

// The protocol's own descriptors: the browser reads commands from 3 and
// writes answers to 4, each message ended by a NUL.
constexpr int kCommands = 3, kAnswers = 4;

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += {'\\', static_cast<char>(c)};
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Encodes a code point below 0x10000 in one to three bytes: 0xC9 gives C3 89.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
  } else {
    out += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
  }
}

// The string a key names in a message, unescaped (surrogate pairs as two
// sequences, which no page here holds); nothing when it is not there.
std::optional<std::string> string_field(const std::string& message, const std::string& key) {
  // Only a string value matches, since the pattern ends in an opening quote, and the first
  // occurrence anywhere in the message is taken. Adding key.size() + 4 skips the two quotes around
  // the key, the colon and the opening quote: 8 bytes for "data".
  size_t at = message.find(quoted(key) + ":\"");
  if (at == std::string::npos) return std::nullopt;
  std::string out;
  for (at += key.size() + 4; at < message.size() && message[at] != '"'; ++at) {
    // A backslash that is the message's last byte is kept as it is.
    if (message[at] != '\\' || at + 1 >= message.size()) {
      out += message[at];
      continue;
    }
    const char escaped = message[++at];
    if (escaped == 'u' && at + 4 < message.size()) {
      append_utf8(out, std::stoul(message.substr(at + 1, 4), nullptr, 16));
      at += 4;
    } else {
      // Any other escaped character stands for itself, so \" gives a quote and \/ gives a slash.
      out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
    }
  }
  return out;
}

// Characters outside the alphabet, such as '=' padding and line breaks, are skipped. Each digit
// adds 6 bits, and once 8 are pending the top byte is emitted; leftover bits below 8 at the end
// are dropped.
std::string base64_decoded(const std::string& text) {
  std::string out;
  unsigned group = 0;
  int bits = 0;
  for (char c : text) {
    const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t value = digits.find(c);
    if (value == std::string_view::npos) continue;
    group = group << 6 | static_cast<unsigned>(value);
    if ((bits += 6) >= 8) out += static_cast<char>(group >> (bits -= 8) & 0xFF);
  }
  return out;
}

}  // namespace

// A path as a file URL, with the bytes that would end or change it encoded.
std::string file_url(const std::string& path) {
  // '#' and '?' would start a fragment or a query and '%' would start an escape, so "a
  // #1?b%41.html" becomes "a%20%231%3Fb%2541.html".
  std::string url = "file://";
  for (char byte : path) {
    if (byte == '#' || byte == '?' || byte == '%' || byte == ' ') {
      char encoded[4];
      std::snprintf(encoded, sizeof encoded, "%%%02X", static_cast<unsigned char>(byte));
      url += encoded;
    } else {
      url += byte;
    }
  }
  return url;
}

DevTools::DevTools(const std::string& dir, std::vector<std::string> argv) {
  // This flag makes the browser speak the protocol on descriptors 3 and 4.
  argv.push_back("--remote-debugging-pipe");
  int commands[2], answers[2];
  // O_CLOEXEC keeps these descriptors out of programs that are started later.
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes");
  Launch launch;
  launch.argv = std::move(argv);
  launch.dir = dir;
  // One signal ends the browser's helpers with it.
  launch.own_group = true;
  // The browser's own output goes to /dev/null, so it does not mix with the test's output.
  launch.streams = {opened(0, "/dev/null", O_RDWR), opened(1, "/dev/null", O_RDWR), opened(2, "/dev/null", O_RDWR),
                    given(kCommands, commands[0]), given(kAnswers, answers[1])};
  pid_ = spawn(launch);
  // The browser's ends are closed here, so its exit gives call an end of file instead of a wait
  // that lasts the whole limit.
  close(commands[0]);
  close(answers[1]);
  to_ = commands[1];
  from_ = answers[0];
}

DevTools::~DevTools() {
  close(to_);
  close(from_);
  // The minus sign signals the whole group that own_group made, including the browser's helpers.
  kill(-pid_, SIGTERM);
  // A browser that does not end in time is killed.
  int status = 0;
  if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(10))) {
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::optional<std::string> DevTools::call(const std::string& method, const std::string& params,
                                          const std::string& session, std::chrono::seconds limit) {
  // Ids rise from 1, so each answer can be matched to its own command.
  const std::string id = std::to_string(++last_id_);
  std::string message = "{\"id\":" + id + ",\"method\":" + quoted(method) + ",\"params\":" + params +
                        (session.empty() ? "" : ",\"sessionId\":" + quoted(session)) + "}";
  message += '\0';
  for (size_t sent = 0; sent < message.size();) {
    const ssize_t wrote = write(to_, message.data() + sent, message.size() - sent);
    if (wrote <= 0) return std::nullopt;
    sent += static_cast<size_t>(wrote);
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Events, and answers to earlier calls that ran out of time, are discarded. The comma in the
    // prefix keeps id 12 from matching an answer to 120.
    for (size_t stop; (stop = buffer_.find('\0')) != std::string::npos;) {
      std::string answer = buffer_.substr(0, stop);
      buffer_.erase(0, stop + 1);
      if (answer.starts_with("{\"id\":" + id + ",")) return answer;
    }
    // The time left is measured again on each round, so limit bounds the whole call, not each
    // read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd ready{from_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[1 << 16];
    const ssize_t got = read(from_, chunk, sizeof chunk);
    // An end of file means the browser has gone.
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

std::optional<std::string> DevTools::evaluate(const Tab& tab, const std::string& expression,
                                              std::chrono::seconds limit) {
  // returnByValue puts the result in the answer as JSON rather than as a handle to a remote
  // object.
  return call("Runtime.evaluate", "{\"expression\":" + quoted(expression) + ",\"returnByValue\":true}", tab.session,
              limit);
}

std::optional<DevTools::Tab> DevTools::open_tab(const std::string& url, uint32_t width, uint32_t height,
                                                const std::string& ready, std::chrono::seconds limit) {
  // Every step within the limit: a navigation that never ends shows as a
  // command that never answers.
  const auto created = call("Target.createTarget", "{\"url\":\"about:blank\"}", "", limit);
  const auto target = created ? string_field(*created, "targetId") : std::nullopt;
  if (!target) return std::nullopt;
  const auto attached =
      call("Target.attachToTarget", "{\"targetId\":" + quoted(*target) + ",\"flatten\":true}", "", limit);
  const auto session = attached ? string_field(*attached, "sessionId") : std::nullopt;
  // An empty session is kept only so that close_tab can still close the target.
  Tab tab{*target, session.value_or("")};
  const std::string metrics = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                              ",\"deviceScaleFactor\":1,\"mobile\":false}";
  bool shown = false;
  // The window is sized before the navigation, at one device pixel per CSS pixel.
  if (session && call("Emulation.setDeviceMetricsOverride", metrics, tab.session, limit) &&
      call("Page.navigate", "{\"url\":" + quoted(url) + "}", tab.session, limit)) {
    // !! turns the ready expression into a boolean. Polling stops on true, or as soon as an
    // evaluation gets no answer.
    wait_until([&] {
      const auto answer = evaluate(tab, "!!(" + ready + ")", limit);
      shown = answer && answer->find("\"value\":true") != std::string::npos;
      return shown || !answer;
    }, limit);
  }
  if (shown) return tab;
  close_tab(tab);
  return std::nullopt;
}

void DevTools::close_tab(const Tab& tab) { call("Target.closeTarget", "{\"targetId\":" + quoted(tab.target) + "}"); }

// The body runs as an async function; its result is converted to a string, and a throw comes back
// as "error: " plus the exception, so the caller receives a string either way.
std::optional<std::string> DevTools::run(const Tab& tab, const std::string& body) {
  const std::string expression =
      "(async () => { try { return String(await (async () => {\n" + body + "\n})()); } catch (e) { return 'error: ' + e; } })()";
  const auto answer = call("Runtime.evaluate",
                           "{\"expression\":" + quoted(expression) +
                               ",\"returnByValue\":true,\"awaitPromise\":true,\"userGesture\":true}",
                           tab.session);
  return answer ? string_field(*answer, "value") : std::nullopt;
}

bool DevTools::choose_files(const Tab& tab, const std::string& selector, const std::vector<std::string>& paths) {
  // Without returnByValue the answer carries an objectId; a selector that matches nothing yields
  // none, and the function returns false.
  const auto found =
      call("Runtime.evaluate", "{\"expression\":" + quoted("document.querySelector(" + quoted(selector) + ")") + "}",
           tab.session);
  const auto object = found ? string_field(*found, "objectId") : std::nullopt;
  if (!object) return false;
  std::string files;
  for (const std::string& path : paths) files += (files.empty() ? "" : ",") + quoted(path);
  const auto set = call("DOM.setFileInputFiles", "{\"files\":[" + files + "],\"objectId\":" + quoted(*object) + "}",
                        tab.session);
  return set && set->find("\"error\"") == std::string::npos;
}

std::optional<Pixels> DevTools::screenshot(const std::string& url, uint32_t width, uint32_t height,
                                           const std::string& ready) {
  // The window is the size the caller asks for, so the capture has that many pixels.
  const auto tab = open_tab(url, width, height, ready);
  if (!tab) return std::nullopt;
  const auto answer = call("Page.captureScreenshot", "{\"format\":\"png\"}", tab->session);
  close_tab(*tab);
  const auto data = answer ? string_field(*answer, "data") : std::nullopt;
  if (!data) return std::nullopt;
  // The answer's data is the PNG in base64.
  return decode_png_bytes(base64_decoded(*data));
}

std::optional<std::string> DevTools::dom(const std::string& url, const std::string& ready) {
  const auto tab = open_tab(url, 800, 600, ready);
  if (!tab) return std::nullopt;
  const auto answer = evaluate(*tab, "document.documentElement.outerHTML");
  close_tab(*tab);
  return answer ? string_field(*answer, "value") : std::nullopt;
}

}  // namespace vl::test
