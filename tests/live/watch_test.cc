// preview --watch through the real binary: saves by rename and in place, a
// broken save and the good one after it, the picture it keeps up to date, a
// save that pauses, a FIFO in the file's place, and the signals that end it;
// in a terminal, what fits of the screens, the keys and the status line; a
// watched page named and its script removed at the end.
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

// The rows of the last drawing in a terminal: each begins at the top left.
std::vector<std::string> last_drawing(const std::string& shown) {
  const size_t top = shown.rfind("\x1b[H");
  if (top == std::string::npos) return {};
  std::string text = shown.substr(top + 3);
  for (const std::string_view code : {"\x1b[K", "\x1b[J", "\x1b[?1049l"}) {
    for (size_t at; (at = text.find(code)) != std::string::npos;) text.erase(at, code.size());
  }
  std::vector<std::string> rows;
  for (size_t at = 0, end; at <= text.size(); at = end + 2) {
    end = std::min(text.find("\r\n", at), text.size());
    rows.push_back(text.substr(at, end - at));
  }
  return rows;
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

// 80 x 24 holds less than a screen: its top shows, row 0 of the frame
// among it, above the status line; the keys move and quit, and the
// terminal is given back as it was, whichever way the watch ends.
TEST_F(Watch, InATerminalFitsTheScreensAndTakesKeys) {
  workspace_.write("w.conf", screen_with("TOP") + screen_with("SECOND"));
  auto drawn = [](InTerminal& terminal, const std::string& first_row) {
    return wait_until([&] {
      const std::vector<std::string> rows = last_drawing(terminal.shown());
      return rows.size() == 24 && rows[0].starts_with(first_row);
    });
  };
  for (const char* ending : {"q", "\x03", "SIGTERM"}) {
    SCOPED_TRACE(ending);
    InTerminal terminal(workspace_.dir(), tool({"preview", "w.conf", "--watch"}), 80, 24);
    ASSERT_TRUE(drawn(terminal, "screen 0 ")) << terminal.shown();
    std::vector<std::string> rows = last_drawing(terminal.shown());
    EXPECT_EQ(rows[4], " 0 |TOP" + std::string(49, ' ') + "|");
    EXPECT_EQ(rows[22], "    ... 13 more lines below: a taller terminal shows them");
    EXPECT_TRUE(rows[23].starts_with("watching w.conf \u00B7 saved ")) << rows[23];
    EXPECT_TRUE(rows[23].ends_with(" \u00B7 1 of 2 screens \u00B7 n/p moves \u00B7 q quits")) << rows[23];
    terminal.type("n");
    ASSERT_TRUE(drawn(terminal, "screen 1 ")) << terminal.shown();
    EXPECT_EQ(last_drawing(terminal.shown())[4], " 0 |SECOND" + std::string(46, ' ') + "|");
    terminal.type("\x1b[D");
    ASSERT_TRUE(drawn(terminal, "screen 0 ")) << terminal.shown();
    if (std::string(ending) == "SIGTERM") {
      terminal.signal(SIGTERM);
    } else {
      terminal.type(ending);
    }
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_TRUE(terminal.shown().ends_with("\x1b[?1049l")) << terminal.shown();
    EXPECT_TRUE(terminal.cooked());
  }
}

// A watched page is named for the browser; the script it follows goes when
// the watch ends, and the page stays.
TEST_F(Watch, NamesThePageAndRemovesItsScriptAtTheEnd) {
  workspace_.write("w.conf", screen_with("PAGE"));
  Background watch(workspace_.dir(), "watch", tool({"preview", "w.conf", "--watch", "--html", "w.html"}));
  const std::string named = workspace_.path("w.html") + ": open it in a browser; it follows every save\n";
  ASSERT_TRUE(wait_until([&] { return workspace_.exists("w.html.js") && workspace_.exists("w.html"); }))
      << watch.err();
  EXPECT_EQ(watch.interrupt(), 0);
  EXPECT_EQ(watch.err(), named);
  EXPECT_FALSE(workspace_.exists("w.html.js"));
  EXPECT_TRUE(workspace_.exists("w.html"));
}

}  // namespace
}  // namespace vl::test
