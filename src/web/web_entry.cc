// The core as the web page calls it, compiled to WebAssembly. The page
// writes a file's name and bytes (text or image) into the inputs, calls one
// of the functions below, and reads the output before its next call: what
// convert writes and prints, and what the preview page draws from.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/builtin_font.h"
#include "config/footprint.h"
#include "config/load.h"
#include "config/printer.h"
#include "config/file_kind.h"
#include "preview/preview_page.h"
#include "preview/preview_reading.h"

namespace vl {
namespace {

// The two buffers the page and the core share. WebAssembly's exports take
// numbers only, so the page reaches them through the addresses below.
struct Exchange {
  std::string name = "-";  // as messages name the file
  std::vector<uint8_t> input;
  std::string output;
};

Exchange& exchange() {
  static Exchange shared;
  return shared;
}

std::span<const uint8_t> input() { return exchange().input; }

size_t answer(std::string text) {
  exchange().output = std::move(text);
  return exchange().output.size();
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The file as convert reads it: firmware is refused before it is parsed.
Result<LoadedConfig> load() {
  return load_configuration(exchange().name, input());
}

// What convert prints on standard error for the file, converted: its
// warnings, the memory report and what the device has no room for; or why
// it is refused.
std::string convert_messages(const Result<LoadedConfig>& loaded) {
  if (!loaded) return error_lines(loaded.error());
  std::string lines;
  for (const Warning& warning : loaded->warnings) lines += warning_line(warning);
  lines += memory_report(loaded->memory);
  for (const Warning& warning : loaded->capacity) lines += warning_line(warning);
  return lines;
}

}  // namespace
}  // namespace vl

// The page's calls. Each reads the input and returns the size of its
// output; an output the file has none of (the image of a refused text) is
// empty.
extern "C" {

__attribute__((export_name("vl_input"))) uint8_t* vl_input(size_t size) {
  vl::exchange().input.assign(size, 0);
  return vl::exchange().input.data();
}

__attribute__((export_name("vl_name"))) char* vl_name(size_t size) {
  vl::exchange().name.assign(size, '\0');
  return vl::exchange().name.data();
}

__attribute__((export_name("vl_output"))) const char* vl_output() { return vl::exchange().output.data(); }

// The image convert writes for a .bin.
__attribute__((export_name("vl_image"))) size_t vl_image() {
  vl::Result<vl::LoadedConfig> loaded = vl::load();
  return vl::answer(loaded ? vl::text_of(loaded->image) : "");
}

// The text convert writes for a .conf: how an image opens.
__attribute__((export_name("vl_text"))) size_t vl_text() {
  vl::Result<vl::LoadedConfig> loaded = vl::load();
  return vl::answer(loaded ? vl::print_config(loaded->config) : "");
}

// The text the page edits a file as: an image's as convert prints it.
__attribute__((export_name("vl_opened"))) size_t vl_opened() {
  vl::Result<std::string> text = vl::text_to_edit(vl::exchange().name, vl::input());
  return vl::answer(text ? std::move(*text) : "");
}

// The memory report's two lines.
__attribute__((export_name("vl_report"))) size_t vl_report() {
  vl::Result<vl::LoadedConfig> loaded = vl::load();
  return vl::answer(loaded ? vl::memory_report(loaded->memory) : "");
}

__attribute__((export_name("vl_messages"))) size_t vl_messages() {
  return vl::answer(vl::convert_messages(vl::load()));
}

// {"errors":[{"line":N,"text":"error: ..."}],"warnings":[...]}: every
// finding the page lists.
__attribute__((export_name("vl_problems"))) size_t vl_problems() {
  return vl::answer(vl::render_page_problems(vl::read_for_preview(vl::exchange().name, vl::input(), {})));
}

// The data the preview page draws from, as preview --html writes it at the
// given scale; the page adds the file's name.
__attribute__((export_name("vl_page"))) size_t vl_page(int scale) {
  const vl::PreviewReading reading = vl::read_for_preview(vl::exchange().name, vl::input(), {});
  return vl::answer(vl::render_page_data("", reading, {&vl::builtin_font(), scale}));
}

}  // extern "C"
