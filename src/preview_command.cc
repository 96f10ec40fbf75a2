#include "preview_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "builtin_font.h"
#include "convert.h"
#include "files.h"
#include "font.h"
#include "preview.h"
#include "report.h"

namespace vl {

namespace {

// A device font file, taken as font-update takes it (its first kFontBytes
// bytes), or a C64 character set, converted as font-convert converts it;
// a file that can be a character set is one.
std::optional<Font> load_font(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (!read_file(name, bytes)) return std::nullopt;
  Font font;
  if (bytes.size() >= kCharsetBytes) {
    std::string error;
    if (!Font_from_charset(bytes, font, error)) {
      std::fputs(error.c_str(), stderr);
      return std::nullopt;
    }
    return font;
  }
  if (bytes.size() < kFontBytes) {
    print_error("font file must be at least " + std::to_string(kFontBytes) + " bytes");
    return std::nullopt;
  }
  std::copy_n(bytes.begin(), kFontBytes, font.begin());
  return font;
}

bool write_picture(const std::vector<ScreenView>& views, const Options& options) {
  std::optional<Font> font = options.font.empty() ? builtin_font() : load_font(options.font);
  if (!font) return false;
  Result<std::vector<uint8_t>> png = render_png(views, *font, options.scale);
  if (!png) {
    print_error(png.error());
    return false;
  }
  return write_file(options.png, *png);
}

}  // namespace

bool preview(const std::string& input, const Options& options) {
  std::vector<uint8_t> bytes;
  if (!read_file(input, bytes)) return false;
  Config config;
  std::string error;
  if (!read_configuration(bytes, config, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  Result<std::vector<ScreenView>> views = compose_views(config, options.screens, options.when);
  if (!views) {
    print_error(views.error());
    return false;
  }
  if (!options.png.empty()) return write_picture(*views, options);
  std::string text = render_text(config, *views);
  return write_file("-", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vl
