// preview --watch through the real binary: saves by rename and in place, a
// broken save and the good one after it, the picture it keeps up to date, a
// save that pauses, a FIFO in the file's place, and the signals that end it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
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
  EXPECT_NE(watch.err().find("w.conf:3:3: error: 'bogus': unknown keyword\n"), std::string::npos) << watch.err();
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

// A FIFO in the file's place is refused without waiting for a writer, and
// the watch still ends at once; the regular file back is shown again.
TEST_F(Watch, AFifoIsRefusedNotWaitedOn) {
  const std::string path = workspace_.write("w.conf", screen_with("FILE"));
  Background watch(workspace_.dir(), "watch", tool({"preview", "w.conf", "--watch"}));
  ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 1; })) << watch.err();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_TRUE(wait_until([&] { return watch.err().find("w.conf: not a regular file\n") != std::string::npos; }))
      << watch.err();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  save_by_rename(path, screen_with("BACK"));
  ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 3; })) << watch.err();
  EXPECT_EQ(drawings(watch.out()).back(), preview_of(screen_with("BACK")));
  EXPECT_EQ(watch.interrupt(), 0);
}

// A save written in two parts with a pause between them is shown whole,
// never the first part alone.
TEST_F(Watch, APausedSaveIsShownWhole) {
  const std::string path = workspace_.write("w.conf", screen_with("OLD"));
  Background watch(workspace_.dir(), "watch", tool({"preview", "w.conf", "--watch"}));
  ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 1; })) << watch.err();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "screen\n" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out << "  write 0 0 \"NEW\"\n" << std::flush;
  }
  ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 2; })) << watch.err();
  EXPECT_EQ(watch.interrupt(), 0);
  const std::vector<std::string> expected = {preview_of(screen_with("OLD")), preview_of(screen_with("NEW"))};
  EXPECT_EQ(drawings(watch.out()), expected);
}

// Closing the terminal ends the watch as Ctrl-C and a request to stop do:
// tidily, with status 0.
TEST_F(Watch, EndsTidilyOnEveryStopSignal) {
  workspace_.write("w.conf", screen_with("HI"));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    Background watch(workspace_.dir(), "watch" + std::to_string(signal), tool({"preview", "w.conf", "--watch"}));
    ASSERT_TRUE(wait_until([&] { return drawings(watch.out()).size() >= 1; })) << watch.err();
    EXPECT_EQ(watch.interrupt(signal), 0);
  }
}

}  // namespace
}  // namespace vl::test
