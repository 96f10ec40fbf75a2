#include "preview/preview_page.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "config/chip.h"
#include "config/builtin_font.h"
#include "config/footprint.h"
#include "preview/preview_page_shell.h"

namespace vl {

namespace {

// The length of the UTF-8 character at text[at], or 0 when none begins
// there.
size_t utf8_length(std::string_view text, size_t at) {
  const std::optional<Utf8Character> character = utf8_character(text.substr(at));
  return character ? character->size : 0;
}

// A JSON string that is also safe inside a script element: no "</script",
// no raw line separators; a byte that is no UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8_length(text, at);
    const auto c = static_cast<uint8_t>(text[at]);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (text.substr(at, length) == "\u2028" || text.substr(at, length) == "\u2029") {
      out += text.substr(at, length) == "\u2028" ? "\\u2028" : "\\u2029";
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return out + "\"";
}

template <typename Range, typename Write>
std::string json_array(const Range& items, Write write) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + "]";
}

std::string number(auto value) { return std::to_string(value); }

// A cell as the page's script takes it: a byte, or one of two markers.
int cell_code(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::kBlank:
      return -1;
    case CellKind::kRunTime:
      return -2;
    case CellKind::kText:
      break;
  }
  return cell.byte;
}

std::string runs_json(const Config& config, const ScreenCommandList& list) {
  return json_array(cell_runs(config, list), [](const CellRun& run) {
    return "[" + number(run.row) + "," + number(run.col) + "," +
           json_array(run.cells, [](const Cell& cell) { return number(cell_code(cell)); }) + "]";
  });
}

std::string screen_json(const Config& config, const ScreenView& view) {
  const Screen& screen = config.screens.at(view.screen);
  std::string samples = json_array(screen.samples, [&](const Sample& sample) {
    const auto runs = [&](const ScreenCommandList& list) { return runs_json(config, list); };
    return "{\"pins\":" + json_array(sample.pins, [](uint8_t pin) { return number(pin); }) + ",\"lists\":" +
           json_array(sample.command_lists, runs) + "}";
  });
  // The title without the choices, which the page adds as it draws.
  ScreenView bare = view;
  bare.lists.clear();
  return "{\"screen\":" + number(view.screen) + ",\"title\":" + json_string(caption(config, bare)) +
         ",\"runs\":" + runs_json(config, screen.commands) + ",\"samples\":" + samples +
         ",\"choice\":" + json_array(view.lists, [](uint8_t list) { return number(list); }) + "}";
}

std::string memory_json(const PreviewReading& reading) {
  if (!reading.config) return "[]";
  auto figure = [](std::string_view name, size_t used, int size) {
    return "{\"name\":" + json_string(name) + ",\"used\":" + number(used) + ",\"size\":" + number(size) + "}";
  };
  return "[" + figure("SRAM", reading.sram_bytes, kSramBytes) + "," +
         figure("EEPROM", reading.image_bytes, kEepromBytes) + "]";
}

std::string rgb_json(const Rgb& colour) {
  return "[" + number(colour.red) + "," + number(colour.green) + "," + number(colour.blue) + "]";
}

// The picture's colours by what each paints, so that the page's script
// needs no order of them.
std::string palette_json() {
  return "{\"screen\":" + rgb_json(kScreenColour) + ",\"glyph\":" + rgb_json(kGlyphColour) +
         ",\"runTime\":" + rgb_json(kRunTimeColour) + ",\"noGlyph\":" + rgb_json(kNoGlyphColour) +
         ",\"gap\":" + rgb_json(kGapColour) + ",\"caption\":" + rgb_json(kCaptionColour) + "}";
}

std::string bytes_json(std::span<const uint8_t> bytes) {
  return json_array(bytes, [](uint8_t byte) { return number(byte); });
}

// What brings the screens up, which the screens themselves do not show.
std::string controls_json(const PreviewReading& reading) {
  if (!reading.config) return "\"timeout\":null,\"controls\":[]";
  const Config& config = *reading.config;
  return "\"timeout\":" + number(config.timeout) + ",\"controls\":" +
         json_array(config.controls, [](const Control& control) {
           return "{\"pin\":" + number(control.pin) + ",\"mode\":" + json_string(mode_name(control.mode)) +
                  ",\"screens\":" + bytes_json(control.screens) + "}";
         });
}

