// The fixed text of the preview page: its head and style, its body's
// frame, and the script that draws from the page's data.
#pragma once

#include <string_view>

namespace vl {

// Up to the title, which render_page adds.
extern const std::string_view kPageHead;
// From the end of the head to the script that holds the data.
extern const std::string_view kPageBody;
// Draws the page from vistalumeData; with vistalumeFollow set, reloads that
// script four times a second and redraws when its data changed.
extern const std::string_view kPageScript;

}  // namespace vl
