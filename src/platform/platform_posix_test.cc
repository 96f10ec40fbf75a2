/*
 * Checks the pure decisions from platform_posix.h with chosen values, so no terminal, session or
 * environment is needed.
 */
#include "platform/platform_posix.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Pause, OnlyWhenLaunchedDirectlyOnATerminal) {
  EXPECT_TRUE(started_outside_prompt(true, 4000, 4000));
  EXPECT_FALSE(started_outside_prompt(true, 3999, 4000));   // a shell leads the session
  EXPECT_FALSE(started_outside_prompt(false, 4000, 4000));  // never waits on a pipe
  EXPECT_FALSE(started_outside_prompt(false, 3999, 4000));
}

TEST(StateDirectory, ARelativeStateHomeIsIgnored) {
  struct Case {
    const char* state_home;
    const char* home;
    std::string directory;
  };
  // A relative or empty state home falls back to HOME; with HOME missing too, the result is empty.
  const Case cases[] = {
      {"/s", "/h", "/s/vistalume"},
      {"state", "/h", "/h/.local/state/vistalume"},
      {"", "/h", "/h/.local/state/vistalume"},
      {nullptr, "/h", "/h/.local/state/vistalume"},
      {"state", nullptr, ""},
  };
  for (const Case& c : cases) {
    // Null is printed as (unset), since streaming a null char pointer is undefined.
    EXPECT_EQ(state_directory(c.state_home, c.home), c.directory) << (c.state_home ? c.state_home : "(unset)");
  }
}

}  // namespace
}  // namespace vl