// A finding as printed but for the file, which the page shows alone, with
// the line and column it names (0 for none), which the page marks and takes
// the caret to.
std::string problem_json(const Diagnostic& finding, std::string_view kind) {
  return "{\"line\":" + number(finding.line) + ",\"column\":" + number(finding.column) +
         ",\"text\":" + json_string(std::string(kind) + ": " + finding.located()) + "}";
}

// Every error one by one, each marking its own line, and as many warnings
// of each kind as a page can show.
std::string problems_json(const PreviewReading& reading) {
  std::vector<Error> errors;
  for (const Error& error : reading.errors) {
    errors.push_back(error);
    errors.back().also.clear();
    errors.insert(errors.end(), error.also.begin(), error.also.end());
  }
  return "\"errors\":" + json_array(errors, [](const Error& e) { return problem_json(e, "error"); }) +
         ",\"warnings\":" + json_array(first_of_each_kind(reading.warnings),
                                        [](const Warning& w) { return problem_json(w, "warning"); });
}

// Everything the page draws from, but its name: what tells one state of a
// file from the next.
std::string drawing_json(const PreviewReading& reading, const PageLook& look) {
  std::string screens = "[]";
  if (reading.config) {
    screens = json_array(reading.views, [&](const ScreenView& view) { return screen_json(*reading.config, view); });
  }
  return "\"scale\":" + number(look.scale) + ",\"captionHeight\":" + number(kCaptionHeight) +
         ",\"gap\":" + number(kScreenGap) + ",\"palette\":" + palette_json() +
         ",\"runTimePattern\":" + bytes_json(kRunTimePattern) + ",\"noGlyphPattern\":" + bytes_json(kNoGlyphPattern) +
         ",\"font\":" + bytes_json(*look.font) + ",\"captionFont\":" + bytes_json(builtin_font()) +
         "," + problems_json(reading) +
         ",\"memory\":" + memory_json(reading) + "," + controls_json(reading) + ",\"screens\":" + screens;
}

// Enough to tell whether the drawing changed; 32 bits, which the page's
// script holds exactly as a number.
uint32_t digest(std::string_view text) { return static_cast<uint32_t>(fnv1a(text)); }

// A file name for the page's title: its characters, a byte that is no
// UTF-8 as U+FFFD.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8_length(text, at);
    const char c = text[at];
    if (length == 0) {
      out += "\uFFFD";
    } else if (c == '&' || c == '<' || c == '>' || c == '"') {
      out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;";
    } else {
      out += text.substr(at, length);
    }
    at += std::max<size_t>(length, 1);
  }
  return out;
}

// A file name as a relative URL: "#", "?" and "%" would end or change it,
// so every byte but the unreserved ones is percent-encoded, UTF-8 as its
// bytes.
std::string url_of_name(std::string_view name) {
  std::string url;
  for (char byte : name) {
    const auto code = static_cast<unsigned char>(byte);
    const bool unreserved = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                            (code >= '0' && code <= '9') || std::string_view("-._~").find(byte) != std::string_view::npos;
    if (unreserved) {
      url += byte;
    } else {
      url += "%" + hex(code).substr(2);
    }
  }
  return url;
}

}  // namespace

std::string render_page_data(const std::string& name, const PreviewReading& reading, const PageLook& look) {
  const std::string drawing = drawing_json(reading, look);
  return "{\"name\":" + json_string(name) + ",\"version\":" + number(digest(drawing)) + "," + drawing + "}";
}

std::string render_page_problems(const PreviewReading& reading) { return "{" + problems_json(reading) + "}"; }

std::string render_page(const std::string& name, const PreviewReading& reading, const PageLook& look, const std::string& follow,
                        const PageAddition& addition) {
  const std::string title =
      addition.title.empty() ? name + " \u2013 vistalume preview" : addition.title;
  std::string page = std::string(kPageHead);
  page += "<title>" + html_escaped(title) + "</title>\n";
  page += "<style>\n" + std::string(page_style()) + "</style>\n";
  page += std::string(kPageBody) + addition.body;
  page += "<script>\nconst vistalumeData = " + render_page_data(name, reading, look) + ";\nconst vistalumeFollow = " +
          json_string(url_of_name(follow)) + ";\n" + std::string(page_script()) + "</script>\n";
  if (!addition.script.empty()) page += "<script>\n" + addition.script + "</script>\n";
  return page + "</body>\n</html>\n";
}

std::string script_string(std::string_view text) { return json_string(text); }

std::string render_page_script(const std::string& name, const PreviewReading& reading, const PageLook& look) {
  return std::string(kPageScriptMark) + "\nvistalumePreview(" + render_page_data(name, reading, look) + ");\n";
}

}  // namespace vl
