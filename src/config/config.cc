/*
 * Defines the model's out-of-line members. Mode words are found by lookup in kModeWords, a sample
 * gets 2 to the power of its pin count lists, and commands refer to pooled texts by index and
 * length.
 */
#include "config/config.h"

#include <algorithm>
#include <utility>

namespace vl {

std::string_view mode_word(uint8_t mode) {
  auto word = std::ranges::find(kModeWords, mode, &std::pair<Mode, std::string_view>::first);
  return word == kModeWords.end() ? std::string_view() : word->second;
}

// Each pin doubles the states the sample can see.
Sample::Sample(std::vector<uint8_t> sampled)
    : pins(std::move(sampled)), command_lists(size_t{1} << pins.size()) {}

uint8_t Config::add_string(std::string_view text) {
  strings.emplace_back(text);
  return static_cast<uint8_t>(strings.size() - 1);
}

void Config::set_string(ScreenCommand& command, uint8_t index) const {
  command.string = index;
  command.len = static_cast<uint16_t>(strings[index].size());
}

}  // namespace vl
