#pragma once
// Markers in a session: stretches the app marks in the headset's log
// ("start NAME" ... "stop NAME") and moments the app or the user marks
// ("NAME" alone, the Mark button). Each marker carries the log's clock; here
// they become sample indices, stretches and a summary per stretch.

#include "Data/session_compare.h"
#include "Data/session_summary.h"
#include "Data/zarvo_data.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

enum class MarkerKind { start, stop, moment };

// "start", "stop", "moment": the file's and the JSON's names.
std::string_view marker_kind_key(MarkerKind kind);
std::optional<MarkerKind> marker_kind_of(std::string_view key);

struct Marker {
    std::string name;
    MarkerKind kind = MarkerKind::moment;
    double timeStamp = 0;  // the log's clock: seconds since the epoch
    bool operator==(const Marker&) const = default;
};

// For test failures and the error log: "start \"boss\" at 1700000040.250000".
std::string marker_text(const Marker& marker);
inline void PrintTo(const Marker& marker, std::ostream* out) { *out << marker_text(marker); }

// The tag the app writes its markers under.
inline constexpr std::string_view marker_log_tag = "ZarvoMarker";

// One line of the headset log's dump in epoch format,
// "  SECONDS.MILLIS  PID  TID I ZarvoMarker: TEXT".
struct MarkerLogLine {
    double timeStamp = 0;
    std::string text;
    bool operator==(const MarkerLogLine&) const = default;
};

// Nothing for a line of another form (a "--------- beginning of" line, garbage).
std::optional<MarkerLogLine> parse_marker_log_line(std::string_view line);

// The marker a text names: "start NAME", "stop NAME" or a moment "NAME".
// The name is the rest with surrounding blanks removed, any characters
// allowed; nothing for a text with no name ("", "start", "stop  ").
std::optional<Marker> marker_from_text(std::string_view text, double timeStamp);

// Takes the dumps of the headset's marker log one after another: each line
// is taken once however often a dump repeats it, and lines from before the
// session's first sample belong to no session.
class MarkerLogReader {
public:
    struct Taken {
        std::vector<Marker> markers;
        std::vector<std::string> errors;  // one per line that could not be taken, for the error log
    };
    Taken take(std::string_view dump, double session_start);
    std::size_t seen_lines() const { return seen_.size(); }

private:
    std::set<std::string, std::less<>> seen_;
};

// A marker on the samples: a moment has first == last.
struct PlacedMarker {
    std::string name;
    MarkerKind kind = MarkerKind::moment;
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const PlacedMarker&) const = default;
};

// Samples first..last (both included), from a start to its stop.
struct Stretch {
    std::string name;       // unique in a session: the second "boss" is "boss (2)"
    std::size_t first = 0;
    std::size_t last = 0;
    bool never_stopped = false;  // no stop came: it runs to the last sample
    bool operator==(const Stretch&) const = default;
};

inline void PrintTo(const Stretch& s, std::ostream* out)
{
    *out << '"' << s.name << "\" " << s.first << ".." << s.last << (s.never_stopped ? " never stopped" : "");
}

struct SessionMarkers {
    std::vector<PlacedMarker> moments;
    std::vector<Stretch> stretches;        // in the order they start
    std::vector<std::string> problems;     // in words, for the user: a stop without a start, ...
    bool empty() const { return moments.empty() && stretches.empty(); }
};

// The first sample at or after `timeStamp`, or the last sample; samples are
// in time order. Needs at least one sample.
std::size_t sample_at_or_after(std::span<const ZarvoData> samples, double timeStamp);

// Pairs each stop with the latest open start of its name, in time order.
// A stop without a start is left out and said so; a start never stopped
// runs to the last sample and is said so; a stretch with no sample in it is
// left out and said so; stretches of one name are numbered in start order.
SessionMarkers place_markers(std::span<const Marker> markers, std::span<const ZarvoData> samples);

struct StretchSummary {
    Stretch stretch;
    SessionSummary summary;
};

// The summary of each stretch's samples.
std::vector<StretchSummary> summarize_stretches(const SessionMarkers& markers, std::span<const ZarvoData> samples);

// The stretch of that name; nothing when there is none.
const StretchSummary* find_stretch(std::span<const StretchSummary> stretches, std::string_view name);

// Each stretch of the session against the reference's stretch of the same
// name; nothing for a stretch the reference lacks.
struct StretchComparison {
    std::string name;
    std::optional<SessionComparison> comparison;
};
std::vector<StretchComparison> compare_stretches(std::span<const StretchSummary> session,
                                                 std::span<const StretchSummary> reference);

// The name of the next user mark: "Mark N", N one more than the highest
// "Mark N" among the markers.
std::string next_mark_name(std::span<const Marker> markers);

}  // namespace zarvo
