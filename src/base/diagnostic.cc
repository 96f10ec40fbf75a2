#include "base/diagnostic.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vl {

std::string Diagnostic::located() const {
  if (line > 0) return "line " + std::to_string(line) + ": " + message;
  if (byte) return "configuration image: byte " + std::to_string(*byte) + ": " + message;
  return message;
}

Diagnostic Diagnostic::at_byte(size_t offset, std::string text) {
  Diagnostic diagnostic(std::move(text));
  diagnostic.byte = offset;
  return diagnostic;
}

// A control byte would move the cursor or clear the terminal: it is shown
// escaped.
std::string quoted(std::string_view word) {
  static constexpr std::pair<char, char> kEscapes[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                                       {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
  std::string text;
  text.reserve(word.size() + 2);
  text += '\'';
  for (char byte : word) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code != 0x7F) {
      text += byte;
      continue;
    }
    text += '\\';
    auto escape = std::ranges::find(kEscapes, byte, &std::pair<char, char>::first);
    if (escape != std::end(kEscapes)) {
      text += escape->second;
    } else {
      text += hex(code, 2).substr(1);
    }
  }
  text += '\'';
  return text;
}

std::string hex(uint64_t value, int digits) {
  std::string text;
  for (; value != 0 || digits > 0; value >>= 4, --digits) text.insert(text.begin(), "0123456789ABCDEF"[value & 0xF]);
  return "0x" + text;
}

Failure refusal(std::span<const Diagnostic> findings) {
  if (findings.empty()) return {};
  Error error = findings.front();
  error.also.insert(error.also.end(), findings.begin() + 1, findings.end());
  return error;
}

std::string binary(uint64_t value, size_t digits) {
  std::string text;
  for (size_t k = std::max({digits, static_cast<size_t>(std::bit_width(value)), size_t{1}}); k-- > 0;)
    text += (value >> k) & 1 ? '1' : '0';
  return text;
}

Error system_error(const std::string& name, int error_number) {
  // A short transfer need not set errno; it is still a failure to report.
  Error error(name + ": " + std::strerror(error_number != 0 ? error_number : EIO));
  error.file_error = true;
  return error;
}

}  // namespace vl
