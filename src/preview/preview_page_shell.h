// The fixed text of the preview page: its head, its body's frame, and its
// style and script, which page.css and page.js hold and the build carries
// into the tool (cmake/embed.cmake).
#pragma once

#include <string_view>

namespace vl {

// Up to the title, which render_page adds.
extern const std::string_view kPageHead;
// From the end of the head to the script that holds the data.
extern const std::string_view kPageBody;
// page.css, the head's style.
std::string_view page_style();
// page.js: draws the page from vistalumeData; with vistalumeFollow set,
// reloads that script four times a second and redraws when its data changed.
std::string_view page_script();

}  // namespace vl
