#include "preview/preview_live.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preview/change_tracker.h"
#include "base/files.h"
#include "preview/preview_output.h"
#include "preview/preview_page.h"
#include "preview/preview_reading.h"
#include "base/report.h"
#include "preview/terminal.h"
#include "preview/watch_view.h"

namespace vl {

namespace {

// A few looks a second cost an idle watch next to nothing; a change is
// looked at again soon, to see it hold still.
constexpr auto kWatchInterval = std::chrono::milliseconds(200);
constexpr auto kSettleInterval = std::chrono::milliseconds(50);

// What a read gave, to tell one save from the next: the bytes, or why
// there were none.
size_t content_hash(const Result<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::hash<std::string>{}(bytes.error().located());
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The script a watched page reloads, beside the page: "page.html.js".
std::string follow_name(const std::string& page) { return page + ".js"; }

// What may go wrong before anything is read or written.
Failure check_outputs(std::span<const std::string> arguments, const PreviewOptions& options) {
  if (arguments.size() != 1) {
    return Error(std::string(options.watch ? "--watch" : "--html") + " shows one file: name one");
  }
  if (options.watch && is_dash(arguments[0])) {
    return Error("--watch follows a file as it is saved, not standard input: name the file");
  }
  if (options.watch && is_dash(options.html)) {
    return Error("--watch writes the page beside a script it reloads: name a file for --html");
  }
  if (options.watch && is_dash(options.png)) {
    return Error("--watch writes the picture again at every save: name a file for --png");
  }
  if (!options.html.empty()) {
    if (Failure refused = check_replaceable(options.html, OutputKind::kHtml)) return refused;
  }
  if (!options.png.empty()) return check_replaceable(options.png, OutputKind::kPng);
  return std::nullopt;
}

Failure check_follow_script(const std::string& name) {
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (!bytes) return std::nullopt;  // not there yet; the write says what else
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.starts_with(kPageScriptMark)) return std::nullopt;
  return Error(name + ": not a script of a vistalume page, and --watch replaces only its own; move it away");
}

class LivePreview {
 public:
  LivePreview(std::string name, const PreviewOptions& options, Font font)
      : name_(std::move(name)), options_(options), font_(font) {}

  // Reads the file and writes the picture and the page asked for; what
  // failed joins the reading's errors.
  PreviewReading read(const Result<std::vector<uint8_t>>& bytes) {
    PreviewReading reading;
    if (bytes) {
      reading = read_for_preview(name_, *bytes, options_);
    } else {
      reading.errors.push_back(bytes.error());
    }
    if (!options_.png.empty() && reading.config) {
      if (Failure failure = write_picture(reading.views, options_)) reading.errors.push_back(*failure);
    }
    // A single run writes no page of errors; a watched page shows them.
    if (!options_.html.empty() && (reading.config || options_.watch)) {
      if (Failure failure = write_page(reading)) reading.errors.push_back(*failure);
    }
    return reading;
  }

 private:
  Failure write_page(const PreviewReading& reading) {
    const PageLook look{&font_, options_.scale};
    std::string follow;
    if (options_.watch) {
      follow = follow_name(options_.html);
      if (Failure failure = write_file(follow, bytes_of(render_page_script(name_, reading, look)))) return failure;
    }
    return write_file(options_.html, bytes_of(render_page(name_, reading, look, base_name(follow))));
  }

  std::string name_;
  const PreviewOptions& options_;
  Font font_;
};

Markers markers() { return output_shows_utf8() ? Markers::kUtf8 : Markers::kAscii; }

// The watch in a terminal: the screens that fit, a status line, and the
// messages, which would otherwise scroll the screens away; keys move
// through the screens.
class TerminalWatch {
 public:
  TerminalWatch(ScreenInPlace& screen, const std::string& name) : screen_(screen) {
    drawing_.file = name;
    drawing_.utf8 = output_shows_utf8();
  }

  void show(const PreviewReading& reading) {
    drawing_.screens.clear();
    for (const ScreenView& view : reading.views) {
      drawing_.screens.push_back(render_text(*reading.config, std::span(&view, 1), markers()));
    }
    drawing_.messages.clear();
    for (const Warning& warning : first_of_each_kind(reading.warnings)) {
      drawing_.messages.push_back(warning_line(warning));
    }
    if (Failure failure = refusal(reading.errors)) drawing_.messages.push_back(error_lines(*failure));
    drawing_.saved = time_of_day();
    first_ = std::min(first_, std::max<size_t>(drawing_.screens.size(), 1) - 1);
    draw();
  }

