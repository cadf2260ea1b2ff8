#pragma once
// The files a report page is made of, compiled in from the page template and
// the chart library's files at build time (cmake/embed_files.cmake).

#include <string_view>

namespace zarvo::report_assets {

std::string_view page_template();  // src/Report/report_page.html
std::string_view chart_library();  // dygraphs, minified
std::string_view chart_sync();     // the dygraphs extra that synchronises charts
std::string_view chart_style();    // dygraphs' style sheet

}  // namespace zarvo::report_assets
