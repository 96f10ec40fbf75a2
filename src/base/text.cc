/*
 * Decodes the single UTF-8 character at the start of a text, refusing any ill-formed sequence, and
 * hashes bytes with 64-bit FNV-1a.
 */
#include "base/text.h"

namespace vl {

std::optional<Utf8Character> utf8_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Character{lead, 1};
  // Leads 0x80 to 0xC1 and 0xF5 upwards begin no well-formed sequence and get size 0.
  const size_t size = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (size == 0 || text.size() < size) return std::nullopt;
  // Keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four; each
  // continuation adds six more.
  char32_t code = lead & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by size: a code below the smallest for its length was overlong.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[size] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
  return Utf8Character{code, size};
}

uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3;
  return hash;
}

}  // namespace vl
