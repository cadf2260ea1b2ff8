#pragma once
// The notice as the user sees it: a modal message box on the UI thread.

namespace zarvo {

// Makes every notice without a handler of its own a message box. Programs
// with a QApplication call it once, before the first notice can arise.
void install_notice_box();

}  // namespace zarvo
