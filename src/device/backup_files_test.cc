#include "device/backup_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// 2026-12-13T11:35:00 UTC.
constexpr std::time_t kWhen = 1797161700;

class Keeping : public testing::Test {
 protected:
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) found.insert(entry.path().filename().string());
    return found;
  }

  Result<Backup> back_up_bytes(std::string content, std::time_t when = kWhen) const {
    return back_up(directory.string(), "A1B2", "firmware", ".hex",
                   std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()), when);
  }

  const fs::path directory = make_scratch_dir("keeping") / "state" / "vistalume";
};

TEST_F(Keeping, NamesDeviceTimeAndKind) {
  EXPECT_EQ(backup_name("A1/B 2", kWhen, "font", ".bin"), "A1_B_2-2026-12-13T113500-font.bin");
}

// A second file in the same second never takes the place of one removed
// before it: it is numbered after the last, so that the order of the names
// stays the order of the runs.
TEST_F(Keeping, ANameInUseIsNumberedOnAfterTheLast) {
  ASSERT_TRUE(back_up_bytes("first"));
  fs::create_directories(directory);
  std::ofstream(directory / "A1B2-2026-12-13T113500-firmware-3.hex") << "third";
  Result<Backup> kept = back_up_bytes("fourth");
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(fs::path(kept->path).filename(), "A1B2-2026-12-13T113500-firmware-4.hex");
  EXPECT_EQ(test::read_whole(kept->path), "fourth");
  EXPECT_EQ(test::read_whole(directory / "A1B2-2026-12-13T113500-firmware.hex"), "first");
}

// The first file ever kept and the nine most recent stay, whether the runs
// fall in one second or in many; each one removed is named.
TEST_F(Keeping, TheFirstAndTheNineMostRecentStay) {
  for (const bool same_second : {true, false}) {
    SCOPED_TRACE(same_second ? "in one second" : "a second apart");
    fs::remove_all(directory);
    std::vector<std::string> paths;
    for (int run = 0; run < 13; ++run) {
      Result<Backup> kept = back_up_bytes(std::to_string(run), same_second ? kWhen : kWhen + run);
      ASSERT_TRUE(kept) << kept.error().message;
      EXPECT_TRUE(kept->unremoved.empty());
      // The 11th run removes the 2nd file, the 12th the 3rd, and so on.
      const std::vector<std::string> removed =
          run < 10 ? std::vector<std::string>{} : std::vector<std::string>{paths[static_cast<size_t>(run) - 9]};
      EXPECT_EQ(kept->removed, removed) << run;
      paths.push_back(kept->path);
    }
    std::set<std::string> contents;
    for (const std::string& name : names()) contents.insert(test::read_whole(directory / name));
    EXPECT_EQ(contents, (std::set<std::string>{"0", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  }
}

// Other devices and other kinds are neither counted nor removed.
TEST_F(Keeping, OnlyTheSameDeviceAndKindCount) {
  fs::create_directories(directory);
  const std::vector<std::string> others = {"A1B2-2026-12-13T113500-font.bin", "A1B2X-2026-12-13T113500-firmware.hex",
                                           "A1B2-2026-12-13T113500-firmware.hex~", "notes.txt"};
  for (const std::string& other : others) std::ofstream(directory / other) << "other";
  for (int run = 0; run < 12; ++run) ASSERT_TRUE(back_up_bytes("mine"));
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(directory / other)) << other;
  EXPECT_EQ(names().size(), others.size() + 10);
  EXPECT_TRUE(has_backup(directory.string(), "A1B2", "firmware"));
  EXPECT_FALSE(has_backup(directory.string(), "A1B", "firmware"));
}

// Runs for two devices of the same serial number at the same moment: every
// file is kept, whole, under a name of its own.
TEST_F(Keeping, RunsAtOnceEachKeepTheirOwn) {
  constexpr int kRuns = 4;
  std::vector<std::thread> runs;
  std::vector<char> done(2 * kRuns, 0);  // one byte each: the threads share no word
  for (int device = 0; device < 2; ++device) {
    runs.emplace_back([this, device, &done] {
      for (int run = 0; run < kRuns; ++run) {
        const bool kept = static_cast<bool>(back_up_bytes(std::string(10000, static_cast<char>('a' + device * kRuns + run))));
        done[static_cast<size_t>(device * kRuns + run)] = kept;
      }
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(std::ranges::count(done, 1), 2 * kRuns);
  std::set<std::string> contents;
  for (const std::string& name : names()) contents.insert(test::read_whole(directory / name));
  ASSERT_EQ(contents.size(), static_cast<size_t>(2 * kRuns));
  for (int k = 0; k < 2 * kRuns; ++k) EXPECT_TRUE(contents.contains(std::string(10000, static_cast<char>('a' + k))));
}

}  // namespace
}  // namespace vl
