// What the device held, kept in files of the state directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "device/keep.h"

namespace vl {

// Writes bytes to a new file in directory (made where it is missing, and
// refused where it is a symbolic link) under kept_name() for `when`. An
// existing file is never replaced: a name in use, or one kept before in
// that second, is numbered on ("-2", "-3") after the last. Then removes
// what is more than the first and the kRecentKept most recent of that kind
// for that device.
Result<Kept> keep(const std::string& directory, std::string_view who, std::string_view kind,
                  std::string_view extension, std::span<const uint8_t> bytes, std::time_t when);

// Whether directory holds a kept file of that kind for that device.
bool is_kept(const std::string& directory, std::string_view who, std::string_view kind);

// Files in the state directory, named for the time they are kept.
class StateKeeper final : public Keeper {
 public:
  bool is_kept(std::string_view who, std::string_view kind) override;
  Result<Kept> keep(std::string_view who, std::string_view kind, std::string_view extension,
                    std::span<const uint8_t> bytes) override;
};

}  // namespace vl
