#pragma once
// An app's version as the headset's package manager tells it, for the build
// label of a session in the history.

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// An Android package name: segments of letters, digits and "_" joined by
// ".". Only such a name goes into the headset's shell command line.
bool is_package_name(std::string_view name);

// The first "versionName=" line of `dumpsys package` output; nothing when it
// holds none or an empty one.
std::optional<std::string> version_name_of(std::string_view dumpsys);

}  // namespace zarvo
