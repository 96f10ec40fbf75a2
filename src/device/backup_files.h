// What the device held, kept in files of the state directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "device/backups.h"

namespace vl {

// Writes bytes to a new file in directory (made where it is missing, and
// refused where it is a symbolic link) under backup_name() for `when`. An
// existing file is never replaced: a name in use, or one kept before in
// that second, is numbered on ("-2", "-3") after the last. Then removes
// what is more than the first and the kRecentBackups most recent of that kind
// for that device.
Result<Backup> back_up(const std::string& directory, std::string_view who, std::string_view kind,
                       std::string_view extension, std::span<const uint8_t> bytes, std::time_t when);

// Whether directory holds a kept file of that kind for that device.
bool has_backup(const std::string& directory, std::string_view who, std::string_view kind);

// Files in the state directory, named for the time they are kept.
class StateBackups final : public Backups {
 public:
  bool has_backup(std::string_view who, std::string_view kind) override;
  Result<Backup> back_up(std::string_view who, std::string_view kind, std::string_view extension,
                         std::span<const uint8_t> bytes) override;
};

}  // namespace vl
