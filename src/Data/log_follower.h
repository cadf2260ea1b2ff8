#pragma once
// Following a log that grows at its end: a re-read parses only what is new
// since the last one and appends it to the samples the caller already holds,
// with exactly the result of reading the whole file again.

#include "Data/log_file.h"
#include "Data/log_parser.h"
#include "Data/zarvo_data.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// What a read did to the caller's samples.
enum class SamplesChange {
    unchanged,  // they are as they were
    appended,   // all of them are kept and new ones follow
    replaced,   // those from `kept` on are new (they may equal the ones before)
};

struct SamplesUpdate {
    SamplesChange change = SamplesChange::unchanged;
    std::size_t kept = 0;  // samples [0, kept) are the ones that were there, untouched

    bool operator==(const SamplesUpdate&) const = default;
};

// What a failed read leaves in the caller's samples.
enum class OnFailure {
    empty,  // no samples: the list is emptied and the next read is a whole one
    keep,   // the samples as they were before the read
};

// Not safe for concurrent use.
class LogFollower {
public:
    // Fills `samples` with the samples of `file`, exactly those of a whole
    // read of it. When the file is the one this follower read last and starts
    // with the same bytes up to the last line feed that ended a row then,
    // only the rest is parsed, and only the samples from there on change.
    // `samples` must be as the last read left it (or anything else, when the
    // follower has just been made or forgotten): a list of another length is
    // read afresh. Its memory is reused. A failed read throws the error a
    // whole read throws, and leaves `samples` as `on_failure` says. Kept,
    // they are the ones before the read, which the next read follows on from
    // as before; a whole read of a file the list does not follow then goes
    // into memory of its own until it has succeeded.
    SamplesUpdate read(const std::filesystem::path& file, std::vector<ZarvoData>& samples,
                       OnFailure on_failure = OnFailure::empty);

    // The next read is a whole one; the memory it reads into is kept.
    void forget() { following_ = false; }

private:
    SamplesUpdate read_rest(std::string_view now, const std::string& name, std::vector<ZarvoData>& samples,
                            OnFailure on_failure);
    SamplesUpdate read_whole(std::string_view now, const std::string& name, std::vector<ZarvoData>& samples);
    // Keeps `now` as the bytes last read; the first `same_up_to` of them are
    // kept already.
    void keep_bytes(std::string_view now, std::size_t same_up_to);

    bool following_ = false;
    std::filesystem::path file_;
    // A copy of the file's bytes as last read (the file itself is seen in
    // place, and is rewritten by the next pull), and the row start up to
    // which they are final, with the samples before it.
    ByteBuffer bytes_;
    LogPlace resume_;
    std::size_t held_ = 0;  // samples.size() after the last read
    std::string converted_;
    ByteBuffer unmapped_;   // a file that cannot be mapped is read here
};

}  // namespace zarvo
