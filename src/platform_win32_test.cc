/*
 * Tests program_name's dropping of directories and of an .exe suffix, and the Windows pause
 * decision.
 */
#include "platform.h"
#include "platform_win32.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ProgramName, DropsWhatWindowsAdds) {
  EXPECT_EQ(program_name("Z:\\work\\build\\vistalume.exe"), "vistalume");
  // The suffix is matched without regard to case, while the name keeps its own.
  EXPECT_EQ(program_name("C:/tools/VISTALUME.EXE"), "VISTALUME");
  EXPECT_EQ(program_name("vistalume"), "vistalume");
  // A name that is only the suffix is kept whole.
  EXPECT_EQ(program_name(".exe"), ".exe");
}

TEST(Pause, OnlyOutsideACommandPrompt) {
  EXPECT_FALSE(started_outside_prompt(0ul, 0ul));
  EXPECT_TRUE(started_outside_prompt(0ul, 6ul));  // no console to ask
  EXPECT_TRUE(started_outside_prompt(42ul, 0ul));
}

}  // namespace
}  // namespace vl
