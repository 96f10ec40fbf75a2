/*
 * Formats diagnostics and small pieces of message text: located messages, quoted words,
 * hexadecimal numbers and errors built from system error numbers.
 */
#include "diagnostic.h"

#include <cerrno>
#include <cstring>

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

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

std::string hex(uint64_t value, int digits) {
  std::string text;
  // digits is a minimum width: hex(0xAB, 4) gives 0x00AB, while hex(0x1234, 2) keeps all four
  // digits.
  for (; value != 0 || digits > 0; value >>= 4, --digits) text.insert(text.begin(), "0123456789ABCDEF"[value & 0xF]);
  return "0x" + text;
}

Error system_error(const std::string& name, int error_number) {
  // A short transfer need not set errno; it is still a failure to report.
  Error error(name + ": " + std::strerror(error_number != 0 ? error_number : EIO));
  // A plain error is printed without the help text that other command-line errors get.
  error.plain = true;
  return error;
}

}  // namespace vl
