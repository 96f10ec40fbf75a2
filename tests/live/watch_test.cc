// preview --watch through the real binary: saves by rename and in place, a
// broken save and the good one after it, the picture it keeps up to date,
// and Ctrl-C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "workspace.h"

namespace vl::test {
namespace {

std::string screen_with(const std::string& text) { return "screen\n  write 0 0 \"" + text + "\"\n"; }

// The drawings of a watch off a terminal: each ends with a form feed.
std::vector<std::string> drawings(const std::string& out) {
  std::vector<std::string> found;
  for (size_t at = 0, end; (end = out.find("\f\n", at)) != std::string::npos; at = end + 2) {
    found.push_back(out.substr(at, end - at));
  }
  return found;
}

class Watch : public testing::Test {
 protected:
  // What a single run shows of this text.
  std::string preview_of(const std::string& text) {
    workspace_.write("single.conf", text);
    return workspace_.run({"preview", "single.conf"}).out;
  }

  std::vector<std::string> tool(std::vector<std::string> args) {
    args.insert(args.begin(), VL_TOOL);
    return args;
  }

  Workspace workspace_;
};

TEST_F(Watch, DrawsEverySaveAndTheErrorsOfABrokenOne) {
  const std::string path = workspace_.write("w.conf", screen_with("HELLO"));
  Background watch(workspace_.dir(), "watch", tool({"preview", "w.conf", "--watch"}));
  auto drawn = [&](size_t count) { return wait_until([&] { return drawings(watch.out()).size() >= count; }); };
  ASSERT_TRUE(drawn(1)) << watch.err();
  save_by_rename(path, screen_with("RENAMED"));
  ASSERT_TRUE(drawn(2)) << watch.err();
  save_in_place(path, screen_with("IN PLACE"));
  ASSERT_TRUE(drawn(3)) << watch.err();
  save_by_rename(path, "screen\n  write 0 0 \"X\"\n  bogus\n");
  ASSERT_TRUE(drawn(4)) << watch.err();
  save_by_rename(path, screen_with("BACK"));
  ASSERT_TRUE(drawn(5)) << watch.err();
  EXPECT_EQ(watch.interrupt(), 0);

  const std::vector<std::string> expected = {preview_of(screen_with("HELLO")), preview_of(screen_with("RENAMED")),
                                             preview_of(screen_with("IN PLACE")), "",
                                             preview_of(screen_with("BACK"))};
  EXPECT_EQ(drawings(watch.out()), expected);
  EXPECT_NE(watch.err().find("error: line 3: "), std::string::npos) << watch.err();
}

// The picture follows each good save, replaced whole; a broken save leaves
// the last good picture.
TEST_F(Watch, KeepsThePictureUpToDate) {
  const std::string path = workspace_.write("w.conf", screen_with("ONE"));
  Background watch(workspace_.dir(), "watch", tool({"preview", "w.conf", "--watch", "--png", "w.png"}));
  auto picture_of = [&](const std::string& text) {
    workspace_.write("single.conf", text);
    EXPECT_EQ(workspace_.run({"preview", "single.conf", "--png", "single.png"}).status, 0);
    return workspace_.read("single.png");
  };
  const std::string one = picture_of(screen_with("ONE")), two = picture_of(screen_with("TWO"));
  ASSERT_TRUE(wait_until([&] { return workspace_.read("w.png") == one; })) << watch.err();
  save_in_place(path, screen_with("TWO"));
  ASSERT_TRUE(wait_until([&] { return workspace_.read("w.png") == two; })) << watch.err();
  save_by_rename(path, "screen\n  bogus\n");
  ASSERT_TRUE(wait_until([&] { return watch.err().find("error:") != std::string::npos; }));
  EXPECT_EQ(workspace_.read("w.png"), two);
  EXPECT_EQ(watch.interrupt(), 0);
  EXPECT_FALSE(workspace_.exists("w.png~"));
}

// A file that is not there yet shows why, and then its screens.
TEST_F(Watch, AFileThatAppearsLater) {
  Background watch(workspace_.dir(), "watch", tool({"preview", "later.conf", "--watch"}));
  ASSERT_TRUE(wait_until([&] { return watch.err().find("later.conf: No such file or directory") != std::string::npos; }));
  save_by_rename(workspace_.path("later.conf"), screen_with("NOW"));
  ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 2; }));
  EXPECT_EQ(watch.interrupt(), 0);
  EXPECT_EQ(drawings(watch.out()).back(), preview_of(screen_with("NOW")));
}

}  // namespace
}  // namespace vl::test
