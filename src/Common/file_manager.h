#pragma once
// Showing a folder in the desktop's file manager.

#include <filesystem>

namespace zarvo {

// Shows `folder` in the desktop's file manager: the shell's default action on
// Windows (returns at once); elsewhere the opener program ("open" on macOS,
// "xdg-open" on other systems) run through run_child with the folder as its
// one argument and waited for, however it ends. Throws OSError when the
// opener cannot be run.
void open_in_file_manager(const std::filesystem::path& folder);

}  // namespace zarvo
