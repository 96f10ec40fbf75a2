// Any bytes read as convert reads them, then every screen composed with its
// samples' first and last lists and drawn as text: every frame is whole, and
// the configuration's image shows the same.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "config/image.h"
#include "config/load.h"
#include "preview/preview.h"

namespace vl::fuzz {
namespace {

// Sample k runs its last list when bit k of last is set.
std::string preview_text(const Config& config, uint32_t last) {
  std::vector<ScreenView> views;
  for (size_t s = 0; s < config.screens.size(); ++s) {
    const Screen& screen = config.screens[s];
    ScreenView view;
    view.screen = static_cast<uint8_t>(s);
    for (size_t k = 0; k < screen.samples.size(); ++k) {
      const size_t lists = screen.samples[k].command_lists.size();
      view.lists.push_back(static_cast<uint8_t>(k < 32 && (last >> k & 1) ? lists - 1 : 0));
    }
    view.cells = compose(config, screen, view.lists);
    views.push_back(view);
  }
  const std::string text = render_text(config, views);
  // A heading, two rulers, two borders and the rows, per screen; a blank line between.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  VL_FUZZ_CHECK(lines == views.size() * (5 + kNumRows) + (views.empty() ? 0 : views.size() - 1));
  return text;
}

}  // namespace
}  // namespace vl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  Result<LoadedConfig> loaded = load_configuration("fuzz.conf", {data, size});
  if (!loaded) return 0;
  fuzz::check_limits(loaded->config);
  const uint32_t last = size > 0 ? data[0] * 0x01010101u : 0;
  const std::string text = fuzz::preview_text(loaded->config, last);
  Result<Config> image = read_image(loaded->image);
  VL_FUZZ_CHECK(image);
  VL_FUZZ_CHECK(fuzz::preview_text(*image, last) == text);
  return 0;
}
