#include "preview/preview_page.h"

#include <gtest/gtest.h>

#include "config/builtin_font.h"
#include "config/parser.h"
#include "preview/preview_reading.h"
#include "test_support.h"

namespace vl {
namespace {

PreviewReading reading_of(const Config& config, const std::vector<ScreenView>& views) {
  PreviewReading reading;
  reading.config = config;
  reading.views = views;
  return reading;
}

// Whatever a configuration's texts or a file's name hold, the page's data
// stays data: no element ends early, no byte that is not UTF-8 goes out.
TEST(PreviewPage, TextsAndNamesCannotBreakOutOfThePage) {
  Result<Config> config = parse_config("screen write 0 0 \"</script><b>\\\"x\\\\\" write 1 0 \"\xC3\x28\xFF\"");
  ASSERT_TRUE(config) << config.error().message;
  Result<std::vector<ScreenView>> views = compose_views(*config, {}, {});
  ASSERT_TRUE(views);
  PreviewReading reading = reading_of(*config, *views);
  reading.warnings.push_back(Warning("a </script> in a warning", 3));
  const std::string page = render_page("</title><script>x\xFF.conf", reading, {&builtin_font(), 2});
  // The page's own script element, and no other.
  size_t scripts = 0;
  for (size_t at = 0; (at = page.find("<script", at)) != std::string::npos; ++at) ++scripts;
  EXPECT_EQ(scripts, 1u);
  EXPECT_EQ(page.find("</script>"), page.rfind("</script>"));
  EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;x\uFFFD.conf"), std::string::npos);
  EXPECT_NE(page.find("\"warning: line 3: a \\u003c/script\\u003e in a warning\""), std::string::npos);
  for (size_t at = 0; at < page.size(); ++at) EXPECT_NE(static_cast<uint8_t>(page[at]), 0xFF) << at;
}

// A configuration that gives a great many warnings of a kind lists a hundred
// of them and counts the rest, so that the page stays small enough to show.
TEST(PreviewPage, ListsAHundredWarningsOfAKind) {
  std::string text = "screen\n";
  for (int k = 0; k < 250; ++k) text += " write 0 60 \"A\"\n";
  const PreviewReading reading = read_for_preview("wide.conf", bytes_of(text), {});
  ASSERT_EQ(reading.warnings.size(), 250u);
  const std::string page = render_page("wide.conf", reading, {&builtin_font(), 2});
  EXPECT_NE(page.find("\"warning: line 101: write starts at column 60"), std::string::npos);
  EXPECT_EQ(page.find("\"warning: line 102: "), std::string::npos);
  EXPECT_NE(page.find("\"warning: and 150 more like it\""), std::string::npos);
}

// A page that follows a file names its script; the script holds the same
// data, marked as the tool's own.
TEST(PreviewPage, FollowsTheScriptBesideIt) {
  Result<Config> config = parse_config("screen sample 0 when 1 write 0 0 \"A\"");
  ASSERT_TRUE(config);
  const std::vector<WhenChoice> choices = {{0, 1}};
  Result<std::vector<ScreenView>> views = compose_views(*config, {}, choices);
  ASSERT_TRUE(views);
  const PreviewReading reading = reading_of(*config, *views);
  const PageLook look{&builtin_font(), 3};
  EXPECT_NE(render_page("a.conf", reading, look, "a.html.js").find("const vistalumeFollow = \"a.html.js\";"), std::string::npos);
  EXPECT_NE(render_page("a.conf", reading, look).find("const vistalumeFollow = \"\";"), std::string::npos);
  // A name that would end or change the URL is percent-encoded.
  EXPECT_NE(render_page("a.conf", reading, look, "a#1?b%2 \xC3\xA9.html.js").find("const vistalumeFollow = \"a%231%3Fb%252%20%C3%A9.html.js\";"),
            std::string::npos);
  const std::string script = render_page_script("a.conf", reading, look);
  EXPECT_TRUE(script.starts_with(kPageScriptMark));
  EXPECT_NE(script.find("\"scale\":3"), std::string::npos);
  EXPECT_NE(script.find("\"samples\":[{\"pins\":[0],\"lists\":[[],[[0,0,[65]]]]}],\"choice\":[1]"), std::string::npos)
      << script;
}

}  // namespace
}  // namespace vl
