/*
 * Generates synthetic CSV performance log rows that are fully determined by their inputs. row
 * picks one of two app profiles, then derives each figure from hash-based draws in [0, 1). Those
 * draws are keyed by seed, stream and second (or five-second block), and are combined with sine
 * waves over the time since the recording began. log_text builds a whole log in memory, while
 * write_log streams the same bytes to a file.
 */
#include "log_rows/log_rows.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace zarvo::log_rows {
namespace {

// How an app loads the headset; the apps take these in turn.
struct AppProfile {
    int refresh_rate;
    int eye_width;
    int eye_height;
    int foveation_level;
    const char* single_pass;
    double cpu_load;       // utilisation (%) around which the load moves
    double gpu_load;
    int memory_floor;      // MB in use right after a clean-up
    int memory_cycle;      // seconds from one clean-up to the next
    const char* sdk_version;
};

// The app number is taken modulo the profile count, so app 2 uses the first profile again.
constexpr AppProfile profiles[] = {
    {90, 1920, 1920, 2, "1", 48, 66, 1650, 47, "1.2.0"},
    {72, 1440, 1584, 1, "0", 34, 52, 2280, 71, "1.1.4"},
};

constexpr int device_memory = 6144;  // MB

// Independent random streams, one per figure that needs one.
enum class Stream : std::uint64_t {
    // Numbering starts at 1. own() turns a stream into stream * 64 + app, so for app 1 cpu_slow
    // (6) becomes 385, which keeps the per-app waves and memory phase distinct for apps below 64.
    drop_block = 1,
    drop_length,
    drop_depth,
    frame_jitter,
    invalid_frames,
    cpu_slow,
    cpu_fast,
    cpu_noise,
    gpu_slow,
    gpu_fast,
    gpu_noise,
    render_noise,
    memory_phase,
    memory_noise,
    system_memory,
    temperature_noise,
};

// Scrambles all 64 bits so that neighbouring inputs give unrelated outputs. Unsigned arithmetic
// wraps, so the multiplications have defined overflow.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// A number in [0, 1) fixed by the seed, the stream and n.
double unit(std::uint64_t seed, Stream stream, std::int64_t n)
{
    const auto key = mix(seed ^ mix(static_cast<std::uint64_t>(stream))) ^ static_cast<std::uint64_t>(n);
    // The top 53 bits times 2^-53 give an exactly representable double that is below 1.
    return static_cast<double>(mix(key) >> 11) * 0x1.0p-53;
}

// A smooth swing in [-1, 1] with the given period, its phase fixed by the seed.
double wave(std::uint64_t seed, Stream stream, std::int64_t elapsed, double period)
{
    // The phase comes from draw 0 of the stream, so each seed and stream pair keeps one phase for
    // every second.
    const double phase = 2 * std::numbers::pi * unit(seed, stream, 0);
    return std::sin(2 * std::numbers::pi * static_cast<double>(elapsed) / period + phase);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    // C++ division truncates toward zero, so one is subtracted when the signs differ and there is
    // a remainder. floor_div(-1, 5) is -1, and floor_div(7, 5) is 1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int clamp_round(double value, int low, int high)
{
    return std::clamp(static_cast<int>(std::lround(value)), low, high);
}

// One decimal, written without the C library so that no locale can turn the
// point into a comma.
std::string one_decimal(double value)
{
    // -0.26 gives tenths -3, whole 0 and fraction -3, so the text is "-0.3". -0.04 rounds to 0
    // tenths and gives "0.0".
    const long long tenths = std::llround(value * 10);
    const long long whole = tenths / 10;
    const long long fraction = tenths % 10;
    std::string text = (tenths < 0 && whole == 0) ? "-0" : std::to_string(whole);
    return text + "." + std::to_string(fraction < 0 ? -fraction : fraction);
}

}  // namespace

const std::string& header()
{
    static const std::string header =
        "timeStamp,fps,cpu_level,gpu_level,eyebuffer_width,eyebuffer_height,refresh_rate,invalid_frame,"
        "frame_time,system_render_time,cpu_frame_time,foveation_level,single_pass,cpu_utilization,"
        "gpu_utilization,used_memory,available_memory,cpu_temperature,gpu_temperature,sdk_version\n";
    return header;
}

std::string row(std::uint64_t seed, std::size_t app, std::int64_t started, std::int64_t t)
{
    const AppProfile& p = profiles[app % std::size(profiles)];
    // Seconds before `started` count as elapsed 0 for the waves, the memory cycle and the warm-up.
    const std::int64_t elapsed = std::max<std::int64_t>(0, t - started);
    const auto own = [&](Stream stream) { return static_cast<Stream>(static_cast<std::uint64_t>(stream) * 64 + app); };

    // Frame drops come in short spells of one to three seconds.
    const std::int64_t block = floor_div(t, 5);
    // About 14% of five-second blocks hold a spell lasting 1 + floor(3u) seconds from the block's
    // first second. With u = 0.7 the spell covers offsets 0 to 2.
    const bool drop = unit(seed, Stream::drop_block, block) < 0.14 &&
                      t - block * 5 < 1 + static_cast<std::int64_t>(3 * unit(seed, Stream::drop_length, block));
    // In a drop at 90 Hz the rate is 55.8 to 78.3, rounded and kept within 1 to 88. Outside drops
    // it is the full rate, or one less for about 35% of seconds.
    const int fps = drop ? clamp_round(p.refresh_rate * (0.62 + 0.25 * unit(seed, Stream::drop_depth, t)), 1,
                                       p.refresh_rate - 2)
                         : p.refresh_rate - (unit(seed, Stream::frame_jitter, t) < 0.35 ? 1 : 0);
    const int invalid_frames =
        drop ? (p.refresh_rate - fps) / 3 + 1 + static_cast<int>(3 * unit(seed, Stream::invalid_frames, t)) : 0;

    // The waves run on elapsed time, so their pattern restarts with each recording, while the ±3
    // noise follows the absolute second. A drop adds 18 points.
    const int cpu = clamp_round(p.cpu_load + 14 * wave(seed, own(Stream::cpu_slow), elapsed, 113) +
                                    7 * wave(seed, own(Stream::cpu_fast), elapsed, 29) +
                                    6 * (unit(seed, Stream::cpu_noise, t) - 0.5) + (drop ? 18 : 0),
                                3, 99);
    const int gpu = clamp_round(p.gpu_load + 16 * wave(seed, own(Stream::gpu_slow), elapsed, 89) +
                                    6 * wave(seed, own(Stream::gpu_fast), elapsed, 23) +
                                    6 * (unit(seed, Stream::gpu_noise, t) - 0.5) + (drop ? 22 : 0),
                                5, 99);

    // Memory climbs steadily until the app cleans up, then starts again.
    const auto phase = static_cast<std::int64_t>(p.memory_cycle * unit(seed, own(Stream::memory_phase), 0));
    // A sawtooth of 5 MB a second. With the first profile it runs from 1650 to 1880 plus up to 11
    // MB of noise, then falls back. Elapsed is never negative, so the remainder never is either.
    const int used = p.memory_floor + static_cast<int>(5 * ((elapsed + phase) % p.memory_cycle)) +
                     static_cast<int>(12 * unit(seed, Stream::memory_noise, t));
    // Besides the app's own use, 1900 MB plus up to 39 MB of noise is taken from the device total.
    const int available =
        device_memory - used - 1900 - static_cast<int>(40 * unit(seed, Stream::system_memory, t));

    // The headset warms up over the first quarter of an hour of recording.
    const double warm_up = 1 - std::exp(-static_cast<double>(elapsed) / 720);
    // The same ±0.15 is added to the CPU temperature and subtracted from the GPU's.
    const double noise = 0.3 * (unit(seed, Stream::temperature_noise, t) - 0.5);
    const double cpu_temperature = 33.0 + 12.0 * warm_up + 1.5 * (cpu - 50) / 50.0 + noise;
    const double gpu_temperature = 34.0 + 13.5 * warm_up + 1.5 * (gpu - 50) / 50.0 - noise;

    // The order must match header(). cpu 48 gives level 1 + 48 / 22 = 3, 90 fps gives a frame time
    // of 11 ms, and a drop raises foveation by one up to 3.
    const std::string cells[] = {
        std::to_string(t),
        std::to_string(fps),
        std::to_string(std::clamp(1 + cpu / 22, 0, 5)),
        std::to_string(std::clamp(1 + gpu / 20, 0, 5)),
        std::to_string(p.eye_width),
        std::to_string(p.eye_height),
        std::to_string(p.refresh_rate),
        std::to_string(invalid_frames),
        std::to_string(clamp_round(1000.0 / fps, 1, 1000)),
        std::to_string(2 + static_cast<int>(3 * unit(seed, Stream::render_noise, t)) + (drop ? 2 : 0)),
        std::to_string(clamp_round(3 + cpu / 9.0, 1, 100)),
        std::to_string(std::min(3, p.foveation_level + (drop ? 1 : 0))),
        p.single_pass,
        std::to_string(cpu),
        std::to_string(gpu),
        std::to_string(used),
        std::to_string(available),
        one_decimal(cpu_temperature),
        one_decimal(gpu_temperature),
        p.sdk_version,
    };
    std::string row;
    for (const auto& cell : cells) {
        // A comma goes before every cell except the first.
        if (!row.empty())
            row += ',';
        row += cell;
    }
    return row + "\n";
}

std::string log_text(std::size_t rows, std::uint64_t seed, std::size_t app, std::int64_t started)
{
    std::string text = header();
    // Zero rows give the header alone.
    for (std::size_t i = 0; i < rows; ++i)
        text += row(seed, app, started, started + static_cast<std::int64_t>(i));
    return text;
}

std::size_t write_log(const std::filesystem::path& file, std::size_t rows, std::uint64_t seed, std::size_t app,
                      std::int64_t started)
{
    // Binary mode keeps "\n" unchanged, so the file's bytes equal log_text's.
    std::ofstream out(file, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    out << header();
    for (std::size_t i = 0; i < rows; ++i)
        out << row(seed, app, started, started + static_cast<std::int64_t>(i));
    out.flush();
    // Checked after the flush, so a failure while writing buffered rows also throws.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return static_cast<std::size_t>(std::filesystem::file_size(file));
}

}  // namespace zarvo::log_rows
