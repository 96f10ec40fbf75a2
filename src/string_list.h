// Word lists of the configuration language: lines split into words with
// quotes and escapes, and symbols replaced by their words as they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl {

// Bytes that separate words.
inline constexpr std::string_view kDelimiters = "\n\t ";
// The six bytes that count as white space, as in C's isspace.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Every word handled, symbol names that are replaced included, counts
// against this limit, so that symbols doubling each other cannot exhaust
// memory or time.
inline constexpr size_t kMaxWords = size_t{8} << 20;

// An ordered list of never-empty words, each with the line it came from. A
// word that begins with a double quote stands for a quoted text. The list
// also holds the symbols of its parse: a word that names a symbol is
// replaced, when it is appended, by the words of the symbol's value, against
// the symbols defined at that moment.
//
// All bytes live in one arena and the words are offsets into it, so that a
// large text costs little memory; a symbol's value is split once, when it is
// defined, and every use refers to the same bytes.
struct StringList {
  struct Span {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct Word {
    Span span;
    int line = 0;
  };
  struct Definition {
    Span name;
    uint32_t first_piece = 0;  // into pieces
    uint32_t num_pieces = 0;
    bool expanding = false;  // on the expansion stack right now
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  std::string arena;
  std::vector<Word> words;
  std::vector<Definition> definitions;
  std::vector<Span> pieces;  // the words of every definition's value
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> definition_index;
  size_t words_handled = 0;
};

// The whole message of an error found at line, as the parse reports it.
std::string line_error(int line, std::string_view message);

// The word at index, or an empty view when index is not below the size
// (words are never empty, so empty means none).
std::string_view StringList_get(const StringList& list, size_t index);
// The line the word at index came from; index must be below the size.
int StringList_line(const StringList& list, size_t index);

// Appends word, or the words that replace it when it names a symbol, each
// with the given line. Fails with an "error: line N: ..." message when a
// symbol's expansion leads back to that symbol or the words exceed
// kMaxWords.
bool StringList_append(StringList& list, std::string_view word, int line, std::string& error);
// Splits one line into words at kDelimiters, honouring double-quoted texts
// and backslash escapes, and appends each word as StringList_append does.
bool StringList_append_quoted(StringList& list, std::string_view text, int line,
                              std::string& error);

bool StringList_has_definition(const StringList& list, std::string_view name);
// Records a symbol whose value is split at kDelimiters; quotes and
// backslashes in it are ordinary bytes. A name that is already defined is
// refused and keeps its first value.
bool StringList_add_definition(StringList& list, std::string_view name, std::string_view value);

// Like POSIX strtok_r over a view: returns the next token of rest (tokens
// are never empty) and advances rest past it, or returns an empty view when
// only delimiters are left. All state lives in the caller's rest.
std::string_view strtok_r(std::string_view& rest, std::string_view delim);

// s without the white space (kWhiteSpace) at both ends.
std::string_view trim(std::string_view s);

}  // namespace vl
