#pragma once
// Notices: modal information boxes with a title and a text. Whoever raises one
// waits until the user has closed it.

#include <functional>
#include <string>

namespace zarvo {

using NoticeHandler = std::function<void(const std::string& title, const std::string& text)>;

// Shows the notice on the UI thread and returns when it has been closed.
void show_notice(const std::string& title, const std::string& text);

// Replaces the message box (tests record notices instead); an empty handler
// restores the box.
void set_notice_handler(NoticeHandler handler);

// The message box itself belongs to the widgets above this library: the
// program installs it at start-up. Until then a notice goes to standard error
// (from the UI thread, as the box would).
using NoticeBox = void (*)(const std::string& title, const std::string& text);
void set_notice_box(NoticeBox box);

}  // namespace zarvo
