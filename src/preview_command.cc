#include "preview_command.h"

#include <optional>
#include <utility>
#include <vector>

#include "builtin_font.h"
#include "files.h"
#include "font.h"
#include "load.h"
#include "preview.h"
#include "preview_live.h"
#include "preview_output.h"
#include "report.h"
#include "terminal.h"

namespace vl {

namespace {

template <typename T>
bool refused(const Result<T>& result) {
  if (!result) print_error(result.error());
  return !result;
}

}  // namespace

// A C64 character set, converted as font-convert converts it, or a device
// font file, taken as font-update takes it; a file long enough to be a
// character set is one.
Result<Font> preview_font(const Options& options) {
  if (options.font.empty()) return builtin_font();
  Result<std::vector<uint8_t>> bytes = read_file(options.font);
  if (!bytes) return bytes.error();
  if (bytes->size() >= kCharsetBytes) return font_from_charset(*bytes);
  return font_from_file(*bytes);
}

bool write_picture(const std::vector<ScreenView>& views, const Options& options) {
  if (Failure refused = check_replaceable(options.png, OutputKind::kPng)) {
    print_error(*refused);
    return false;
  }
  Result<Font> font = preview_font(options);
  if (refused(font)) return false;
  Result<std::vector<uint8_t>> png = render_png(views, *font, options.scale);
  if (refused(png)) return false;
  Failure failure = write_file(options.png, *png);
  if (failure) print_error(*failure);
  return !failure;
}

namespace {

// One configuration with the screens chosen from it.
struct Shown {
  Config config;
  std::vector<ScreenView> views;
};

// Prints the warnings about the configuration, or why it is refused.
std::optional<Shown> compose_file(const std::string& name, const Options& options) {
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (refused(bytes)) return std::nullopt;
  Result<LoadedConfig> loaded = load_configuration(*bytes);
  if (refused(loaded)) return std::nullopt;
  print_warnings(loaded->warnings);
  Result<std::vector<ScreenView>> views = compose_views(loaded->config, options.screens, options.when);
  if (refused(views)) return std::nullopt;
  return Shown{std::move(loaded->config), std::move(*views)};
}

}  // namespace

bool run_preview(const Invocation& invocation) {
  const Options& options = invocation.options;
  if (options.watch || !options.html.empty()) return run_live_preview(invocation);
  const bool several = invocation.arguments.size() > 1;
  const Markers markers = output_shows_utf8() ? Markers::kUtf8 : Markers::kAscii;
  bool all_shown = true;
  std::string text;
  std::vector<ScreenView> pictured;
  for (const std::string& name : invocation.arguments) {
    std::optional<Shown> shown = compose_file(name, options);
    if (!shown) {
      all_shown = false;
    } else if (!options.png.empty()) {
      pictured.insert(pictured.end(), shown->views.begin(), shown->views.end());
    } else {
      if (!text.empty()) text += '\n';
      if (several) text += "==> " + name + " <==\n";
      text += render_text(shown->config, shown->views, markers);
    }
  }
  // A picture is drawn only of everything asked for; text shows what it can.
  if (!options.png.empty()) return all_shown && write_picture(pictured, options);
  Failure failure = write_file("-", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (failure) print_error(*failure);
  return all_shown && !failure;
}

}  // namespace vl
