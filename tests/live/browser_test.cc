// The preview page in headless Chromium: its screens equal the PNG pixel
// for pixel, a toggle redraws as --when composes, the page lists warnings
// and memory, and a watched page follows the script written beside it. The
// web page: what is typed into it is drawn as the PNG draws it, its errors
// are listed by line, its image is convert's, and it asks no network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devtools.h"
#include "process.h"
#include "workspace.h"

namespace vl::test {
namespace {

// Text as a URL's fragment carries it to the page's script.
std::string percent_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// The bytes of a file as the web page's test hook lists them.
std::string hex_of(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
  return out;
}

// A text's bytes as the page's data holds them.
std::string codes(const std::string& text) {
  std::string list;
  for (char c : text) list += (list.empty() ? "[" : ",") + std::to_string(c);
  return list + "]";
}

// The version of the data in a page's script.
std::string version(const std::string& script) {
  const size_t at = script.find("\"version\":") + 10;
  return script.substr(at, script.find(',', at) - at);
}

// A path as a file URL, with the bytes that would end or change it encoded.
std::string file_url(const std::string& path) {
  std::string url = "file://";
  for (char byte : path) {
    if (byte == '#' || byte == '?' || byte == '%' || byte == ' ') {
      char encoded[4];
      std::snprintf(encoded, sizeof encoded, "%%%02X", static_cast<unsigned char>(byte));
      url += encoded;
    } else {
      url += byte;
    }
  }
  return url;
}

class Browser : public testing::Test {
 protected:
  void SetUp() override {
    workspace_.copy_from(VL_EXAMPLES_DIR);
    workspace_.write("example.conf", read_whole(VL_CLI_DATA "/example.conf"));
    workspace_.write("charset.bin", read_whole(VL_CLI_DATA "/charset.bin"));
  }

  RunResult tool(std::vector<std::string> args) { return workspace_.run(args); }

  // One browser for every look a test takes.
  DevTools& browser() {
    if (!browser_) {
      browser_.emplace(workspace_.dir(),
                       std::vector<std::string>{"env", "HOME=" + workspace_.path("home"), VL_CHROMIUM, "--headless",
                                                "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                                "--force-color-profile=srgb",
                                                // Any request the page made would fail, and show.
                                                "--host-resolver-rules=MAP * ~NOTFOUND"});
    }
    return *browser_;
  }

  std::string url(const std::string& page, const std::string& fragment) {
    return file_url(workspace_.path(page)) + (fragment.empty() ? "" : "#" + fragment);
  }

  // What the page says once its screens in view are drawn, and, where the
  // fragment types into the web page, once it has typed.
  static std::string done(const std::string& fragment) {
    const std::string shown = "document.body?.dataset.shown === document.body?.dataset.version";
    return fragment.find("type=") == std::string::npos ? shown : shown + " && document.body.dataset.typed === 'yes'";
  }

  // The page's window, exactly as large as the picture.
  Pixels screenshot(const std::string& page, const std::string& fragment, const Pixels& size) {
    return browser().screenshot(url(page, fragment), size.width, size.height, done(fragment)).value_or(Pixels{});
  }

  std::string dom(const std::string& page, const std::string& fragment) {
    return browser().dom(url(page, fragment), done(fragment)).value_or("");
  }

  // A watched page shows a save at its next look for the script beside it:
  // the look is taken again until it shows what the test expects, or a
  // generous minute has passed, and the test asserts on the last one.
  static constexpr std::chrono::seconds kPatience{60};

  std::string dom_showing(const std::string& page, const std::string& fragment,
                          const std::vector<std::string>& parts) {
    std::string shown;
    wait_until(
        [&] {
          shown = dom(page, fragment);
          return std::all_of(parts.begin(), parts.end(),
                             [&](const std::string& part) { return shown.find(part) != std::string::npos; });
        },
        kPatience);
    return shown;
  }

  Pixels screenshot_showing(const std::string& page, const std::string& fragment, const Pixels& want) {
    Pixels shown;
    wait_until([&] { return (shown = screenshot(page, fragment, want)) == want; }, kPatience);
    return shown;
  }

