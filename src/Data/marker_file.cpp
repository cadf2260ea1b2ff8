/*
 * Keeps a log's markers in a JSON file named after the log plus markers_file_suffix.
 * markers_json_text writes {"markers": [...]}, giving each marker a name, a kind key and a
 * timeStamp. parse_markers_json reads that text back. It throws only when the whole text has the
 * wrong shape, and it leaves out a bad entry with a message in errors. read_markers_file gives no
 * markers for a missing file and puts the file's path before a shape error.
 */
#include "Data/marker_file.h"

#include "Data/whole_file.h"

#include "Data/errors.h"
#include "Data/utf8.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace zarvo {

std::filesystem::path markers_file_in(const std::filesystem::path& folder, const std::filesystem::path& log)
{
    // The file name goes through UTF-8, so the suffix is added as text: "run.csv" in folder f
    // becomes f / ("run.csv" + suffix).
    return folder / path_from_utf8(path_to_utf8(log.filename()) + std::string(markers_file_suffix));
}

std::filesystem::path markers_file_beside(const std::filesystem::path& log)
{
    return markers_file_in(log.parent_path(), log);
}

std::string markers_json_text(std::span<const Marker> markers)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Marker& marker : markers) {
        list.push_back({{"name", marker.name},
                        {"kind", std::string(marker_kind_key(marker.kind))},
                        {"timeStamp", marker.timeStamp}});
    }
    // Names from the headset may hold bytes that are not UTF-8: replaced, not thrown.
    return nlohmann::ordered_json{{"markers", list}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n";
}

std::vector<Marker> parse_markers_json(std::string_view text, std::vector<std::string>& errors)
{
    // Parsing without exceptions makes malformed text a discarded value, which the check below
    // turns into a ValueError.
    const nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
    if (whole.is_discarded() || !whole.is_object() || !whole.contains("markers") || !whole["markers"].is_array())
        throw ValueError("not a markers file: it needs {\"markers\": [...]}");
    std::vector<Marker> markers;
    std::size_t index = 0;
    for (const auto& entry : whole["markers"]) {
        ++index;
        // A kind that is missing, not a string or unknown to marker_kind_of leaves kind empty, so
        // the entry is dropped below.
        const auto kind = entry.is_object() && entry.contains("kind") && entry["kind"].is_string()
                              ? marker_kind_of(entry["kind"].get<std::string>())
                              : std::nullopt;
        // A kept entry needs a non-empty string name and a finite number timeStamp. A non-object
        // entry already failed on kind.
        if (!kind || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("timeStamp") ||
            !entry["timeStamp"].is_number() || !std::isfinite(entry["timeStamp"].get<double>()) ||
            entry["name"].get<std::string>().empty()) {
            // index counts every entry from 1, the skipped ones too, so the message names the
            // entry's place in the array.
            errors.push_back("marker " + std::to_string(index) + " is not {\"name\", \"kind\", \"timeStamp\"}: left out");
            continue;
        }
        markers.push_back({entry["name"].get<std::string>(), *kind, entry["timeStamp"].get<double>()});
    }
    return markers;
}

std::vector<Marker> read_markers_file(const std::filesystem::path& file, std::vector<std::string>& errors)
{
    std::error_code code;
    // A missing file, or one whose presence cannot be checked, means no markers rather than an
    // error.
    if (!std::filesystem::exists(file, code))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw OSError("cannot read " + path_to_utf8(file));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return parse_markers_json(text, errors);
    } catch (const ValueError& error) {
        // Throws again with the file's path in front; entries already left out keep their messages
        // in errors.
        throw ValueError(path_to_utf8(file) + ": " + error.what());
    }
}

void write_markers_file(const std::filesystem::path& file, std::span<const Marker> markers)
{
    write_file_whole(file, markers_json_text(markers));
}

}  // namespace zarvo
