#include "preview/preview_output.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "config/builtin_font.h"
#include "base/files.h"
#include "preview/preview_page.h"
#include "preview/terminal.h"

namespace vl {

namespace {

// Enough for a page's head up to its generator line.
constexpr size_t kLeadBytes = 512;

std::string written(const std::string& name, size_t screens) {
  return "wrote " + (is_dash(name) ? std::string("standard output") : name) + ": " + std::to_string(screens) +
         (screens == 1 ? " screen" : " screens");
}

bool is_png(std::string_view lead) { return lead.starts_with("\x89PNG\r\n\x1a\n"); }

// An HTML page begins, after a byte-order mark and blanks, with its doctype
// or its html element, in either case.
bool is_html(std::string_view lead) {
  if (lead.starts_with("\xEF\xBB\xBF")) lead.remove_prefix(3);
  lead.remove_prefix(std::min(lead.find_first_not_of(" \t\r\n"), lead.size()));
  std::string start(lead.substr(0, 14));
  std::ranges::transform(start, start.begin(), [](unsigned char c) { return std::tolower(c); });
  return start.starts_with("<!doctype html") || start.starts_with("<html");
}

}  // namespace

Failure check_replaceable(const std::string& name, OutputKind kind) {
  // Not there yet, or the write says why not.
  const std::optional<std::vector<uint8_t>> lead = regular_file_start(name, kLeadBytes);
  if (!lead) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(lead->data()), lead->size());
  if (kind == OutputKind::kPng && !is_png(bytes)) {
    return Error(name + ": not a PNG picture, and --png replaces only a PNG picture; name a new file");
  }
  if (kind == OutputKind::kHtml && !is_html(bytes)) {
    return Error(name + ": not an HTML page, and --html replaces only an HTML page; name a new file");
  }
  if (kind == OutputKind::kOwnPage && bytes.find(kPageGeneratorMark) == std::string_view::npos) {
    return Error(name + ": not a page vistalume wrote, and web replaces only its own; name a new file");
  }
  return std::nullopt;
}

// A C64 character set, converted as font-convert converts it, or a device
// font file, taken as font-update takes it; a file long enough to be a
// character set is one.
Result<Font> preview_font(const PreviewOptions& options) {
  if (options.font.empty()) return builtin_font();
  Result<std::vector<uint8_t>> bytes = read_file(options.font);
  if (!bytes) return bytes.error();
  if (bytes->size() >= kCharsetBytes) return font_from_charset(*bytes);
  return font_from_file(*bytes);
}

Failure write_picture(const std::vector<ScreenView>& views, const PreviewOptions& options) {
  if (Failure refused = check_replaceable(options.png, OutputKind::kPng)) return refused;
  Result<Font> font = preview_font(options);
  if (!font) return font.error();
  Result<std::vector<uint8_t>> png = render_png(views, *font, options.scale);
  if (!png) return png.error();
  return write_file(options.png, *png);
}


std::string picture_written(const std::vector<ScreenView>& views, const PreviewOptions& options) {
  const PictureSize size = picture_size(views, options.scale);
  const char* times = output_shows_utf8() ? "\u00D7" : "x";
  return written(options.png, views.size()) + ", " + std::to_string(size.width) + times +
         std::to_string(size.height) + "\n";
}

std::string page_written(const std::string& name, size_t screens) { return written(name, screens) + "\n"; }

}  // namespace vl
