/*
 * Runs the preview command. Each named file is read and judged by read_for_preview, and its
 * warnings are printed. Its screens are then either rendered as text frames collected into one
 * output or, with --png, collected as views for a single picture. --watch or --html hand the whole
 * run to run_live_preview instead. An error in one file is recorded and the loop goes on; refusal
 * turns the collected errors into the run's result.
 */
#include "cli/preview_command.h"

#include <vector>

#include "base/files.h"
#include "preview/preview.h"
#include "preview/preview_live.h"
#include "preview/preview_output.h"
#include "preview/preview_reading.h"
#include "base/report.h"
#include "preview/terminal.h"

namespace vl {

namespace {

// The file read as every preview reads it; prints the warnings about it,
// and says why it is refused.
Result<PreviewReading> read_shown(const std::string& name, const Options& options) {
  Result<std::vector<uint8_t>> bytes = read_file(name);
  if (!bytes) return bytes.error();
  // Warnings are printed even for a file that is then refused; only the first of its errors is
  // returned.
  PreviewReading reading = read_for_preview(name, *bytes, options);
  print_warnings(reading.warnings);
  if (!reading.errors.empty()) return reading.errors.front();
  return reading;
}

}  // namespace

Failure run_preview(const Invocation& invocation) {
  const Options& options = invocation.options;
  // Live preview takes precedence: with --watch or --html, --png and text output are not used.
  if (options.watch || !options.html.empty()) return run_live_preview(invocation.arguments, options);
  const bool several = invocation.arguments.size() > 1;
  // The marker style is chosen once, from whether the output shows UTF-8, and used for every file.
  const Markers markers = output_shows_utf8() ? Markers::kUtf8 : Markers::kAscii;
  std::vector<Error> errors;
  std::string text;
  std::vector<ScreenView> pictured;
  for (const std::string& name : invocation.arguments) {
    Result<PreviewReading> shown = read_shown(name, options);
    if (!shown) {
      errors.push_back(shown.error());
    } else if (!options.png.empty()) {
      pictured.insert(pictured.end(), shown->views.begin(), shown->views.end());
    } else {
      if (!text.empty()) text += '\n';
      // The "==> name <==" header appears only when more than one file was named.
      if (several) text += "==> " + name + " <==\n";
      text += render_text(*shown->config, shown->views, markers);
    }
  }
  // A picture is drawn only of everything asked for; text shows what it can.
  if (!options.png.empty()) {
    // One refused file means no picture at all and no message that one was written; the errors are
    // still returned.
    if (errors.empty()) {
      if (Failure failure = write_picture(pictured, options)) return failure;
      print_text(picture_written(pictured, options));
    }
  } else if (Failure failure = write_file("-", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    errors.push_back(*failure);
  }
  return refusal(errors);
}

}  // namespace vl