  // Whether the key ends the watch.
  bool take(WatchKey key) {
    if (key == WatchKey::kQuit) return true;
    if (key == WatchKey::kNext && first_ + 1 < drawing_.screens.size()) ++first_;
    if (key == WatchKey::kPrevious && first_ > 0) --first_;
    draw();
    return false;
  }

  void follow_size() {
    if (terminal_size() != size_) draw();
  }

 private:
  void draw() {
    size_ = terminal_size();
    screen_.draw(fit_to_terminal(drawing_, first_, size_));
  }

  ScreenInPlace& screen_;
  WatchDrawing drawing_;
  size_t first_ = 0;
  TerminalSize size_;
};

// Off a terminal each save's screens follow the last, and the messages go
// where messages go.
void print_reading(const PreviewReading& reading, ScreenInPlace* screen) {
  if (screen) screen->show(reading.config ? render_text(*reading.config, reading.views, markers()) : "");
  print_warnings(reading.warnings);
  if (Failure failure = refusal(reading.errors)) print_error(*failure);
}

// The script beside a watched page serves no one once the watch is over;
// the page keeps what it showed last.
void remove_follow_script(const std::string& page) {
  std::error_code error;
  std::filesystem::remove(follow_name(page), error);
  if (error) print_warning(Warning(follow_name(page) + ": could not remove it: " + error.message()));
}

// Failures show in place of the screens until the next good save.
Failure watch(LivePreview& preview, const std::string& name, const PreviewOptions& options) {
  InterruptCatcher interrupt;
  KeyInput keys;
  // Without --png or --html a watch draws in the terminal.
  std::optional<ScreenInPlace> screen;
  if (options.png.empty() && options.html.empty()) screen.emplace();
  std::optional<TerminalWatch> terminal;
  if (screen && screen->terminal()) terminal.emplace(*screen, name);
  if (!options.html.empty()) {
    std::error_code error;
    const std::filesystem::path page = std::filesystem::absolute(options.html, error);
    print_text((error ? options.html : page.string()) + ": open it in a browser; it follows every save\n");
  }
  ChangeTracker tracker;
  bool quit = false;
  while (!quit && !interrupt.interrupted()) {
    const FileStamp stamp = file_stamp(name);
    const ChangeTracker::Clock::time_point now = ChangeTracker::Clock::now();
    if (tracker.look(stamp, now)) {
      // A FIFO or a device in its place is refused, never waited on.
      Result<std::vector<uint8_t>> bytes = read_regular_file(name);
      if (tracker.read(stamp, content_hash(bytes), now)) {
        const PreviewReading reading = preview.read(bytes);
        if (terminal) {
          terminal->show(reading);
        } else {
          print_reading(reading, screen ? &*screen : nullptr);
        }
      }
    }
    for (WatchKey key : keys.wait(tracker.settling() ? kSettleInterval : kWatchInterval)) {
      quit = quit || (terminal ? terminal->take(key) : key == WatchKey::kQuit);
    }
    if (terminal) terminal->follow_size();
  }
  if (!options.html.empty()) remove_follow_script(options.html);
  return {};
}

// What a single run wrote, as convert says it.
void print_written(const PreviewReading& reading, const PreviewOptions& options) {
  if (!options.png.empty()) print_text(picture_written(reading.views, options));
  if (!options.html.empty()) print_text(page_written(options.html, reading.views.size()));
}

}  // namespace

Failure run_live_preview(std::span<const std::string> arguments, const PreviewOptions& options) {
  if (Failure refused = check_outputs(arguments, options)) return refused;
  if (options.watch && !options.html.empty()) {
    if (Failure refused = check_follow_script(follow_name(options.html))) return refused;
  }
  Result<Font> font = preview_font(options);
  if (!font) return font.error();
  const std::string& name = arguments[0];
  LivePreview preview(name, options, *font);
  if (options.watch) return watch(preview, name, options);
  const PreviewReading reading = preview.read(read_file(name));
  print_warnings(reading.warnings);
  if (Failure failure = refusal(reading.errors)) return failure;
  print_written(reading, options);
  return {};
}

}  // namespace vl
