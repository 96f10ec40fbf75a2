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

// Built by appending: GCC 12 takes "'" + std::string(word) + "'" for an
// overlapping copy and warns (-Wrestrict) in optimised builds.
std::string quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '\'';
  text += word;
  text += '\'';
  return text;
}

Error system_error(const std::string& name, int error_number) {
  // A short transfer need not set errno; it is still a failure to report.
  Error error(name + ": " + std::strerror(error_number != 0 ? error_number : EIO));
  error.plain = true;
  return error;
}

}  // namespace vl
