#include "cli/web_command.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "config/load.h"
#include "preview/preview_output.h"
#include "web/web_assets.h"
#include "web/web_page.h"

namespace vl {

namespace {

// The file's text, an image's as convert prints it; a text with mistakes
// opens all the same, for the page to show them.
Result<WebStart> start_from(const std::string& name) {
  // Reading and text conversion each return their own error; either one ends the command before
  // the page is rendered.
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (!bytes) return bytes.error();
  Result<std::string> text = text_to_edit(name, *bytes);
  if (!text) return text.error();
  // For "-" the start carries an empty name, so the page has no file name to show. Otherwise it
  // gets the base name, without the directories.
  return WebStart{is_dash(name) ? "" : base_name(name), std::move(*text)};
}

}  // namespace

Failure run_web(const Invocation& invocation) {
  // arguments[0] is read without a size check, so the caller must supply at least the output name.
  const std::string& output = invocation.arguments[0];
  // With no built-in WebAssembly, the run stops before the output is checked or any input is read.
  if (web_wasm().empty()) {
    return Error("this vistalume was built without its web page (CMake option VISTALUME_WEB, which needs clang-19 "
                 "for WebAssembly: scripts/install-deps --wasm)");
  }
  // The output is checked before the second file is read, so an output that must not be replaced
  // fails early.
  if (Failure refused = check_replaceable(output, OutputKind::kOwnPage)) return refused;
  WebStart start;
  // A second argument opens the page on that file's text. Without one, the default WebStart is
  // rendered.
  if (invocation.arguments.size() > 1) {
    Result<WebStart> opened = start_from(invocation.arguments[1]);
    if (!opened) return opened.error();
    start = std::move(*opened);
  }
  const std::string page = render_web_page(start);
  // The page text is written byte for byte, and write_file's failure, if any, becomes the
  // command's result.
  return write_file(output, std::span(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
}

}  // namespace vl
