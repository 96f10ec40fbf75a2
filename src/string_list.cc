/*
 * Keeps a text's words and symbols in one arena of bytes, with spans into it in place of strings.
 * A definition stores its name and value pieces there; an appended word goes at the arena's end,
 * and when it names a symbol its bytes are given back and the symbol's pieces, expanded in turn,
 * take its place. Each word handled counts against kMaxWords, and a symbol met inside its own
 * expansion is refused.
 */
#include "string_list.h"

#include <optional>

namespace vl {
namespace {

std::string_view view(const StringList& list, StringList::Span span) {
  return std::string_view(list.arena).substr(span.offset, span.size);
}

// Names and values go to the arena, so that a definition costs no
// allocation of its own.
StringList::Span add_to_arena(StringList& list, std::string_view bytes) {
  StringList::Span span{static_cast<uint32_t>(list.arena.size()), static_cast<uint32_t>(bytes.size())};
  list.arena.append(bytes);
  return span;
}

std::optional<uint32_t> find_definition(const StringList& list, std::string_view name) {
  auto it = list.definition_index.find(name);
  if (it == list.definition_index.end()) return std::nullopt;
  return it->second;
}

// Counts one more word handled against kMaxWords.
bool count_word(StringList& list, int line, std::string& error) {
  // Names of symbols and pieces that are symbols count too: with a = "b c" and b = "d", appending
  // a counts four.
  if (++list.words_handled <= kMaxWords) return true;
  error = line_error(line, "text expands to more than " + std::to_string(kMaxWords) + " words");
  return false;
}

// Replaces the symbol at index by its pieces, each of which may name a
// symbol in turn. Runs on an explicit stack: a chain of symbols may be as
// long as the text has lines.
bool expand(StringList& list, uint32_t index, int line, std::string& error) {
  struct Frame {
    uint32_t definition;
    uint32_t next_piece;
  };
  std::vector<Frame> stack = {{index, 0}};
  list.definitions[index].expanding = true;
  auto fail = [&] {
    // Clears the mark on every definition still on the stack, so a later word naming one of them
    // is not taken for a loop.
    for (const Frame& frame : stack) list.definitions[frame.definition].expanding = false;
    return false;
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    StringList::Definition& definition = list.definitions[frame.definition];
    // All pieces done: the mark comes off, so a = "b b" expands b twice without a loop being
    // reported.
    if (frame.next_piece == definition.num_pieces) {
      definition.expanding = false;
      stack.pop_back();
      continue;
    }
    // frame is a reference into the stack, so it is not used after the push_back below, which may
    // move the stack.
    StringList::Span piece = list.pieces[definition.first_piece + frame.next_piece++];
    if (!count_word(list, line, error)) return fail();
    std::optional<uint32_t> inner = find_definition(list, view(list, piece));
    if (!inner) {
      list.words.push_back({piece, line});
      continue;
    }
    // Marked means on the current chain: a = "a", or a = "b" with b = "a", is refused here.
    if (list.definitions[*inner].expanding) {
      std::string name(view(list, list.definitions[*inner].name));
      error = line_error(line, "'" + name + "': symbol refers to itself");
      return fail();
    }
    list.definitions[*inner].expanding = true;
    stack.push_back({*inner, 0});
  }
  return true;
}

// Appends the word that the last size bytes of the arena hold, or the words
// of the symbol it names; the bytes are given back then, since the symbol's
// own pieces stand in for them.
bool append_arena_tail(StringList& list, size_t size, int line, std::string& error) {
  if (!count_word(list, line, error)) return false;
  StringList::Span span{static_cast<uint32_t>(list.arena.size() - size), static_cast<uint32_t>(size)};
  std::optional<uint32_t> index = find_definition(list, view(list, span));
  if (!index) {
    list.words.push_back({span, line});
    return true;
  }
  list.arena.resize(span.offset);
  return expand(list, *index, line, error);
}

}  // namespace

std::string line_error(int line, std::string_view message) {
  return "error: line " + std::to_string(line) + ": " + std::string(message) + "\n";
}

std::string_view StringList_get(const StringList& list, size_t index) {
  // Past the end gives an empty view; StringList_line throws there instead, through at().
  if (index >= list.words.size()) return {};
  return view(list, list.words[index].span);
}

int StringList_line(const StringList& list, size_t index) { return list.words.at(index).line; }

bool StringList_append(StringList& list, std::string_view word, int line, std::string& error) {
  if (word.empty()) return true;
  list.arena.append(word);
  return append_arena_tail(list, word.size(), line, error);
}

bool StringList_append_quoted(StringList& list, std::string_view text, int line,
                              std::string& error) {
  // The token grows at the end of the arena.
  size_t token_start = list.arena.size();
  bool literal = false;
  bool escaped = false;
  // Skips the empty token between two delimiters; token_start is read afresh afterwards, since a
  // symbol's name has then been cut off the arena.
  auto emit = [&] {
    size_t size = list.arena.size() - token_start;
    bool ok = size == 0 || append_arena_tail(list, size, line, error);
    token_start = list.arena.size();
    return ok;
  };
  for (char byte : text) {
    // A backslash is not stored; the byte after it is, so \" and an escaped delimiter stay in the
    // token.
    if (byte == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    if (byte == '"' && !escaped) {
      if (literal) {
        literal = false;
        if (!emit()) return false;
        continue;
      }
      // An opening quote falls through and is stored in the token; the closing one is not stored
      // but ends the token, delimiters between them kept.
      literal = true;
    } else if (!literal && kDelimiters.find(byte) != std::string_view::npos) {
      if (!emit()) return false;
      continue;
    }
    list.arena.push_back(byte);
    escaped = false;
  }
  return emit();
}

bool StringList_has_definition(const StringList& list, std::string_view name) {
  return find_definition(list, name).has_value();
}

bool StringList_add_definition(StringList& list, std::string_view name, std::string_view value) {
  // The index given is the one the definition gets below; a name already defined keeps its first
  // value and nothing changes.
  if (!list.definition_index.try_emplace(std::string(name), static_cast<uint32_t>(list.definitions.size())).second) {
    return false;
  }
  StringList::Definition definition{add_to_arena(list, name), static_cast<uint32_t>(list.pieces.size())};
  for (std::string_view piece = strtok_r(value, kDelimiters); !piece.empty();
       piece = strtok_r(value, kDelimiters)) {
    list.pieces.push_back(add_to_arena(list, piece));
  }
  definition.num_pieces = static_cast<uint32_t>(list.pieces.size() - definition.first_piece);
  list.definitions.push_back(definition);
  return true;
}

std::string_view strtok_r(std::string_view& rest, std::string_view delim) {
  size_t start = rest.find_first_not_of(delim);
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = rest.find_first_of(delim, start);
  std::string_view token = rest.substr(start, end == std::string_view::npos ? end : end - start);
  // Skips one delimiter only; the next call passes over any more. "  a b" gives "a", "b", then an
  // empty view, which ends the loop in StringList_add_definition.
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return token;
}

std::string_view trim(std::string_view s) {
  size_t start = s.find_first_not_of(kWhiteSpace);
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(kWhiteSpace);
  return s.substr(start, end - start + 1);
}

}  // namespace vl
