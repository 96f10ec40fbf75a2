#include "config/printer.h"

#include <string_view>

#include "base/diagnostic.h"

namespace vl {
namespace {

// The digits of a sample's state, however few pins the sample has.
constexpr size_t kWhenDigits = 8;

void append_number(std::string& out, unsigned number) { out += std::to_string(number); }

// The mode word and its blank; nothing for a mode the language has no word for.
void print_mode(uint8_t mode, std::string& out) {
  std::string_view word = mode_word(mode);
  if (word.empty()) return;
  out += word;
  out += ' ';
}

void print_pin(uint8_t pin, std::string& out) {
  append_number(out, pin);
  out += ' ';
}

// text with a backslash before every backslash and double quote, so that
// the parser reads it back as one quoted word.
void escape(std::string_view text, std::string& out) {
  for (char byte : text) {
    if (byte == '\\' || byte == '"') out += '\\';
    out += byte;
  }
}

void print_command(const Config& config, const ScreenCommand& command, std::string& out) {
  if (command.action != kWrite && command.action != kClear) return;
  out += command.action == kWrite ? "write " : "clear ";
  append_number(out, command.row);
  out += ' ';
  append_number(out, command.col);
  out += ' ';
  if (command.action == kWrite && command.string) {
    out += '"';
    escape(config.strings.at(*command.string), out);
    out += '"';
  } else {
    // A write without a text keeps its length this way too.
    append_number(out, command.len);
  }
  out += '\n';
}

void print_list(const Config& config, const ScreenCommandList& list, std::string& out) {
  for (const ScreenCommand& command : list.commands) print_command(config, command, out);
}

void print_sample(const Config& config, const Sample& sample, std::string& out) {
  out += "sample ";
  for (uint8_t pin : sample.pins) print_pin(pin, out);
  out += '\n';
  for (size_t v = 0; v < sample.command_lists.size(); ++v) {
    const ScreenCommandList& list = sample.command_lists[v];
    if (list.commands.empty()) continue;
    out += "when " + binary(v, kWhenDigits) + "\n";
    print_list(config, list, out);
  }
}

void print_screen(const Config& config, const Screen& screen, std::string& out) {
  out += "screen ";
  print_mode(screen.mode, out);
  out += '\n';
  print_list(config, screen.commands, out);
  for (const Sample& sample : screen.samples) print_sample(config, sample, out);
}

void print_control(const Control& control, std::string& out) {
  out += "control ";
  print_pin(control.pin, out);
  print_mode(control.mode, out);
  for (uint8_t screen : control.screens) {
    append_number(out, screen);
    out += ' ';
  }
  out += '\n';
}

}  // namespace

std::string print_config(const Config& config) {
  std::string out = "timeout " + std::to_string(config.timeout) + "\n";
  for (const Control& control : config.controls) print_control(control, out);
  for (const Screen& screen : config.screens) print_screen(config, screen, out);
  return out;
}

}  // namespace vl
