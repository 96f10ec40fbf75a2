// The editor page that `vistalume web` writes: one file with everything in
// it, the core as WebAssembly among it, built on the preview page so that
// its screens are drawn by the same script.
#pragma once

#include <string>

namespace vl {

// What the page opens with: a file's name and text, or nothing (the page
// then takes the text kept in the browser, or the first example).
struct WebStart {
  std::string name;
  std::string text;
};

// A tool built without the page (web_wasm() empty) has none to render.
std::string render_web_page(const WebStart& start);

}  // namespace vl
