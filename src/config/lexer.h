// The lexer of the configuration language: lines split into words with
// quotes and escapes, and symbols replaced by their words as they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/diagnostic.h"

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
class Lexer {
 public:
  size_t size() const { return words_.size(); }
  // The word at index, or an empty view when index is not below the size
  // (words are never empty, so empty means none).
  std::string_view operator[](size_t index) const;
  // The line the word at index came from; index must be below the size.
  int line(size_t index) const { return words_.at(index).line; }
  // The column its first byte stood at, from 1; a symbol's words stand
  // where the symbol's name did.
  int column(size_t index) const { return words_.at(index).column; }

  // Splits text into words at kDelimiters, honouring double-quoted texts and
  // backslash escapes, and appends each, or the words that replace it when
  // it names a symbol, with the given line; text begins at the given
  // column of it. Fails when a symbol's expansion leads back to that symbol
  // or the words exceed kMaxWords.
  Failure append_line(std::string_view text, int line, int column = 1);
  // Records a symbol whose value is split into words as a line is. A name
  // that is already defined is refused and keeps its first value.
  bool define(std::string_view name, std::string_view value);

 private:
  struct Span {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct Word {
    Span span;
    int line = 0;
    int column = 0;
  };
  // A word of a symbol's value. Whether it names a symbol is looked up once
  // per change of the symbols, not at every use.
  struct Piece {
    Span span;
    uint32_t symbol = kNoSymbol;  // the definition it names, once found
    uint32_t symbols_seen = 0;    // how many were defined when last looked up
  };
  static constexpr uint32_t kNoSymbol = UINT32_MAX;
  struct Definition {
    Span name;
    uint32_t first_piece = 0;  // into pieces_
    uint32_t num_pieces = 0;
    bool expanding = false;  // on the expansion stack right now
  };
  // A symbol being expanded, and the next of its pieces to append.
  struct Frame {
    uint32_t definition;
    uint32_t next_piece;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  std::string_view view(Span span) const { return std::string_view(arena_).substr(span.offset, span.size); }
  Span tail(size_t size) const;
  template <typename Emit>
  bool split(std::string_view text, Emit emit);
  const Definition* find(std::string_view name) const;
  uint32_t symbol_of(Piece& piece);
  Failure count_word(int line, int column);
  Failure append_tail(size_t size, int line, int column);
  Failure expand(uint32_t index, int line, int column);

  std::string arena_;
  std::vector<Word> words_;
  std::vector<Definition> definitions_;
  std::vector<Piece> pieces_;  // the words of every definition's value
  // Kept between expansions, so that a long chain of symbols does not make
  // the heap grow and shrink at every use.
  std::vector<Frame> expansion_stack_;
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> definition_index_;
  size_t words_handled_ = 0;
};

// The position of the first byte of text that lies outside double-quoted
// texts by the rules append_line splits by, or npos.
size_t find_outside_quotes(std::string_view text, char byte);
// Whether a quoted text of text is never closed, and so runs to its end.
bool leaves_quote_open(std::string_view text);

// s without the white space (kWhiteSpace) at both ends.
std::string_view trim(std::string_view s);

}  // namespace vl
