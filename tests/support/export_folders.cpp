/*
 * Builds the export folder's content before an export and the content expected after one, as
 * path-to-bytes maps that tests compare whole. write_earlier_export fills a folder, tree_of
 * snapshots it, and after_good_pull combines a snapshot with the headset's folder into the
 * expected snapshot.
 */
#include "support/export_folders.h"

#include "support/fake_headset.h"
#include "support/temp_home.h"

namespace zarvo::test {

namespace fs = std::filesystem;

Tree tree_of(const fs::path& root)
{
    Tree tree;
    std::error_code code;
    // An error ends the walk and keeps what was read so far, so a root that does not exist gives
    // an empty tree.
    for (fs::recursive_directory_iterator entry(root, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().lexically_relative(root).generic_string();
        tree[name] = entry->is_directory() ? folder_mark : read_file(entry->path());
    }
    return tree;
}

void write_earlier_export(const fs::path& export_dir)
{
    fs::create_directories(export_dir / "Performance" / "old");
    fs::create_directories(export_dir / "a");
    fs::create_directories(export_dir / "empty");
    fs::create_directories(export_dir / "z_held");
    write_file(export_dir / "Performance" / FakeHeadset::log_name, "earlier,export\n1,2\n");
    write_file(export_dir / "Performance" / "0-gone-performance.csv", "h\n");
    write_file(export_dir / "Performance" / "old" / "0-deep-performance.csv", "deep\n");
    write_file(export_dir / "a" / "1.csv", "first set aside\n");
    write_file(export_dir / "z_held" / "2.csv", "held by another program\n");
    write_file(export_dir / "kept.CSV", "capitals\n");
    write_file(export_dir / "notes.txt", "mine\n");
#if !defined(_WIN32)
    fs::create_directories(export_dir / "odd\nname");
#endif
}

Tree after_good_pull(const Tree& before, const fs::path& headset_folder)
{
    Tree expected;
    // The match is case-sensitive, so "kept.CSV" and "notes.txt" stay while "a/1.csv" goes;
    // folders such as "Performance/old" stay even when emptied.
    for (const auto& [name, content] : before)
        if (content == folder_mark || !name.ends_with(".csv"))
            expected[name] = content;
    expected["Performance"] = folder_mark;
    // A headset file named like an earlier one, such as the log, takes the headset's bytes.
    for (const auto& [name, content] : tree_of(headset_folder))
        expected["Performance/" + name] = content;
    return expected;
}

}  // namespace zarvo::test
