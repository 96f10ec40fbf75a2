/*
 * Formats diagnostics into the text the command layer prints, and gives messages helpers to name
 * words, bytes and numbers. located and headline place a message by line or by image byte.
 * error_lines recurses through the errors held in also and ends with the hint. quoted and
 * double_quoted share append_shown, so control bytes never reach the terminal raw.
 * first_of_each_kind groups warnings by kind_of, which blanks out numbers and quoted words.
 */
#include "base/diagnostic.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace vl {

// A line wins over an image byte; with neither, the message stands alone.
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

std::string Diagnostic::headline(std::string_view kind) const {
  if (file.empty() || line <= 0) return std::string(kind) + ": " + located();
  std::string place = file + ":" + std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "");
  return place + ": " + std::string(kind) + ": " + message;
}

std::string error_lines(const Error& error) {
  // Bare errors print without the kind or a place. Each attached error is expanded by this same
  // function, so its own attachments and hint follow it before the next one.
  std::string lines = (error.bare ? error.located() : error.headline("error")) + "\n";
  for (const Error& also : error.also) lines += error_lines(also);
  if (!error.hint.empty()) lines += "hint: " + error.hint + "\n";
  return lines;
}

std::string warning_line(const Warning& warning) { return warning.headline("warning") + "\n"; }

namespace {

// A control byte would move the cursor or clear the terminal: it is shown
// escaped.
void append_shown(char byte, std::string& text) {
  static constexpr std::pair<char, char> kEscapes[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                                       {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
  const auto code = static_cast<unsigned char>(byte);
  // Printable ASCII and every byte from 0x80 up pass unchanged, so UTF-8 stays readable; bytes
  // below 0x20 and DEL are escaped.
  if (code >= 0x20 && code != 0x7F) {
    text += byte;
    return;
  }
  text += '\\';
  auto escape = std::ranges::find(kEscapes, byte, &std::pair<char, char>::first);
  if (escape != std::end(kEscapes)) {
    text += escape->second;
  } else {
    // hex gives "0x1B" for ESC, and dropping its leading "0" leaves "x1B", so the text reads
    // "\x1B".
    text += hex(code, 2).substr(1);
  }
}

// The message with every number ("12", "0x1F") and every quoted word
// ('x', "x") left out: what warnings of one kind share.
std::string kind_of(std::string_view message) {
  std::string kind;
  for (size_t at = 0; at < message.size();) {
    const char byte = message[at];
    // A quote with no matching quote later on is kept as an ordinary byte.
    const size_t close = byte == '\'' || byte == '"' ? message.find(byte, at + 1) : std::string_view::npos;
    if (close != std::string_view::npos) {
      // A quoted word collapses to an empty pair of its quotes, so "'300'" and "'0x1FF'" both
      // become "''".
      kind += {byte, byte};
      at = close + 1;
    } else if (std::isdigit(static_cast<unsigned char>(byte)) != 0) {
      // After a leading decimal digit, hex digits and 'x' are consumed as one number, so "0x1FF"
      // and "12" each become a single '#'.
      while (at < message.size() && (std::isxdigit(static_cast<unsigned char>(message[at])) != 0 || message[at] == 'x'))
        ++at;
      kind += '#';
    } else {
      kind += byte;
      ++at;
    }
  }
  return kind;
}

}  // namespace

std::string quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '\'';
  for (char byte : word) append_shown(byte, text);
  text += '\'';
  return text;
}

std::string double_quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '"';
  for (char byte : word) {
    // The added backslash makes the language read a backslash or double quote back as itself: a\b
    // becomes "a\\b".
    if (byte == '\\' || byte == '"') text += '\\';
    append_shown(byte, text);
  }
  text += '"';
  return text;
}

std::string hex(uint64_t value, int digits) {
  std::string text;
  // The loop runs until the value is used up and the minimum digits are written: hex(10, 2) gives
  // "0x0A", and hex(0x1F00, 2) gives "0x1F00".
  for (; value != 0 || digits > 0; value >>= 4, --digits) text.insert(text.begin(), "0123456789ABCDEF"[value & 0xF]);
  return "0x" + text;
}

Failure refusal(std::span<const Diagnostic> findings) {
  if (findings.empty()) return {};
  // The first finding is copied, and the rest are appended after any errors it already carried.
  Error error = findings.front();
  error.also.insert(error.also.end(), findings.begin() + 1, findings.end());
  return error;
}

std::vector<Warning> first_of_each_kind(std::span<const Warning> warnings, size_t most) {
  std::vector<std::string> kinds;
  kinds.reserve(warnings.size());
  std::map<std::string_view, size_t> total;
  // The maps key on string_views into kinds. They are filled only after kinds is complete, so no
  // reallocation can leave a view dangling.
  for (const Warning& warning : warnings) kinds.push_back(kind_of(warning.message));
  for (const std::string& kind : kinds) ++total[kind];
  std::map<std::string_view, size_t> shown;
  std::vector<Warning> first;
  for (size_t k = 0; k < warnings.size(); ++k) {
    const size_t count = ++shown[kinds[k]];
    if (count > most) continue;
    first.push_back(warnings[k]);
    // With most 2 and three warnings of a kind, the second one shown is followed at once by "and 1
    // more like it". That summary has no line, so located prints it alone.
    if (count == most && total[kinds[k]] > most) {
      first.emplace_back("and " + std::to_string(total[kinds[k]] - most) + " more like it");
    }
  }
  return first;
}

std::string binary(uint64_t value, size_t digits) {
  std::string text;
  // The width is the largest of digits, the highest set bit and 1: binary(1, 2) gives "01",
  // binary(5, 1) gives "101", and binary(0, 0) gives "0".
  for (size_t k = std::max({digits, static_cast<size_t>(std::bit_width(value)), size_t{1}}); k-- > 0;)
    text += (value >> k) & 1 ? '1' : '0';
  return text;
}

Error system_error(const std::string& name, int error_number) {
  // A short transfer need not set errno; it is still a failure to report.
  Error error(name + ": " + std::strerror(error_number != 0 ? error_number : EIO));
  // Marked bare, so error_lines prints "NAME: reason" as it stands.
  error.bare = true;
  return error;
}

}  // namespace vl
