#include "printer.h"

#include <string_view>

namespace vl {
namespace {

void append_number(std::string& out, unsigned number) { out += std::to_string(number); }

// The mode word and its blank; nothing for a mode the language has no word for.
void Mode_print(uint8_t mode, std::string& out) {
  switch (mode) {
    case kManual:
      out += "manual ";
      break;
    case kNotify:
      out += "notify ";
      break;
    case kAlways:
      out += "always ";
      break;
  }
}

void Pin_print(uint8_t pin, std::string& out) {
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

// The eight binary digits of value, most significant first.
std::string binary(uint8_t value) {
  std::string digits(8, '0');
  for (int k = 0; k < 8; ++k) {
    if (value & (0x80 >> k)) digits[k] = '1';
  }
  return digits;
}

void Command_print(const Config& config, const Command& command, std::string& out) {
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

void CommandList_print(const Config& config, const CommandList& list, std::string& out) {
  for (const Command& command : list.commands) Command_print(config, command, out);
}

void Sample_print(const Config& config, const Sample& sample, std::string& out) {
  out += "sample ";
  for (uint8_t pin : sample.pins) Pin_print(pin, out);
  out += '\n';
  for (size_t v = 0; v < sample.command_lists.size(); ++v) {
    const CommandList& list = sample.command_lists[v];
    if (list.commands.empty()) continue;
    out += "when " + binary(static_cast<uint8_t>(v)) + "\n";
    CommandList_print(config, list, out);
  }
}

void Screen_print(const Config& config, const Screen& screen, std::string& out) {
  out += "screen ";
  Mode_print(screen.mode, out);
  out += '\n';
  CommandList_print(config, screen.commands, out);
  for (const Sample& sample : screen.samples) Sample_print(config, sample, out);
}

void Control_print(const Control& control, std::string& out) {
  out += "control ";
  Pin_print(control.pin, out);
  Mode_print(control.mode, out);
  for (uint8_t screen : control.screens) {
    append_number(out, screen);
    out += ' ';
  }
  out += '\n';
}

}  // namespace

std::string Config_print(const Config& config) {
  std::string out = "timeout " + std::to_string(config.timeout) + "\n";
  for (const Control& control : config.controls) Control_print(control, out);
  for (const Screen& screen : config.screens) Screen_print(config, screen, out);
  return out;
}

}  // namespace vl
