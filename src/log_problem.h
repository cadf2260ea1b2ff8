#pragma once
// The Performance tab's one-line notice of a log that cannot be read: which
// log and where in it, in the user's language, without a modal box. The
// chart updater makes the text on its thread; the window shows it.

#include <exception>
#include <string>

namespace zarvo {

// The notice for `app`, whose newest log failed to read with `failure`: file,
// line, column and cell for a cell of the wrong form, file, line and byte for
// a byte that cannot be decoded, the failure's own words otherwise.
std::string log_problem_text(const std::string& app, std::exception_ptr failure);

}  // namespace zarvo
