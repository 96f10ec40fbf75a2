#include "web/web_page.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "config/builtin_font.h"
#include "preview/preview_page.h"
#include "preview/preview_reading.h"
#include "web/web_assets.h"

namespace vl {

namespace {

// The scale of preview --html's pages, so that the canvases are the same.
constexpr int kScale = 2;

std::string base64(std::string_view bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t left = bytes.size() - at;
    uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[at + 2]);
    for (size_t k = 0; k < 4; ++k) out += k <= left ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The page's start, its examples and its core, for web.js.
std::string start_script(const WebStart& start) {
  std::string examples;
  for (const WebExample& example : web_examples()) {
    examples += std::string(examples.empty() ? "" : ",") + "{\"name\":" + script_string(example.name) +
                ",\"text\":" + script_string(example.text) + "}";
  }
  return "const vistalumeWeb = {\"name\":" + script_string(start.name) + ",\"text\":" + script_string(start.text) +
         ",\"scale\":" + std::to_string(kScale) + ",\"examples\":[" + examples + "],\"wasm\":\"" +
         base64(web_wasm()) + "\"};\n";
}

}  // namespace

std::string render_web_page(const WebStart& start) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(start.text.data()), start.text.size());
  // Drawn here as the core will draw it in the page, so that the screens
  // show before the core is ready.
  const PreviewReading reading = read_for_preview(start.name, bytes, {});
  PageAddition addition;
  addition.title = (start.name.empty() ? "" : start.name + " \u2013 ") + "vistalume web";
  addition.body = "<style>\n" + std::string(web_style()) + "</style>\n" + std::string(web_body());
  addition.script = start_script(start) + std::string(web_core_script()) + std::string(web_script());
  return render_page(start.name, reading, {&builtin_font(), kScale}, "", addition);
}

}  // namespace vl
