/*
 * Builds the in-memory configuration: the pin table, samples with one command list per pin state,
 * the string pool, and each screen's derived rows and controls. Config_each_command is the single
 * walk over all commands, and row allocation uses it. The derived sets are cleared and rebuilt on
 * every call, so they can be rerun after edits. The fallback screen is assembled from pooled texts
 * and then allocates rows for every screen.
 */
#include "config.h"

#include <utility>

namespace vl {

// Pin numbers do not follow port order: entries 8 to 15 run down port C from bit 7 to bit 0.
const std::array<Pin, kNumPins> kPins = {{
    {A, 0}, {A, 1}, {A, 2}, {A, 3}, {A, 4}, {A, 5}, {A, 6}, {A, 7},
    {C, 7}, {C, 6}, {C, 5}, {C, 4}, {C, 3}, {C, 2}, {C, 1}, {C, 0},
    {D, 6}, {D, 7},
    {B, 1}, {B, 3}, {B, 6}, {B, 7},
    {D, 4}, {D, 5},
}};

Sample Sample_new(std::vector<uint8_t> pins) {
  Sample sample;
  // Each pin doubles the states the sample can see.
  sample.command_lists.resize(size_t{1} << pins.size());
  sample.pins = std::move(pins);
  return sample;
}

uint8_t Config_add_string(Config& config, std::string_view text) {
  config.strings.emplace_back(text);
  // The index is cast to eight bits, which is why the pool must stay below kMaxEntries texts.
  return static_cast<uint8_t>(config.strings.size() - 1);
}

std::optional<uint8_t> Config_has_string(const Config& config, std::string_view text) {
  for (size_t i = 0; i < config.strings.size(); ++i) {
    // When the pool holds duplicates, the lowest index wins.
    if (config.strings[i] == text) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

void Command_set_string(Command& command, const Config& config, uint8_t index) {
  command.string = index;
  // len is a copy of the length, so it goes stale if the pooled text changes later.
  command.len = static_cast<uint16_t>(config.strings[index].size());
}

void Config_each_command(Config& config, const CommandVisitor& visit) {
  for (Screen& screen : config.screens) {
    for (Command& command : screen.commands.commands) visit(screen, command);
    for (Sample& sample : screen.samples) {
      for (CommandList& list : sample.command_lists) {
        for (Command& command : list.commands) visit(screen, command);
      }
    }
  }
}

void Config_allocate_rows(Config& config) {
  // Cleared first, so rows of commands that have since been removed do not stay marked.
  for (Screen& screen : config.screens) screen.rows.reset();
  Config_each_command(config, [](Screen& screen, Command& command) {
    // bitset::set throws std::out_of_range for a row of kNumRows or more.
    screen.rows.set(command.row);
  });
}

std::optional<size_t> Config_assign_controls_to_screens(Config& config) {
  // Rebuilt from scratch, so that running it twice does not list a control twice.
  for (Screen& screen : config.screens) screen.controls.clear();
  for (size_t c = 0; c < config.controls.size(); ++c) {
    for (uint8_t index : config.controls[c].screens) {
      // A control that names one screen twice is listed there twice.
      config.screens[index].controls.push_back(static_cast<uint8_t>(c));
    }
  }
  for (size_t s = 0; s < config.screens.size(); ++s) {
    if (config.screens[s].controls.size() > kMaxEntries) return s;
  }
  return std::nullopt;
}

void Config_install_fallback(Config& config) {
  struct Line {
    std::string_view text;
    uint8_t row;
  };
  static constexpr std::array<Line, 4> kLines = {{
      {"***** VISTALUME VERSION 1.1 READY *****", 0},
      {"NO USER CONFIGURATION FOUND", 1},
      {"(C)2016 VISTALUME DEV", 28},
      {"HTTPS://VISTALUME.EXAMPLE.ORG/", 29},
  }};
  Screen screen;
  screen.mode = kAlways;
  for (const Line& line : kLines) {
    Command command;
    command.action = kWrite;
    command.row = line.row;
    // Centred: the 27 letters of the second line give (52 - 27) / 2 = 12.
    command.col = static_cast<uint8_t>((kRowBytes - line.text.size()) / 2);
    Command_set_string(command, config, Config_add_string(config, line.text));
    screen.commands.commands.push_back(command);
  }
  config.screens.push_back(std::move(screen));
  Config_allocate_rows(config);
}

}  // namespace vl
