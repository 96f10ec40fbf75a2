// What the table of commands says of each command; the table itself is in
// commands.cc, and the help is made from it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "cli/invocation.h"

namespace vl {

inline constexpr size_t kMaxArguments = 2;

struct CommandSpec {
  std::string_view name;
  // The shortest beginning of the name that chooses the command: any word
  // from that many letters up to the whole name that the name begins with.
  // 0 when only the whole name does.
  size_t abbreviation;
  // The words that follow the name, as a refusal names them when they are
  // missing ("an input file"); the unused entries are empty.
  std::array<std::string_view, kMaxArguments> arguments;
  std::string_view usage;  // the help's usage line, after "vistalume "
  std::string_view help;   // the help's description
  DeviceNeed need;
  CommandRun run;
  // The last argument may be followed by more of its kind.
  bool repeats_last = false;
  // The last argument may be left out.
  bool last_is_optional = false;

  size_t argument_count() const;
  bool chosen_by(std::string_view word) const;
};

}  // namespace vl
