// The parts of the web page that the build puts into the tool: the core in
// WebAssembly and the page's own scripts, style and elements, made from the
// files in src/web/ by cmake/embed-web.cmake; and the examples the page
// offers.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vl {

struct WebExample {
  std::string_view name;  // "arcade.conf"
  std::string_view text;
};

// The core (web_entry.cc); empty in a tool built without the page.
std::string_view web_wasm();
// core.js: the core's loader.
std::string_view web_core_script();
// web.js: the editor, which redraws through the preview page's script.
std::string_view web_script();
// device.js: the device panel, WebUSB beneath the core's protocol.
std::string_view web_device_script();
std::string_view web_style();
// web.html: the editor's elements.
std::string_view web_body();
std::span<const WebExample> web_examples();

}  // namespace vl
