#pragma once
// The main window's title. The second copy's request to raise the window
// finds it by this title, and the lock notices carry it too.

namespace zarvo {

inline constexpr const char* window_title = "ZARVO Performance Tool";

}  // namespace zarvo
