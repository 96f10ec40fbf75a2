#include "base/platform.h"
#include "platform/platform_win32.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Pause, OnlyOutsideACommandPrompt) {
  EXPECT_FALSE(started_outside_prompt(0ul, 0ul));
  EXPECT_TRUE(started_outside_prompt(0ul, 6ul));  // no console to ask
  EXPECT_TRUE(started_outside_prompt(42ul, 0ul));
}

}  // namespace
}  // namespace vl
