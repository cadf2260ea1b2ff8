#include "Data/log_follower.h"

#include "Common/errors.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zarvo {
namespace {

// Room for `extra` more samples, with some to spare: a log grows by a row a
// second, and a list that had to move for each would copy itself each time.
// Room that is never filled takes no memory of the system's.
void make_room(std::vector<ZarvoData>& samples, std::size_t extra)
{
    const std::size_t needed = samples.size() + extra;
    if (needed > samples.capacity())
        samples.reserve(needed + needed / 8 + 64);
}

}  // namespace

SamplesUpdate LogFollower::read(const std::filesystem::path& file, std::vector<ZarvoData>& samples)
{
    const std::string name = utf8_path(file);
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int code = errno != 0 ? errno : EIO;
        following_ = false;
        throw_system_error(std::error_code(code, std::generic_category()), "cannot open the performance log " + name);
    }
    std::error_code size_error;
    const auto size = std::filesystem::file_size(file, size_error);
    const std::size_t expected = size_error ? 0 : static_cast<std::size_t>(size);
    // adb rewrites the whole file at every pull: the bytes already read are
    // trusted only once the fresh file is seen to start with them.
    if (following_ && file == file_ && samples.size() == held_ && resume_.offset > 0 &&
        expected >= resume_.offset) {
        following_ = false;  // until this read has succeeded
        if (next_bytes_equal(in, bytes_.view().substr(0, resume_.offset), scratch_, name))
            return read_rest(in, name, expected - resume_.offset, samples);
        in.clear();
        in.seekg(0);
    }
    following_ = false;
    const SamplesUpdate update = read_whole(in, name, expected, samples);
    file_ = file;
    return update;
}

SamplesUpdate LogFollower::read_rest(std::istream& in, const std::string& name, std::size_t expected,
                                     std::vector<ZarvoData>& samples)
{
    const std::size_t before = samples.size();
    const std::string old_rest(bytes_.view().substr(resume_.offset));
    bytes_.resize(resume_.offset);
    read_to_end(in, bytes_, expected, name);
    if (bytes_.view().substr(resume_.offset) == old_rest) {
        following_ = true;
        return {SamplesChange::unchanged, before};
    }
    // The rows after the resume place are read again: the last of them may
    // have been one that was still being written.
    const auto first_again = samples.begin() + static_cast<std::ptrdiff_t>(resume_.samples);
    std::vector<ZarvoData> old_rows(std::make_move_iterator(first_again), std::make_move_iterator(samples.end()));
    samples.erase(first_again, samples.end());
    LogPlace resume;
    try {
        make_room(samples, count_breaks(bytes_.view().substr(resume_.offset)) + 1);
        resume = parse_log_bytes_from(bytes_.view(), name, resume_, samples, converted_);
    } catch (...) {
        samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(resume_.samples), samples.end());
        samples.insert(samples.end(), std::make_move_iterator(old_rows.begin()),
                       std::make_move_iterator(old_rows.end()));
        throw;
    }
    std::size_t kept = resume_.samples;
    while (kept < samples.size() && kept < before && samples[kept] == old_rows[kept - resume_.samples])
        ++kept;
    resume_ = resume;
    held_ = samples.size();
    following_ = true;
    if (kept == before)
        return {samples.size() == before ? SamplesChange::unchanged : SamplesChange::appended, kept};
    return {SamplesChange::replaced, kept};
}

SamplesUpdate LogFollower::read_whole(std::istream& in, const std::string& name, std::size_t expected,
                                      std::vector<ZarvoData>& samples)
{
    bytes_.resize(0);
    read_to_end(in, bytes_, expected, name);
    // Samples that are there stay until the new ones are all read.
    const bool was_empty = samples.empty();
    std::vector<ZarvoData> fresh;
    std::vector<ZarvoData>& target = samples.empty() ? samples : fresh;
    LogPlace resume;
    try {
        if (bytes_.size() > 0)
            make_room(target, count_breaks(bytes_.view()) + 1);
        resume = parse_log_bytes_from(bytes_.view(), name, LogPlace{}, target, converted_);
    } catch (...) {
        target.clear();
        throw;
    }
    if (&target == &fresh)
        samples.swap(fresh);
    resume_ = resume;
    held_ = samples.size();
    following_ = true;
    if (was_empty)
        return {samples.empty() ? SamplesChange::unchanged : SamplesChange::appended, 0};
    return {SamplesChange::replaced, 0};
}

}  // namespace zarvo
