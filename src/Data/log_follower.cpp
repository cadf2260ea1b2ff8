#include "Data/log_follower.h"

#include "Data/errors.h"
#include "Data/large_memory.h"
#include "Data/mapped_file.h"
#include "Data/utf8.h"

#include <cstring>

namespace zarvo {
namespace {

// Room for `rows` samples from `first` on, with some to spare: a log grows
// by a row a second, and a list that had to move for each would copy itself
// each time. Room that is never filled takes no memory of the system's.
void make_room(std::vector<ZarvoData>& samples, std::size_t first, std::size_t rows)
{
    const std::size_t needed = first + rows;
    if (needed > samples.capacity()) {
        // What would be written over need not move.
        samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end());
        samples.reserve(needed + needed / 8 + 64);
        advise_large_buffer(samples.data() + first, (samples.capacity() - first) * sizeof(ZarvoData));
    }
}

// About how many rows `bytes` hold, judged by the rows at their start: a
// count of every line break would cost another pass over a large log, and a
// list that proves too short only grows.
std::size_t rows_about(std::string_view bytes)
{
    const std::string_view start = bytes.substr(0, 64 * 1024);
    std::size_t feeds = 0;
    for (std::size_t at = start.find('\n'); at != std::string_view::npos; at = start.find('\n', at + 1))
        ++feeds;
    return feeds == 0 ? 1 : bytes.size() / (start.size() / feeds) + 1;
}

}  // namespace

SamplesUpdate LogFollower::read(const std::filesystem::path& file, std::vector<ZarvoData>& samples,
                                OnFailure on_failure)
{
    // Whatever fails, the read returns no samples and the next one starts
    // afresh, unless the caller keeps its samples.
    const bool follows = following_ && file == file_ && samples.size() == held_ && resume_.offset > 0;
    const bool keep_on_failure = on_failure == OnFailure::keep && !samples.empty();
    following_ = false;
    try {
        const std::string name = path_to_utf8(file);
        const MappedFile mapped(file, name, unmapped_);
        const std::string_view now = mapped.bytes();
        // adb rewrites the whole file at every pull: the bytes already read
        // are trusted only once the fresh file is seen to start with them.
        if (follows && now.size() >= resume_.offset &&
            now.substr(0, resume_.offset) == bytes_.view().substr(0, resume_.offset))
            return read_rest(now, name, samples, on_failure);
        if (keep_on_failure) {
            // The samples held stay whole until the new ones are.
            std::vector<ZarvoData> fresh;
            read_whole(now, name, fresh);
            samples.swap(fresh);
            file_ = file;
            return {SamplesChange::replaced, 0};
        }
        const SamplesUpdate update = read_whole(now, name, samples);
        file_ = file;
        return update;
    } catch (...) {
        if (!keep_on_failure)
            samples.clear();
        throw;
    }
}

SamplesUpdate LogFollower::read_rest(std::string_view now, const std::string& name, std::vector<ZarvoData>& samples,
                                     OnFailure on_failure)
{
    const std::size_t before = samples.size();
    if (now.substr(resume_.offset) == bytes_.view().substr(resume_.offset)) {
        following_ = true;
        return {SamplesChange::unchanged, before};
    }
    // The rows after the resume place are read again: the last of them may
    // have been one that was still being written.
    const std::vector<ZarvoData> old_rows(samples.begin() + static_cast<std::ptrdiff_t>(resume_.samples),
                                          samples.end());
    try {
        make_room(samples, resume_.samples, count_breaks(now.substr(resume_.offset)) + 1);
        const LogPlace resume = parse_log_bytes_from(now, name, resume_, samples, converted_);
        std::size_t kept = resume_.samples;
        while (kept < samples.size() && kept < before && samples[kept] == old_rows[kept - resume_.samples])
            ++kept;
        keep_bytes(now, resume_.offset);
        resume_ = resume;
        held_ = samples.size();
        following_ = true;
        if (kept == before)
            return {samples.size() == before ? SamplesChange::unchanged : SamplesChange::appended, kept};
        return {SamplesChange::replaced, kept};
    } catch (...) {
        if (on_failure == OnFailure::keep) {
            // Only what followed the resume place was touched: put it back
            // and go on following from there; the bytes kept are untouched.
            samples.resize(resume_.samples);
            samples.insert(samples.end(), old_rows.begin(), old_rows.end());
            following_ = true;
        }
        throw;
    }
}

SamplesUpdate LogFollower::read_whole(std::string_view now, const std::string& name, std::vector<ZarvoData>& samples)
{
    const bool was_empty = samples.empty();
    make_room(samples, 0, rows_about(now));
    resume_ = parse_log_bytes_from(now, name, LogPlace{}, samples, converted_);
    keep_bytes(now, 0);
    held_ = samples.size();
    following_ = true;
    if (was_empty)
        return {samples.empty() ? SamplesChange::unchanged : SamplesChange::appended, 0};
    return {SamplesChange::replaced, 0};
}

void LogFollower::keep_bytes(std::string_view now, std::size_t same_up_to)
{
    bytes_.resize(now.size());
    if (now.size() > same_up_to)
        std::memcpy(bytes_.data() + same_up_to, now.data() + same_up_to, now.size() - same_up_to);
}

}  // namespace zarvo