  Workspace workspace_;
  std::optional<DevTools> browser_;
};

// The web page needs the core built for WebAssembly, and a browser.
class WebPage : public Browser {
 protected:
  void SetUp() override {
    if (!VL_WEB) GTEST_SKIP() << "vistalume is built without the web page (no clang-19 for WebAssembly)";
    if (!std::filesystem::exists(VL_CHROMIUM)) GTEST_SKIP() << "no Chromium (scripts/install-deps --browser)";
    Browser::SetUp();
  }

  // The page's fragment that types text into #source once the core is ready.
  static std::string typing(const std::string& text) { return "type=" + percent_encoded(text); }
};

// The picture's leftmost columns, as a window that narrow shows them.
Pixels cut(const Pixels& picture, uint32_t width) {
  if (width == 0 || width >= picture.width) return picture;
  Pixels left{width, picture.height, {}};
  for (uint32_t y = 0; y < picture.height; ++y) {
    const auto row = picture.rgb.begin() + y * picture.width * 3;
    left.rgb.insert(left.rgb.end(), row, row + width * 3);
  }
  return left;
}

// The screens as the page draws them, in its screenshot mode ("shot" in the
// fragment: nothing but the screens, stacked as in the picture), against
// the PNG of the same states at the same scale. A window too narrow for the
// page's scale shows the screens at the largest whole scale that fits, and
// never below one pixel per font pixel: then the picture at scale 1, cut at
// the window's edge.
TEST_F(Browser, ScreensEqualThePicturePixelForPixel) {
  const struct {
    const char* name;
    std::vector<std::string> page;  // the arguments that make the page
    std::string fragment;
    std::vector<std::string> picture;  // those of the PNG that shows the same
    uint32_t window_width = 0;  // the picture's when 0
  } cases[] = {
      {"every screen as it starts", {"example.conf"}, "", {"example.conf"}},
      {"states from the fragment", {"example.conf"}, "s1.0=11", {"example.conf", "--when", "0=11"}},
      {"states from --when", {"example.conf", "--when", "0=01"}, "", {"example.conf", "--when", "0=01"}},
      {"a toggle clicked", {"example.conf"}, "click=1.0.1", {"example.conf", "--when", "0=01"}},
      {"two toggles, the fragment's state first",
       {"example.conf"}, "s1.0=10&click=1.0.1", {"example.conf", "--when", "0=11"}},
      {"a font, a scale, one screen",
       {"example.conf", "--screen", "1", "--scale", "3", "--font", "charset.bin"}, "s1.0=11",
       {"example.conf", "--screen", "1", "--scale", "3", "--font", "charset.bin", "--when", "0=11"}},
      {"a larger example at scale 1", {"arcade.conf", "--scale", "1"}, "", {"arcade.conf", "--scale", "1"}},
      {"a window of 400 pixels", {"arcade.conf"}, "", {"arcade.conf", "--scale", "1"}, 400},
      {"scale 3 in a window that has room for 2", {"example.conf", "--scale", "3"}, "", {"example.conf"}},
      {"a caption of two lines", {"pins.conf"}, "s0.4=1", {"pins.conf", "--when", "4=1"}},
  };
  workspace_.write("pins.conf", "screen\n  sample 0\n  sample 1\n  sample 2\n  sample 3\n  sample 4\n"
                                "    when 1 write 0 0 \"X\"\n");
  for (const auto& c : cases) {
    std::vector<std::string> page = {"preview"}, picture = {"preview"};
    page.insert(page.end(), c.page.begin(), c.page.end());
    picture.insert(picture.end(), c.picture.begin(), c.picture.end());
    page.insert(page.end(), {"--html", "page.html"});
    picture.insert(picture.end(), {"--png", "want.png"});
    ASSERT_EQ(tool(page).status, 0) << c.name;
    ASSERT_EQ(tool(picture).status, 0) << c.name;
    const Pixels want = cut(decode_png(workspace_.path("want.png")), c.window_width);
    ASSERT_GT(want.width, 0u) << c.name;
    const Pixels shown = screenshot_showing("page.html", "shot&" + c.fragment, want);
    EXPECT_EQ(shown.width, want.width) << c.name;
    EXPECT_EQ(shown.height, want.height) << c.name;
    // A page that draws wrong costs a minute a case: the first one ends the test.
    ASSERT_TRUE(shown == want) << c.name;
  }
}

// A click keeps the new state in the fragment; the page lists the warnings
// with their lines and the memory report.
TEST_F(Browser, StatesWarningsAndMemory) {
  workspace_.write("wide.conf", "screen\n  write 0 60 \"A\"\n  sample 3\n    when 1 write 1 0 \"B\"\n");
  ASSERT_EQ(tool({"preview", "wide.conf", "--html", "page.html"}).status, 0);
  const std::vector<std::string> expected = {
      "s0.0=1", "data-caption=\"screen 0 (manual): pin 3 = 1\"",
      "warning: line 2: write starts at column 60; a row ends at column 51", "of 16384 bytes used",
      "of 4096 bytes used"};
  const std::string page = dom_showing("page.html", "click=0.0.0", expected);
  for (const std::string& part : expected) EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

// An image gives the page of the text that convert prints for it.
TEST_F(Browser, AnImageGivesThePageOfItsText) {
  for (const char* example : {"arcade.conf", "example.conf", "studio.conf"}) {
    ASSERT_EQ(tool({"convert", example, "x.bin"}).status, 0);
    ASSERT_EQ(tool({"convert", "x.bin", "x.conf"}).status, 0);
    ASSERT_EQ(tool({"preview", "x.bin", "--html", "from-image.html"}).status, 0);
    ASSERT_EQ(tool({"preview", "x.conf", "--html", "from-text.html"}).status, 0);
    std::string from_image = workspace_.read("from-image.html"), from_text = workspace_.read("from-text.html");
    for (size_t at; (at = from_image.find("x.bin")) != std::string::npos;) from_image.replace(at, 5, "x.conf");
    EXPECT_EQ(from_image, from_text) << example;
  }
}

// A watched page takes its data from the script beside it, which every save
// rewrites: a page written before the save shows the new screens, with the
// states of its fragment, and the errors of a broken save. A page's name
// may hold what a URL gives a meaning to.
TEST_F(Browser, AWatchedPageFollowsTheScriptBesideIt) {
  for (const std::string page : {"page.html", "a #1?b%41.html"}) {
    SCOPED_TRACE(page);
    const std::string script = page + ".js";
    const std::string path = workspace_.write("w.conf", "screen\n  sample 0\n    when 1 write 0 0 \"FIRST\"\n");
    Background watch(workspace_.dir(), "watch", {VL_TOOL, "preview", "w.conf", "--watch", "--html", page});
    // The tool writes the script, then the page: once the page shows a save,
    // the tool is done with it, and the old page put back stays.
    auto written = [&](const std::string& part) {
      return wait_until([&] {
        return workspace_.read(script).find(part) != std::string::npos &&
               workspace_.read(page).find(part) != std::string::npos;
      });
    };
    ASSERT_TRUE(written(codes("FIRST")));
    const std::string first_page = workspace_.read(page);
    save_by_rename(path, "screen\n  sample 0\n    when 1 write 0 0 \"SECOND\"\n");
    ASSERT_TRUE(written(codes("SECOND")));
    workspace_.write(page, first_page);

    const std::vector<std::string> followed = {"data-version=\"" + version(workspace_.read(script)) + "\"",
                                               "data-caption=\"screen 0 (manual): pin 0 = 1\""};
    std::string shown = dom_showing(page, "s0.0=1", followed);
    for (const std::string& part : followed) EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;

    save_by_rename(path, "screen\n  bogus\n");
    ASSERT_TRUE(written("error: line 2"));
    workspace_.write(page, first_page);
    const std::string error = "<li class=\"error\" data-line=\"2\" data-column=\"3\">error: line 2: 'bogus'";
    shown = dom_showing(page, "", {error});
    EXPECT_NE(shown.find(error), std::string::npos) << shown;
    EXPECT_EQ(watch.interrupt(), 0);
  }
}

// What is typed into the editor is drawn, after the pause, exactly as the
// picture of the same text; a page made with a file draws it untyped.
TEST_F(WebPage, ScreensEqualThePictureOfTheTextTyped) {
  ASSERT_EQ(tool({"web", "web.html"}).status, 0);
  ASSERT_EQ(tool({"convert", "arcade.conf", "arcade.bin"}).status, 0);
  ASSERT_EQ(tool({"web", "opened.html", "arcade.bin"}).status, 0);
  const struct {
    const char* name;
    std::string page;
    std::string fragment;
    std::string file;  // whose picture the page shows
  } cases[] = {
      {"the example typed", "web.html", typing(workspace_.read("example.conf")), "example.conf"},
      {"a larger example typed", "web.html", typing(workspace_.read("studio.conf")), "studio.conf"},
      {"an image's text, as the page opens with it", "opened.html", "", "arcade.conf"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tool({"preview", c.file, "--png", "want.png"}).status, 0) << c.name;
    const Pixels want = decode_png(workspace_.path("want.png"));
    const Pixels shown = screenshot_showing(c.page, "shot&" + c.fragment, want);
    EXPECT_EQ(shown.width, want.width) << c.name;
    EXPECT_EQ(shown.height, want.height) << c.name;
    ASSERT_TRUE(shown == want) << c.name;
  }
}

// Every error is listed with its line and column, as convert words it but
// for the file (the page shows one), and marked in the editor: the line's
// number and the word the column names (a column counts bytes, here past a
// two-byte letter), each with its messages on hover. Nothing the page loads
// comes from outside it.
TEST_F(WebPage, EveryErrorIsListedAndMarkedAndNothingIsFetched) {
  ASSERT_EQ(tool({"web", "web.html"}).status, 0);
  const std::string text = "screen always\n  write 0 0 \"HI\"\n  write x\n  bogus 1 \"\xC3\x89\" clear 40\n";
  workspace_.write("broken.conf", text);
  const RunResult convert = tool({"convert", "broken.conf", "broken.bin"});
  ASSERT_EQ(convert.status, 1);
  // Convert's errors in their order, and the word the editor marks for each.
  const struct {
    std::string line, column, marked;
  } errors[] = {{"3", "9", "x"}, {"4", "3", "bogus"}, {"4", "22", "<span class=\"number\">40</span>"}};
  const auto attribute = [](std::string value) {
    for (size_t at; (at = value.find('"')) != std::string::npos;) value.replace(at, 1, "&quot;");
    return value;
  };
  std::vector<std::string> expected = {"data-resources=\"0\"", "data-typed=\"yes\""};
  std::map<std::string, std::string> gutter;  // the titles of a line's number
  std::istringstream said(convert.err);
  for (const auto& error : errors) {
    std::string line;
    ASSERT_TRUE(std::getline(said, line));
    const std::string place = "broken.conf:" + error.line + ":" + error.column + ": error: ";
    ASSERT_TRUE(line.starts_with(place)) << line;
    const std::string message = "error: line " + error.line + ": " + line.substr(place.size());
    expected.push_back("<li class=\"error\" data-line=\"" + error.line + "\" data-column=\"" + error.column + "\">" +
                       message + "</li>");
    expected.push_back("<span class=\"error at\" title=\"" + attribute(message) + "\">" + error.marked + "</span>");
    gutter[error.line] += (gutter[error.line].empty() ? "" : "\n") + attribute(message);
  }
  for (const auto& [line, titles] : gutter) {
    expected.push_back("<span class=\"error\" title=\"" + titles + "\">" + line + "</span>");
  }
  const std::string page = dom_showing("web.html", typing(text), expected);
  for (const std::string& part : expected) EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

// The image the page saves is the one convert writes.
TEST_F(WebPage, TheImageSavedIsConverts) {
  ASSERT_EQ(tool({"web", "web.html"}).status, 0);
  ASSERT_EQ(tool({"convert", "studio.conf", "studio.bin"}).status, 0);
  const std::string saved = "data-download=\"" + hex_of(workspace_.read("studio.bin")) + "\"";
  const std::string page = dom_showing("web.html", typing(workspace_.read("studio.conf")) + "&download", {saved});
  EXPECT_NE(page.find(saved), std::string::npos) << page;
}

}  // namespace
}  // namespace vl::test
