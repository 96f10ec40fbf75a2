// What went wrong, or what looks wrong, as the core finds it. The core
// returns diagnostics as values; only the command layer prints them
// (report.h), adding the "error: " or "warning: " prefix and the line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vl {

struct Diagnostic {
  Diagnostic() = default;
  explicit Diagnostic(std::string text, int at_line = 0, int at_column = 0)
      : message(std::move(text)), line(at_line), column(at_column) {}
  static Diagnostic at_byte(size_t offset, std::string text);

  std::string message;  // without a prefix, a place or a line end
  int line = 0;         // the line of a text it concerns, from 1; 0 for none
  int column = 0;       // the byte of that line where the word begins, from 1; 0 for none
  // The text's file as messages name it; with a line, the message begins
  // "FILE:LINE:COLUMN: ", as editors read it.
  std::string file;
  std::optional<size_t> byte;  // the offset into an image it concerns
  // Printed as it stands, without "error: " or a place: what the system
  // said of a file it refused, or another run holds, as "NAME: reason", the
  // way the C library's perror prints it.
  bool bare = false;
  // Errors that come with this one, each printed on a line of its own after
  // it: what the failure left undone, a second device that is missing.
  std::vector<Diagnostic> also;
  // What the user can do about it, printed last as "hint: ...".
  std::string hint;

  // The message with its place in front: "line 3: ...", "configuration
  // image: byte 7: ...".
  std::string located() const;
  // Its first line as printed, kind being "error" or "warning", without the
  // line end: "FILE:3:5: error: ...", or without a file "error: line 3:
  // ...".
  std::string headline(std::string_view kind) const;
};

using Error = Diagnostic;
using Warning = Diagnostic;

// The lines report.h prints for a finding: its headline (a file error as it
// stands), the errors that come with it, then its hint; a warning's
// headline.
std::string error_lines(const Error& error);
std::string warning_line(const Warning& warning);

// word in single quotes, as messages name a word of the input.
std::string quoted(std::string_view word);
// word in double quotes as the configuration language reads it back as one
// text (a backslash before every backslash and double quote), as messages
// suggest a text to write; control bytes shown escaped, as by quoted.
std::string double_quoted(std::string_view word);

// value in upper-case hexadecimal after "0x", with at least digits digits,
// as messages name a byte ("0x0A") or an address ("0x1F00").
std::string hex(uint64_t value, int digits = 2);

// value in binary digits, at least digits of them and as many as it needs,
// as the language writes a sample's pin states ("when 01").
std::string binary(uint64_t value, size_t digits);

// "NAME: reason" for the system's error number.
Error system_error(const std::string& name, int error_number);

// A value, or the error that kept it from being made.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Of warnings, the first `most` of each kind, in their order, each kind's
// last one shown followed by "and N more like it" where there are more: a
// configuration can give hundreds of thousands, which bury the rest and
// stall a page. Warnings are of a kind when they differ only in numbers and
// in quoted words.
inline constexpr size_t kMostWarningsOfAKind = 100;
std::vector<Warning> first_of_each_kind(std::span<const Warning> warnings, size_t most = kMostWarningsOfAKind);

// For work that yields nothing but may fail: empty when it succeeded.
using Failure = std::optional<Error>;

// Findings that refuse a run, as one failure: the first, with the others
// printed after it; none when there are none.
Failure refusal(std::span<const Diagnostic> findings);

}  // namespace vl
