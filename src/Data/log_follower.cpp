#include "Data/log_follower.h"

#include "Data/errors.h"
#include "Data/large_memory.h"
#include "Data/utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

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
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw_system_error(std::error_code(errno != 0 ? errno : EIO, std::generic_category()),
                               "cannot open the performance log " + name);
        std::error_code size_error;
        const auto size = std::filesystem::file_size(file, size_error);
        const std::size_t expected = size_error ? 0 : static_cast<std::size_t>(size);
        // adb rewrites the whole file at every pull: the bytes already read
        // are trusted only once the fresh file is seen to start with them.
        if (follows && expected >= resume_.offset) {
            if (next_bytes_equal(in, bytes_.view().substr(0, resume_.offset), scratch_, name))
                return read_rest(in, name, expected - resume_.offset, samples, on_failure);
            in.clear();
            in.seekg(0);
        }
        if (keep_on_failure) {
            // The samples held stay whole until the new ones are.
            std::vector<ZarvoData> fresh;
            read_whole(in, name, expected, fresh);
            samples.swap(fresh);
            file_ = file;
            return {SamplesChange::replaced, 0};
        }
        const SamplesUpdate update = read_whole(in, name, expected, samples);
        file_ = file;
        return update;
    } catch (...) {
        if (!keep_on_failure)
            samples.clear();
        throw;
    }
}

SamplesUpdate LogFollower::read_rest(std::istream& in, const std::string& name, std::size_t expected,
                                     std::vector<ZarvoData>& samples, OnFailure on_failure)
{
    const std::size_t before = samples.size();
    const std::string old_rest(bytes_.view().substr(resume_.offset));
    // The rows after the resume place are read again: the last of them may
    // have been one that was still being written.
    const std::vector<ZarvoData> old_rows(samples.begin() + static_cast<std::ptrdiff_t>(resume_.samples),
                                          samples.end());
    try {
        bytes_.resize(resume_.offset);
        read_to_end(in, bytes_, expected, name);
        if (bytes_.view().substr(resume_.offset) == old_rest) {
            following_ = true;
            return {SamplesChange::unchanged, before};
        }
        make_room(samples, resume_.samples, count_breaks(bytes_.view().substr(resume_.offset)) + 1);
        const LogPlace resume = parse_log_bytes_from(bytes_.view(), name, resume_, samples, converted_);
        std::size_t kept = resume_.samples;
        while (kept < samples.size() && kept < before && samples[kept] == old_rows[kept - resume_.samples])
            ++kept;
        resume_ = resume;
        held_ = samples.size();
        following_ = true;
        if (kept == before)
            return {samples.size() == before ? SamplesChange::unchanged : SamplesChange::appended, kept};
        return {SamplesChange::replaced, kept};
    } catch (...) {
        if (on_failure == OnFailure::keep) {
            // Only what followed the resume place was touched: put it back,
            // samples and bytes, and go on following from there.
            samples.resize(resume_.samples);
            samples.insert(samples.end(), old_rows.begin(), old_rows.end());
            bytes_.resize(resume_.offset + old_rest.size());
            std::memcpy(bytes_.data() + resume_.offset, old_rest.data(), old_rest.size());
            following_ = true;
        }
        throw;
    }
}

SamplesUpdate LogFollower::read_whole(std::istream& in, const std::string& name, std::size_t expected,
                                      std::vector<ZarvoData>& samples)
{
    const bool was_empty = samples.empty();
    bytes_.resize(0);
    read_to_end(in, bytes_, expected, name);
    make_room(samples, 0, rows_about(bytes_.view()));
    resume_ = parse_log_bytes_from(bytes_.view(), name, LogPlace{}, samples, converted_);
    held_ = samples.size();
    following_ = true;
    if (was_empty)
        return {samples.empty() ? SamplesChange::unchanged : SamplesChange::appended, 0};
    return {SamplesChange::replaced, 0};
}

}  // namespace zarvo
