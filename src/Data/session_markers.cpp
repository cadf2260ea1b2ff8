/*
 * Reads named markers from dumped log lines and places them on a session's samples.
 * MarkerLogReader::take splits a dump into lines and parses each with parse_marker_log_line and
 * then marker_from_text. It remembers every line it has seen, so repeated dumps give each marker
 * once. place_markers pairs starts with stops into stretches of sample indices and puts moments at
 * single samples. summarize_stretches and compare_stretches then summarize each stretch and match
 * stretches across sessions by their numbered names.
 */
#include "Data/session_markers.h"

#include "Data/session_clock.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace zarvo {

namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view trimmed(std::string_view text)
{
    const auto from = text.find_first_not_of(blanks);
    if (from == std::string_view::npos)
        return {};
    return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

// Skips blanks, then takes a run of digits; false when there is none.
bool take_digits(std::string_view& rest, std::string_view& digits)
{
    // Only spaces are skipped here, not tabs. On success `rest` starts just after the digits.
    const auto from = rest.find_first_not_of(' ');
    if (from == std::string_view::npos)
        return false;
    rest.remove_prefix(from);
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    if (n == 0)
        return false;
    digits = rest.substr(0, n);
    rest.remove_prefix(n);
    return true;
}

std::optional<double> seconds_of(std::string_view whole, std::string_view millis)
{
    long long seconds = 0;
    // The fraction digits count for their place: "5" is 0.5 and "123" is 0.123. More than nine are
    // refused, so the fraction fits in long long; a whole part too large for long long also fails.
    if (std::from_chars(whole.data(), whole.data() + whole.size(), seconds).ec != std::errc{} || millis.size() > 9)
        return std::nullopt;
    long long fraction = 0;
    std::from_chars(millis.data(), millis.data() + millis.size(), fraction);
    double scale = 1;
    for (std::size_t i = 0; i < millis.size(); ++i)
        scale *= 10;
    return static_cast<double>(seconds) + static_cast<double>(fraction) / scale;
}

bool starts_with_word(std::string_view text, std::string_view word)
{
    // The word must end the text or be followed by a space or tab, so "started" does not count as
    // "start".
    return text.size() >= word.size() && text.substr(0, word.size()) == word &&
           (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t');
}

std::string numbered(const std::string& name, int n)
{
    return n == 1 ? name : name + " (" + std::to_string(n) + ")";
}

}  // namespace

std::string_view marker_kind_key(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::start:
        return "start";
    case MarkerKind::stop:
        return "stop";
    case MarkerKind::moment:
        break;
    }
    return "moment";
}

std::optional<MarkerKind> marker_kind_of(std::string_view key)
{
    for (MarkerKind kind : {MarkerKind::start, MarkerKind::stop, MarkerKind::moment}) {
        if (marker_kind_key(kind) == key)
            return kind;
    }
    return std::nullopt;
}

std::optional<MarkerLogLine> parse_marker_log_line(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::string_view rest = line;
    std::string_view whole;
    std::string_view millis;
    std::string_view pid;
    std::string_view tid;
    // The expected layout is whole seconds, a dot and fraction digits, two numbers, one priority
    // character and a space, then marker_log_tag, optional padding, a colon and one optional
    // space. The rest of the line is the marker text.
    if (!take_digits(rest, whole) || rest.empty() || rest.front() != '.')
        return std::nullopt;
    rest.remove_prefix(1);
    if (!take_digits(rest, millis) || !take_digits(rest, pid) || !take_digits(rest, tid))
        return std::nullopt;
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    // The priority letter, then the tag, padded, and ": ".
    if (rest.size() < 2 || rest[1] != ' ')
        return std::nullopt;
    rest.remove_prefix(2);
    if (rest.substr(0, marker_log_tag.size()) != marker_log_tag)
        return std::nullopt;
    rest.remove_prefix(marker_log_tag.size());
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    if (rest.empty() || rest.front() != ':')
        return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const auto time = seconds_of(whole, millis);
    if (!time)
        return std::nullopt;
    return MarkerLogLine{*time, std::string(rest)};
}

