#pragma once
// An earlier export in the export folder, and the folder's whole content to
// compare before and after an export.

#include <filesystem>
#include <map>
#include <string>

namespace zarvo::test {

// What a tree holds for a folder in place of a file's bytes.
inline constexpr const char* folder_mark = "<folder>";

// Everything below `root`: each folder (as folder_mark) and each file with
// its bytes, by path relative to `root` with "/" between names.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::filesystem::path& root);

// An earlier export with ".csv" files at several depths (one of them named
// like the log the stand-in headset holds, and "z_held/2.csv" last in name
// order), files that are not ".csv", and folders, an empty one and, where
// the file system allows it, one with a line feed in its name.
void write_earlier_export(const std::filesystem::path& export_dir);

// What a good pull leaves of `before`: no ".csv" file of it, and the
// headset's folder as "Performance".
Tree after_good_pull(const Tree& before, const std::filesystem::path& headset_folder);

}  // namespace zarvo::test
