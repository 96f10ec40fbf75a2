// The configuration language: text to a Config.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"

namespace vl {

// The configuration of a text, or the first fault of the text. Numbers
// that the cut to 8 bits changes come back as warnings.
Result<Config> parse_config(std::string_view text, std::vector<Warning>& warnings);
Result<Config> parse_config(std::string_view text);

// The word tests of the language. An empty word stands for "no word left"
// and passes none of them.

enum class Keyword : uint8_t { kTimeout, kSample, kWhen, kWrite, kClear, kScreen, kControl };

// A number in base 0 (0x hex, leading-0 octal, decimal) or base 2: the
// longest such prefix after optional white space and sign, with at least
// one digit; the rest of the word is ignored. The value saturates at the
// signed 32-bit range; the language then cuts it to its low 8 bits. There
// is no binary prefix: a word beginning with 0b is 0 in both bases.
std::optional<int32_t> parse_whole_number(std::string_view word, int base);
// Keywords and modes match by the beginning of the word; case matters.
std::optional<Keyword> parse_keyword(std::string_view word);
std::optional<Mode> parse_mode(std::string_view word);
// The text of a quoted-text word: everything after its leading double quote.
std::optional<std::string_view> parse_text(std::string_view word);
// Whether text holds nothing but spaces (0x20), or nothing at all.
bool is_blank(std::string_view text);

}  // namespace vl