std::optional<Marker> marker_from_text(std::string_view text, double timeStamp)
{
    text = trimmed(text);
    Marker marker;
    marker.timeStamp = timeStamp;
    // Only a leading start or stop word sets the kind; otherwise the whole text is the name and
    // the kind stays Marker's default. "start Level 2" gives a start named "Level 2", while
    // "start" alone gives nothing, since no name is left.
    for (MarkerKind kind : {MarkerKind::start, MarkerKind::stop}) {
        if (starts_with_word(text, marker_kind_key(kind))) {
            marker.kind = kind;
            text = trimmed(text.substr(marker_kind_key(kind).size()));
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    marker.name = std::string(text);
    return marker;
}

MarkerLogReader::Taken MarkerLogReader::take(std::string_view dump, double session_start)
{
    Taken taken;
    std::size_t from = 0;
    while (from < dump.size()) {
        auto end = dump.find('\n', from);
        if (end == std::string_view::npos)
            end = dump.size();
        std::string_view line = dump.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines and lines starting with "--------- " carry no marker; they are neither
        // parsed nor remembered.
        if (trimmed(line).empty() || line.starts_with("--------- "))
            continue;
        // seen_ outlives the call, so a dump that repeats earlier lines yields only the new ones.
        // A bad or too early line is remembered too, so its error is given once.
        if (seen_.find(line) != seen_.end())
            continue;
        seen_.emplace(line);
        const auto parsed = parse_marker_log_line(line);
        if (!parsed) {
            taken.errors.push_back("not a marker log line: " + std::string(line));
            continue;
        }
        if (parsed->timeStamp < session_start)
            continue;
        if (auto marker = marker_from_text(parsed->text, parsed->timeStamp))
            taken.markers.push_back(std::move(*marker));
        else
            taken.errors.push_back("a marker without a name: " + std::string(line));
    }
    return taken;
}

std::size_t sample_at_or_after(std::span<const ZarvoData> samples, double timeStamp)
{
    const auto at = std::lower_bound(samples.begin(), samples.end(), timeStamp,
                                     [](const ZarvoData& s, double t) { return static_cast<double>(s.timeStamp) < t; });
    // Requires samples sorted by timeStamp and not empty. The result is the first sample at or
    // after the time, or the last one when every sample is earlier.
    return at == samples.end() ? samples.size() - 1 : static_cast<std::size_t>(at - samples.begin());
}

SessionMarkers place_markers(std::span<const Marker> markers, std::span<const ZarvoData> samples)
{
    SessionMarkers placed;
    std::vector<const Marker*> ordered;
    ordered.reserve(markers.size());
    for (const Marker& marker : markers)
        ordered.push_back(&marker);
    // The sort is stable, so markers with equal times keep their given order; that order decides
    // the pairing when a start and a stop share a time.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Marker* a, const Marker* b) { return a->timeStamp < b->timeStamp; });

    // Stretches from their starts, then ended by their stops.
    struct Open {
        const Marker* start;
        const Marker* stop = nullptr;
    };
    std::vector<Open> pairs;
    for (const Marker* marker : ordered) {
        if (marker->kind == MarkerKind::start) {
            pairs.push_back({marker});
        } else if (marker->kind == MarkerKind::stop) {
            // A stop closes the latest unclosed start of the same name, so nested starts of one
            // name close innermost first.
            const auto open = std::find_if(pairs.rbegin(), pairs.rend(), [&](const Open& o) {
                return o.stop == nullptr && o.start->name == marker->name;
            });
            if (open == pairs.rend())
                placed.problems.push_back("\"" + marker->name + "\" stops without a start; left out");
            else
                open->stop = marker;
        } else if (!samples.empty()) {
            // A moment needs a sample; with no samples, moments are skipped without a problem
            // noted.
            const std::size_t at = sample_at_or_after(samples, marker->timeStamp);
            placed.moments.push_back({marker->name, MarkerKind::moment, at, at});
        }
    }

    std::map<std::string, int> uses;
    for (const Open& pair : pairs) {
        // Numbering follows start order and also counts stretches left out below, so a name does
        // not depend on which stretches hold samples.
        const std::string name = numbered(pair.start->name, ++uses[pair.start->name]);
        const auto first = std::lower_bound(samples.begin(), samples.end(), pair.start->timeStamp,
                                            [](const ZarvoData& s, double t) {
                                                return static_cast<double>(s.timeStamp) < t;
                                            });
        // The stop is inclusive. With samples at 10, 11, 12, 13, a start at 10.5 and a stop at 12
        // give first 1 and end 3, so samples 1 to 2.
        const auto end = pair.stop ? std::upper_bound(samples.begin(), samples.end(), pair.stop->timeStamp,
                                                      [](double t, const ZarvoData& s) {
                                                          return t < static_cast<double>(s.timeStamp);
                                                      })
                                   : samples.end();
        // An empty range, as when a start and its stop both fall between two samples, is reported
        // and skipped.
        if (first >= end) {
            placed.problems.push_back("\"" + name + "\" holds no sample; left out");
            continue;
        }
        Stretch stretch{name, static_cast<std::size_t>(first - samples.begin()),
                        static_cast<std::size_t>(end - samples.begin()) - 1, pair.stop == nullptr};
        if (stretch.never_stopped)
            placed.problems.push_back("\"" + name + "\" was never stopped; it runs to the end");
        placed.stretches.push_back(std::move(stretch));
    }
    return placed;
}

std::vector<StretchSummary> summarize_stretches(const SessionMarkers& markers, std::span<const ZarvoData> samples)
{
    std::vector<StretchSummary> summaries;
    if (markers.stretches.empty())
        return summaries;
    // A stretch counts in the whole log's unit, as a selection does.
    const ClockUnit unit = clock_unit(samples);
    for (const Stretch& stretch : markers.stretches) {
        // Stretches that do not fit these samples are skipped, so the result may be shorter than
        // markers.stretches.
        if (stretch.last >= samples.size() || stretch.first > stretch.last)
            continue;
        summaries.push_back(
            {stretch, summarize_session(samples.subspan(stretch.first, stretch.last - stretch.first + 1), unit)});
    }
    return summaries;
}

const StretchSummary* find_stretch(std::span<const StretchSummary> stretches, std::string_view name)
{
    const auto found =
        std::find_if(stretches.begin(), stretches.end(), [&](const StretchSummary& s) { return s.stretch.name == name; });
    return found == stretches.end() ? nullptr : &*found;
}

std::vector<StretchComparison> compare_stretches(std::span<const StretchSummary> session,
                                                 std::span<const StretchSummary> reference)
{
    std::vector<StretchComparison> comparisons;
    for (const StretchSummary& stretch : session) {
        StretchComparison comparison{stretch.stretch.name, std::nullopt};
        // Stretches are matched by the numbered name, so the second "Load" here meets the second
        // "Load" of the reference. Stretches found only in the reference are not listed.
        if (const StretchSummary* other = find_stretch(reference, stretch.stretch.name))
            comparison.comparison = compare_sessions(stretch.summary, other->summary);
        comparisons.push_back(std::move(comparison));
    }
    return comparisons;
}

std::string next_mark_name(std::span<const Marker> markers)
{
    long long highest = 0;
    for (const Marker& marker : markers) {
        const std::string_view name = marker.name;
        // Only names made of exactly "Mark " and digits count. With "Mark 3" and "Mark 10" the
        // next is "Mark 11"; "Mark 2b" is ignored, and none at all gives "Mark 1".
        if (!name.starts_with("Mark "))
            continue;
        long long n = 0;
        const auto digits = name.substr(5);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (error == std::errc{} && end == digits.data() + digits.size())
            highest = std::max(highest, n);
    }
    return "Mark " + std::to_string(highest + 1);
}

std::string marker_text(const Marker& marker)
{
    // std::to_string prints six decimals, so a start named Load at 12.5 reads start "Load" at
    // 12.500000.
    return std::string(marker_kind_key(marker.kind)) + " \"" + marker.name + "\" at " + std::to_string(marker.timeStamp);
}

}  // namespace zarvo
