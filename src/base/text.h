// Bytes read as text: the UTF-8 characters in them, and a hash of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vl {

struct Utf8Character {
  char32_t code;
  size_t size;  // its bytes, 1 to 4
};

// The character that begins text, if text begins with a well-formed UTF-8
// sequence: no overlong form, no surrogate, nothing past U+10FFFF.
std::optional<Utf8Character> utf8_character(std::string_view text);

// FNV-1a: the same on every system and in every run.
uint64_t fnv1a(std::string_view bytes);

}  // namespace vl
