#include "device/backup_files.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "base/platform.h"
#include "device/backup_system.h"

namespace vl {

namespace {

// The length of time_word()'s text.
constexpr size_t kTimeChars = 17;
// Names tried in one second, far more than runs at once.
constexpr unsigned long kMostNumbers = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where a kept file stands among those of its kind: its time, then its
// number ("-2") where the name was taken.
using Order = std::pair<std::string, unsigned long>;

// The order of a name that backup_name() made for who and kind, with or
// without a number, whatever its extension; none for any other name.
std::optional<Order> kept_order(std::string_view name, std::string_view who, std::string_view kind) {
  const std::string prefix = file_word(who) + "-";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  if (name.size() < kTimeChars) return std::nullopt;
  const std::string_view time = name.substr(0, kTimeChars);
  if (!std::ranges::all_of(time, [](char c) { return is_digit(c) || c == '-' || c == 'T'; })) return std::nullopt;
  name.remove_prefix(kTimeChars);
  const std::string tail = "-" + std::string(kind);
  if (!name.starts_with(tail)) return std::nullopt;
  name.remove_prefix(tail.size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || !std::ranges::all_of(name.substr(dot + 1), is_letter)) return std::nullopt;
  const std::string_view number = name.substr(0, dot);
  if (number.empty()) return Order{std::string(time), 1};
  if (number.size() < 2 || number.size() > 6 || number[0] != '-' || !std::ranges::all_of(number.substr(1), is_digit))
    return std::nullopt;
  return Order{std::string(time), std::stoul(std::string(number.substr(1)))};
}

struct KeptFile {
  Order order;
  std::string name;

  auto operator<=>(const KeptFile&) const = default;
};

// The kept files of that kind for that device, oldest first.
std::vector<KeptFile> kept_files(const std::string& directory, std::string_view who, std::string_view kind) {
  std::vector<KeptFile> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    std::optional<Order> order = kept_order(name, who, kind);
    if (order) found.push_back({std::move(*order), std::move(name)});
  }
  std::ranges::sort(found);
  return found;
}

// The number after the last one kept in that second, so that a newer file
// never takes the place of a removed older one; 1 for none.
unsigned long next_number(const std::vector<KeptFile>& files, const std::string& time) {
  unsigned long last = 0;
  for (const KeptFile& file : files) {
    if (file.order.first == time) last = std::max(last, file.order.second);
  }
  return last + 1;
}

std::string path_in(const std::string& directory, const std::string& name) {
  return (std::filesystem::path(directory) / name).string();
}

// Removes all but the first and the kRecentBackups most recent.
void remove_old(const std::string& directory, std::string_view who, std::string_view kind, Backup& kept) {
  const std::vector<KeptFile> files = kept_files(directory, who, kind);
  for (size_t k = 1; k + kRecentBackups < files.size(); ++k) {
    if (Failure failure = remove_kept_file(directory, files[k].name)) {
      kept.unremoved.push_back(*failure);
    } else {
      kept.removed.push_back(path_in(directory, files[k].name));
    }
  }
}

}  // namespace

Result<Backup> back_up(const std::string& directory, std::string_view who, std::string_view kind,
                       std::string_view extension, std::span<const uint8_t> bytes, std::time_t when) {
  if (directory.empty()) return Error("no place to keep files: neither XDG_STATE_HOME nor HOME is set");
  if (Failure failure = make_kept_directory(directory)) return *failure;
  const std::string base = backup_name(who, when, kind, "");
  const unsigned long first = next_number(kept_files(directory, who, kind), time_word(when));
  std::string name;
  // Runs for two devices of the same serial number in the same second meet
  // here: each takes a number of its own.
  for (unsigned long number = first;; ++number) {
    if (number > first + kMostNumbers) return Error(path_in(directory, name) + ": every numbered name is taken");
    name = base + (number == 1 ? "" : "-" + std::to_string(number)) + std::string(extension);
    Result<bool> created = create_kept_file(directory, name, bytes);
    if (!created) return created.error();
    if (*created) break;
  }
  Backup kept{path_in(directory, name), {}, {}};
  remove_old(directory, who, kind, kept);
  return kept;
}

bool has_backup(const std::string& directory, std::string_view who, std::string_view kind) {
  return !kept_files(directory, who, kind).empty();
}

bool StateBackups::has_backup(std::string_view who, std::string_view kind) {
  return vl::has_backup(state_directory(), who, kind);
}

Result<Backup> StateBackups::back_up(std::string_view who, std::string_view kind, std::string_view extension,
                                     std::span<const uint8_t> bytes) {
  return vl::back_up(state_directory(), who, kind, extension, bytes, std::time(nullptr));
}

}  // namespace vl
