// Follows a log through a series of changes made of arbitrary bytes
// (appends, rewrites, truncations, edits) and checks every read into the held
// list against a whole read of the same bytes: the same samples or the same
// error, no samples after a failed read (or, where the caller keeps them, the
// samples from before it), and an update that tells the truth. The checks
// trap on any difference.

#include "Data/log_file.h"
#include "Data/log_follower.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Bitwise, so that two NaN temperatures compare equal.
bool same(const zarvo::ZarvoData& a, const zarvo::ZarvoData& b)
{
    const auto same_temperature = [](const zarvo::Temperature& x, const zarvo::Temperature& y) {
        return x.is_real == y.is_real && std::memcmp(&x.value, &y.value, sizeof x.value) == 0;
    };
    zarvo::ZarvoData a_rest = a;
    zarvo::ZarvoData b_rest = b;
    a_rest.cpu_temperature = a_rest.gpu_temperature = b_rest.cpu_temperature = b_rest.gpu_temperature = {};
    return a_rest == b_rest && same_temperature(a.cpu_temperature, b.cpu_temperature) &&
           same_temperature(a.gpu_temperature, b.gpu_temperature);
}

bool same(const std::vector<zarvo::ZarvoData>& a, const std::vector<zarvo::ZarvoData>& b, std::size_t count)
{
    if (a.size() < count || b.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

struct Outcome {
    std::vector<zarvo::ZarvoData> samples;
    std::optional<std::string> error;  // what, line, column and cell
};

std::string describe(const zarvo::LogFormatError& error)
{
    return std::string(error.what()) + '|' + std::to_string(error.line()) + '|' + std::to_string(error.column()) +
           '|' + error.cell();
}

// A folder of this process's own, removed when it ends.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("zarvo-follow-fuzz-" + std::to_string(getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& log_file()
{
    static const Folder folder;
    static const fs::path file = folder.path / "run-alpha-performance.csv";
    return file;
}

// A follower with the list it fills, and what a failed read leaves in it.
struct Following {
    zarvo::LogFollower follower;
    std::vector<zarvo::ZarvoData> held;
    zarvo::OnFailure on_failure;
};

void follow_step(Following& following, const std::string& text)
{
    auto& [follower, held, on_failure] = following;
    Outcome whole;
    try {
        whole.samples = zarvo::parse_log_bytes(text, zarvo::path_to_utf8(log_file()));
    } catch (const zarvo::LogFormatError& error) {
        whole.error = describe(error);
    }
    const std::vector<zarvo::ZarvoData> before = held;
    try {
        const zarvo::SamplesUpdate update = follower.read(log_file(), held, on_failure);
        check(!whole.error);
        check(held.size() == whole.samples.size() && same(held, whole.samples, held.size()));
        check(update.kept <= before.size() && update.kept <= held.size() && same(held, before, update.kept));
        if (update.change == zarvo::SamplesChange::unchanged)
            check(held.size() == before.size() && same(held, before, held.size()));
        if (update.change == zarvo::SamplesChange::appended)
            check(update.kept == before.size());
    } catch (const zarvo::LogFormatError& error) {
        check(whole.error && *whole.error == describe(error));
        if (on_failure == zarvo::OnFailure::empty)
            check(held.empty());
        else
            check(held.size() == before.size() && same(held, before, held.size()));
    }
}

}  // namespace

// The input is a series of steps: a byte that says what to do, a byte with
// a length or position, then that many bytes of new text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Following followings[] = {{{}, {}, zarvo::OnFailure::empty}, {{}, {}, zarvo::OnFailure::keep}};
    std::string text;
    std::size_t at = 0;
    for (int steps = 0; at + 2 <= size && steps < 16; ++steps) {
        const std::uint8_t what = data[at];
        const std::size_t amount = data[at + 1];
        at += 2;
        const std::size_t taken = std::min(amount, size - at);
        const std::string piece(reinterpret_cast<const char*>(data + at), taken);
        switch (what % 6) {
        case 0:
        case 1:
            text += piece;  // the log grows
            at += taken;
            break;
        case 2:
            text = piece;  // another log of the same name
            at += taken;
            break;
        case 3:
            text.resize(std::min(text.size(), amount * text.size() / 255));  // shortened
            break;
        case 4:
            if (!text.empty() && !piece.empty())  // changed inside
                text.replace(amount * text.size() / 256, std::min(taken, std::size_t{4}), piece.substr(0, 4));
            at += std::min(taken, std::size_t{4});
            break;
        default:
            break;  // the same bytes again
        }
        std::ofstream(log_file(), std::ios::binary | std::ios::trunc) << text;
        for (Following& following : followings)
            follow_step(following, text);
    }
    return 0;
}
