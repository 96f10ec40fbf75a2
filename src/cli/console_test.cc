#include "cli/console.h"

#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

// A console that records every page it is given.
struct Record {
  bool attached = true;
  unsigned page = 850;
  bool refuses = false;
  std::vector<unsigned> set;
};

class FakeConsole : public Console {
 public:
  explicit FakeConsole(Record& record) : record_(record) {}
  bool attached() const override { return record_.attached; }
  unsigned output_code_page() const override { return record_.page; }
  bool set_output_code_page(unsigned page) override {
    record_.set.push_back(page);
    if (record_.refuses) return false;
    record_.page = page;
    return true;
  }

 private:
  Record& record_;
};

// The pages set while the switch lives and when it ends, and the page the
// console is left with.
TEST(Utf8Console, SwitchesAConsoleForTheRunOnly) {
  const struct {
    const char* name;
    bool attached;
    unsigned page;
    bool refuses;
    std::vector<unsigned> set;
  } cases[] = {
      {"OEM page", true, 850, false, {kUtf8CodePage, 850}},
      {"US page", true, 437, false, {kUtf8CodePage, 437}},
      {"no console: a pipe or a file", false, 850, false, {}},
      {"UTF-8 already", true, kUtf8CodePage, false, {}},
      {"switch refused: nothing to restore", true, 850, true, {kUtf8CodePage}},
  };
  for (const auto& c : cases) {
    Record record{c.attached, c.page, c.refuses, {}};
    {
      Utf8Console console(std::make_unique<FakeConsole>(record));
      EXPECT_EQ(record.page, c.attached && !c.refuses ? kUtf8CodePage : c.page) << c.name;
    }
    EXPECT_EQ(record.set, c.set) << c.name;
    EXPECT_EQ(record.page, c.page) << c.name;
  }
}

// What the build for each system gets: only Windows has a console to switch.
TEST(Utf8Console, SystemConsole) {
#ifndef _WIN32
  EXPECT_FALSE(system_console()->attached());
#endif
}

}  // namespace
}  // namespace vl
