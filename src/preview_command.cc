#include "preview_command.h"

#include <utility>
#include <vector>

#include "builtin_font.h"
#include "convert.h"
#include "files.h"
#include "font.h"
#include "layout.h"
#include "preview.h"
#include "report.h"

namespace vl {

namespace {

template <typename T>
bool refused(const Result<T>& result) {
  if (!result) print_error(result.error());
  return !result;
}

// A C64 character set, converted as font-convert converts it, or a device
// font file, taken as font-update takes it; a file long enough to be a
// character set is one.
Result<Font> load_font(const std::string& name) {
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (!bytes) return bytes.error();
  if (bytes->size() >= kCharsetBytes) return font_from_charset(*bytes);
  return font_from_file(*bytes);
}

bool write_picture(const std::vector<ScreenView>& views, const Options& options) {
  Result<Font> font = options.font.empty() ? Result<Font>(builtin_font()) : load_font(options.font);
  if (refused(font)) return false;
  Result<std::vector<uint8_t>> png = render_png(views, *font, options.scale);
  if (refused(png)) return false;
  Failure failure = write_file(options.png, *png);
  if (failure) print_error(*failure);
  return !failure;
}

}  // namespace

bool run_preview(const Invocation& invocation) {
  const Options& options = invocation.options;
  Result<std::vector<uint8_t>> bytes = read_file(invocation.arguments[0]);
  if (refused(bytes)) return false;
  std::vector<Warning> read_warnings;
  Result<Config> config = read_configuration(*bytes, read_warnings);
  if (refused(config)) return false;
  print_warnings(with_layout(std::move(read_warnings), *config));
  Result<std::vector<ScreenView>> views = compose_views(*config, options.screens, options.when);
  if (refused(views)) return false;
  if (!options.png.empty()) return write_picture(*views, options);
  std::string text = render_text(*config, *views);
  Failure failure = write_file("-", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (failure) print_error(*failure);
  return !failure;
}

}  // namespace vl
