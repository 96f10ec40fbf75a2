// A tool built without the web page (CMake option VISTALUME_WEB off, or no
// clang-19 for WebAssembly where it was built): web says so.
#include "web/web_assets.h"

namespace vl {

std::string_view web_wasm() { return {}; }
std::string_view web_core_script() { return {}; }
std::string_view web_script() { return {}; }
std::string_view web_device_script() { return {}; }
std::string_view web_style() { return {}; }
std::string_view web_body() { return {}; }
std::span<const WebExample> web_examples() { return {}; }

}  // namespace vl
