#include "preview/preview_live.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "preview/change_tracker.h"
#include "base/files.h"
#include "preview/preview_output.h"
#include "preview/preview_page.h"
#include "preview/preview_reading.h"
#include "base/report.h"
#include "preview/terminal.h"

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

  // Reads the file and draws it everywhere asked for; what failed, if
  // anything did.
  Failure draw(const Result<std::vector<uint8_t>>& bytes, ScreenInPlace* screen) {
    PreviewReading reading;
    if (bytes) {
      reading = read_for_preview(name_, *bytes, options_);
    } else {
      reading.errors.push_back(bytes.error());
    }
    if (screen) screen->show(reading.config ? render_text(*reading.config, reading.views, markers()) : "");
    print_warnings(reading.warnings);
    std::vector<Error> errors = reading.errors;
    if (!options_.png.empty() && reading.config) {
      if (Failure failure = write_picture(reading.views, options_)) errors.push_back(*failure);
    }
    // A single run writes no page of errors; a watched page shows them.
    if (!options_.html.empty() && (reading.config || options_.watch)) {
      if (Failure failure = write_page(reading)) errors.push_back(*failure);
    }
    return refusal(errors);
  }

 private:
  static Markers markers() { return output_shows_utf8() ? Markers::kUtf8 : Markers::kAscii; }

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

// Failures show in place of the screens until the next good save.
Failure watch(LivePreview& preview, const std::string& name, bool to_terminal) {
  InterruptCatcher interrupt;
  std::optional<ScreenInPlace> screen;
  if (to_terminal) screen.emplace();
  ChangeTracker tracker;
  while (!interrupt.interrupted()) {
    const FileStamp stamp = file_stamp(name);
    const ChangeTracker::Clock::time_point now = ChangeTracker::Clock::now();
    if (tracker.look(stamp, now)) {
      // A FIFO or a device in its place is refused, never waited on.
      Result<std::vector<uint8_t>> bytes = read_regular_file(name);
      if (tracker.read(stamp, content_hash(bytes), now)) {
        if (Failure failure = preview.draw(bytes, screen ? &*screen : nullptr)) print_error(*failure);
      }
    }
    std::this_thread::sleep_for(tracker.settling() ? kSettleInterval : kWatchInterval);
  }
  return {};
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
  // Without --png or --html a watch draws in the terminal.
  if (options.watch) return watch(preview, name, options.png.empty() && options.html.empty());
  return preview.draw(read_file(name), nullptr);
}

}  // namespace vl
