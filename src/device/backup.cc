/*
 * Keeps bytes in a new file of a directory, named by device, UTC time and kind, and tells whether
 * such a file is there. keep makes the directory and takes the first unused name, numbering on
 * from -2; is_kept scans the directory for a name that starts with the device word and later holds
 * -kind.
 */
#include "device/backup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/files.h"

namespace vl {

namespace {

// Turns every character but letters, digits, '-' and '.' into '_', so "A1/B 2" becomes "A1_B_2".
std::string file_word(std::string_view who) {
  std::string word(who);
  std::ranges::replace_if(
      word, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.'; }, '_');
  return word;
}

}  // namespace

std::string kept_name(std::string_view who, std::time_t when, std::string_view kind, std::string_view extension) {
  char time[32];
  // Formatted in UTC, with no colons in the time.
  std::strftime(time, sizeof time, "%Y-%m-%dT%H%M%S", std::gmtime(&when));
  return file_word(who) + "-" + time + "-" + std::string(kind) + std::string(extension);
}

Result<std::string> keep(const std::string& directory, std::string_view who, std::string_view kind,
                         std::string_view extension, std::span<const uint8_t> bytes) {
  if (directory.empty()) return Error("no place to keep files: neither XDG_STATE_HOME nor HOME is set");
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return system_error(directory, error.value());
  const std::filesystem::path base = std::filesystem::path(directory) / kept_name(who, std::time(nullptr), kind, "");
  std::filesystem::path path = base;
  path += extension;
  for (int number = 2; std::filesystem::exists(path); ++number) {
    path = base;
    path += "-";
    path += std::to_string(number);
    path += extension;
  }
  if (Failure failure = write_file(path.string(), bytes)) return *failure;
  return path.string();
}

bool is_kept(const std::string& directory, std::string_view who, std::string_view kind) {
  std::error_code error;
  const std::string prefix = file_word(who) + "-";
  std::string tail(1, '-');
  tail += kind;
  // A directory that cannot be read stops the loop at once, giving false.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.find(tail, prefix.size()) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vl
