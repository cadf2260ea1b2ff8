#pragma once
// The pictures of the headset's screen kept beside a session: each one paired
// with the sample that was newest when it was taken. Listed in a folder's
// "captures.json": {"log": NAME, "captures": [{"file", "sample", "timeStamp"}]}.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr const char* captures_file_name = "captures.json";

struct ScreenCapture {
    std::string file;  // the picture's name inside the folder
    std::size_t sample = 0;
    std::int64_t timeStamp = 0;
    bool operator==(const ScreenCapture&) const = default;
};

struct CaptureList {
    std::string log;  // the log file's name the samples come from
    std::vector<ScreenCapture> captures;  // in the order they were taken
    bool operator==(const CaptureList&) const = default;
};

std::string captures_json(const CaptureList& list);
// Throws ValueError for text that is not such a list; entries whose file name
// is empty or leaves the folder are dropped.
CaptureList parse_captures_json(std::string_view text);

// The folder's list; an empty one when it has no "captures.json". Throws
// ValueError for a malformed list and OSError when it cannot be read.
CaptureList read_captures(const std::filesystem::path& folder);
// Replaces the folder's list in one rename. Throws OSError.
void write_captures(const std::filesystem::path& folder, const CaptureList& list);

// The index in `captures` of the picture whose sample is nearest `sample`
// (a tie going to the earlier); nothing for an empty list.
std::optional<std::size_t> nearest_capture(const std::vector<ScreenCapture>& captures, std::size_t sample);

// Reads a picture file whole; throws OSError.
std::string read_picture_file(const std::filesystem::path& file);

}  // namespace zarvo
