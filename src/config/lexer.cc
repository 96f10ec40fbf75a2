#include "config/lexer.h"

namespace vl {

std::string_view Lexer::operator[](size_t index) const {
  if (index >= words_.size()) return {};
  return view(words_[index].span);
}

Lexer::Span Lexer::tail(size_t size) const {
  return {static_cast<uint32_t>(arena_.size() - size), static_cast<uint32_t>(size)};
}

// Each word grows at the end of the arena; emit is handed the size of every
// finished one and the offset into text where it began.
template <typename Emit>
bool Lexer::split(std::string_view text, Emit emit) {
  size_t token_start = arena_.size();
  size_t begin = 0;
  bool literal = false;
  bool escaped = false;
  auto finish = [&] {
    size_t size = arena_.size() - token_start;
    bool ok = size == 0 || emit(size, begin);
    token_start = arena_.size();
    return ok;
  };
  for (size_t at = 0; at < text.size(); ++at) {
    const char byte = text[at];
    // A word begins at its escape or its opening quote.
    if (arena_.size() == token_start && !escaped) begin = at;
    if (byte == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    if (byte == '"' && !escaped) {
      if (literal) {
        literal = false;
        if (!finish()) return false;
        continue;
      }
      literal = true;
    } else if (!literal && kDelimiters.find(byte) != std::string_view::npos) {
      if (!finish()) return false;
      continue;
    }
    arena_.push_back(byte);
    escaped = false;
  }
  return finish();
}

const Lexer::Definition* Lexer::find(std::string_view name) const {
  auto it = definition_index_.find(name);
  return it == definition_index_.end() ? nullptr : &definitions_[it->second];
}

// A name once defined keeps its definition, so only a piece that named no
// symbol is looked up again, and only after more were defined.
uint32_t Lexer::symbol_of(Piece& piece) {
  if (piece.symbol == kNoSymbol && piece.symbols_seen != definitions_.size()) {
    const Definition* definition = find(view(piece.span));
    if (definition) piece.symbol = static_cast<uint32_t>(definition - definitions_.data());
    piece.symbols_seen = static_cast<uint32_t>(definitions_.size());
  }
  return piece.symbol;
}

Failure Lexer::count_word(int line, int column) {
  if (++words_handled_ <= kMaxWords) return std::nullopt;
  return Error("text expands to more than " + std::to_string(kMaxWords) + " words", line, column);
}

// Appends the word that the last size bytes of the arena hold, or the words
// of the symbol it names; the bytes are given back then, since the symbol's
// own pieces stand in for them.
Failure Lexer::append_tail(size_t size, int line, int column) {
  if (Failure failure = count_word(line, column)) return failure;
  Span span = tail(size);
  const Definition* definition = find(view(span));
  if (!definition) {
    words_.push_back({span, line, column});
    return std::nullopt;
  }
  arena_.resize(span.offset);
  return expand(static_cast<uint32_t>(definition - definitions_.data()), line, column);
}

// Replaces the symbol at index by its pieces, each of which may name a
// symbol in turn. Runs on an explicit stack: a chain of symbols may be as
// long as the text has lines.
Failure Lexer::expand(uint32_t index, int line, int column) {
  std::vector<Frame>& stack = expansion_stack_;
  stack.assign({{index, 0}});
  definitions_[index].expanding = true;
  auto fail = [&](Error error) -> Failure {
    for (const Frame& frame : stack) definitions_[frame.definition].expanding = false;
    stack.clear();
    return error;
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Definition& definition = definitions_[frame.definition];
    if (frame.next_piece == definition.num_pieces) {
      definition.expanding = false;
      stack.pop_back();
      continue;
    }
    Piece& piece = pieces_[definition.first_piece + frame.next_piece++];
    if (Failure failure = count_word(line, column)) return fail(*failure);
    uint32_t inner_index = symbol_of(piece);
    if (inner_index == kNoSymbol) {
      words_.push_back({piece.span, line, column});
      continue;
    }
    Definition& inner = definitions_[inner_index];
    if (inner.expanding) return fail(Error(quoted(view(inner.name)) + ": symbol refers to itself", line, column));
    inner.expanding = true;
    stack.push_back({inner_index, 0});
  }
  return std::nullopt;
}

Failure Lexer::append_line(std::string_view text, int line, int column) {
  Failure failure;
  split(text, [&](size_t size, size_t begin) {
    failure = append_tail(size, line, column + static_cast<int>(begin));
    return !failure;
  });
  return failure;
}

bool Lexer::define(std::string_view name, std::string_view value) {
  if (!definition_index_.try_emplace(std::string(name), static_cast<uint32_t>(definitions_.size())).second) {
    return false;
  }
  arena_.append(name);
  Definition definition{tail(name.size()), static_cast<uint32_t>(pieces_.size())};
  split(value, [&](size_t size, size_t) {
    pieces_.push_back({tail(size)});
    return true;
  });
  definition.num_pieces = static_cast<uint32_t>(pieces_.size() - definition.first_piece);
  definitions_.push_back(definition);
  return true;
}

namespace {

// Follows a line byte by byte by the rules split reads it by.
class QuoteTracker {
 public:
  // Whether byte, the next one, stands outside quoted texts as an ordinary
  // byte: neither an escape nor a quote.
  bool outside(char byte) {
    if (byte == '\\' && !escaped_) {
      escaped_ = true;
      return false;
    }
    if (byte == '"' && !escaped_) {
      literal_ = !literal_;
      return false;
    }
    const bool outside_quotes = !literal_;
    // A delimiter outside quotes leaves an escape pending, as split does.
    if (literal_ || kDelimiters.find(byte) == std::string_view::npos) escaped_ = false;
    return outside_quotes;
  }
  bool inside_quotes() const { return literal_; }

 private:
  bool literal_ = false;
  bool escaped_ = false;
};

}  // namespace

size_t find_outside_quotes(std::string_view text, char wanted) {
  QuoteTracker tracker;
  for (size_t i = 0; i < text.size(); ++i) {
    if (tracker.outside(text[i]) && text[i] == wanted) return i;
  }
  return std::string_view::npos;
}

bool leaves_quote_open(std::string_view text) {
  QuoteTracker tracker;
  for (char byte : text) tracker.outside(byte);
  return tracker.inside_quotes();
}

std::string_view trim(std::string_view s) {
  size_t start = s.find_first_not_of(kWhiteSpace);
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(kWhiteSpace);
  return s.substr(start, end - start + 1);
}

}  // namespace vl
