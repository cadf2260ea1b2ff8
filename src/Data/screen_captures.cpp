/*
 * Reads and writes the list of screen captures kept as a JSON file in a folder, and finds the
 * capture nearest to a sample. Writing builds {"log", "captures": [{"file", "sample",
 * "timeStamp"}]} and hands the text to write_file_whole; reading parses that same shape, quietly
 * dropping entries that lack a string file or an unsigned sample, or whose file is not a plain
 * name. read_picture_file reads any file whole as bytes and also serves for the list itself.
 */
#include "Data/screen_captures.h"

#include "Data/whole_file.h"

#include "Data/errors.h"
#include "Data/utf8.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A name inside the folder, never a path that leaves it.
bool is_plain_name(const std::string& name)
{
    // Separators of either platform and ':' are refused, so "../a.png", "a/b.png" and "C:a.png"
    // are all dropped.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

std::string captures_json(const CaptureList& list)
{
    json captures = json::array();
    for (const auto& capture : list.captures)
        captures.push_back({{"file", capture.file}, {"sample", capture.sample}, {"timeStamp", capture.timeStamp}});
    // Names from logs and adb may hold any bytes: replaced, never thrown over.
    return json{{"log", list.log}, {"captures", captures}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

CaptureList parse_captures_json(std::string_view text)
{
    // With exceptions off, bad JSON comes back as a discarded value, which is turned into
    // ValueError here.
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw ValueError("the list of screen captures is not a JSON object");
    CaptureList list;
    // A missing or non-string "log" leaves the list's log at its default.
    if (const auto log = document.find("log"); log != document.end() && log->is_string())
        list.log = log->get<std::string>();
    const auto captures = document.find("captures");
    if (captures == document.end() || !captures->is_array())
        throw ValueError("the list of screen captures has no \"captures\" array");
    for (const auto& entry : *captures) {
        if (!entry.is_object())
            continue;
        const auto file = entry.find("file");
        const auto sample = entry.find("sample");
        const auto stamp = entry.find("timeStamp");
        // is_number_unsigned skips a negative or fractional sample rather than letting it wrap;
        // timeStamp stays optional.
        if (file == entry.end() || !file->is_string() || sample == entry.end() || !sample->is_number_unsigned())
            continue;
        ScreenCapture capture;
        capture.file = file->get<std::string>();
        capture.sample = sample->get<std::size_t>();
        // A fractional or non-numeric stamp is ignored, leaving the capture's default.
        if (stamp != entry.end() && stamp->is_number_integer())
            capture.timeStamp = stamp->get<std::int64_t>();
        if (is_plain_name(capture.file))
            list.captures.push_back(std::move(capture));
    }
    return list;
}

std::string read_picture_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw OSError("cannot open " + path_to_utf8(file));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() marks a failed read; reaching the end of the file sets eof and fail, which is
    // normal.
    if (in.bad())
        throw OSError("cannot read " + path_to_utf8(file));
    return bytes;
}

CaptureList read_captures(const fs::path& folder)
{
    const fs::path file = folder / captures_file_name;
    std::error_code code;
    // The error_code overload does not throw: a file whose existence cannot be checked also gives
    // an empty list.
    if (!fs::exists(file, code))
        return {};
    return parse_captures_json(read_picture_file(file));
}

void write_captures(const fs::path& folder, const CaptureList& list)
{
    write_file_whole(folder / captures_file_name, captures_json(list));
}

std::optional<std::size_t> nearest_capture(const std::vector<ScreenCapture>& captures, std::size_t sample)
{
    std::optional<std::size_t> best;
    std::size_t best_distance = 0;
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const std::size_t s = captures[i].sample;
        const std::size_t distance = s > sample ? s - sample : sample - s;
        // The strict < keeps the earlier of two equally near captures: for samples 10 and 20 and
        // sample 15 the result is 0. An empty list gives nothing.
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace zarvo
