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

}  // namespace
}  // namespace vl
