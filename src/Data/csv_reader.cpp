#include "Data/csv_reader.h"

#include "Data/errors.h"
#include "Data/large_memory.h"
#include "Data/log_file.h"
#include "Data/log_parser.h"
#include "Data/mapped_file.h"
#include "Data/utf8.h"

#include <algorithm>
#include <system_error>

namespace zarvo {
namespace fs = std::filesystem;

std::vector<ZarvoData> read_log_file(const fs::path& file)
{
    // Seen in place and parsed once: nothing is kept for a read to follow.
    const std::string name = path_to_utf8(file);
    ByteBuffer unmapped;
    const MappedFile mapped(file, name, unmapped);
    const std::string_view bytes = mapped.bytes();
    std::vector<ZarvoData> samples;
    // Room for about as many rows as the first ones suggest, so that the
    // list does not copy itself as it grows (a long log makes its own).
    const std::string_view start = bytes.substr(0, 64 * 1024);
    if (const std::size_t feeds = static_cast<std::size_t>(std::count(start.begin(), start.end(), '\n')); feeds > 0) {
        samples.reserve(bytes.size() / (start.size() / feeds) * 17 / 16 + 64);
        advise_large_buffer(samples.data(), samples.capacity() * sizeof(ZarvoData));
    }
    std::string converted;
    parse_log_bytes_from(bytes, name, LogPlace{}, samples, converted);
    return samples;
}

bool is_performance_log_name(std::string_view file_name)
{
    // A log's markers lie beside it under its name and are no log.
    return file_name.find("performance") != std::string_view::npos && !file_name.ends_with(".markers.json");
}

std::optional<std::string_view> app_name_of(std::string_view file_name)
{
    const std::size_t first = file_name.find('-');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = file_name.substr(first + 1);
    return rest.substr(0, rest.find('-'));
}

CSVReader::CSVReader(std::filesystem::path temp_csv_dir)
    : csv_path(std::move(temp_csv_dir)), csv_dir(csv_path / "Performance")
{
}

std::pair<std::vector<std::string>, AppLogs> CSVReader::get_csv_names()
{
    names = {};
    name_and_path = {};
    found_at_.clear();
    std::error_code error;
    if (!fs::is_directory(csv_dir, error))
        return {names, name_and_path};
    walk(csv_dir);
    for (auto& [app, logs] : name_and_path)
        std::sort(logs.begin(), logs.end());
    return {names, name_and_path};
}

// Top-down and depth-first: a directory's own files come before everything in
// its subdirectories, each in the order the file system lists them. Links to
// directories are not followed; a directory that cannot be listed is passed over.
void CSVReader::walk(const fs::path& dir)
{
    std::vector<fs::path> subdirectories;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code type_error;
        if (entry->is_directory(type_error)) {
            if (!entry->is_symlink(type_error))
                subdirectories.push_back(entry->path());
            continue;
        }
        add_file(entry->path());
    }
    for (const auto& subdirectory : subdirectories)
        walk(subdirectory);
}

void CSVReader::add_file(const fs::path& file)
{
    const std::string name = path_to_utf8(file.filename());
    if (!is_performance_log_name(name))
        return;
    const auto app = app_name_of(name);
    if (!app) {
        // Such a log names no app; skipping it keeps the other apps listed.
        if (skipped_names_.insert(name).second)
            hand_up_report(error_report(
                ValueError("skipped the performance log \"" + name + "\": its name holds no \"-\" before the app name")));
        return;
    }
    auto [logs, is_new_app] = name_and_path.try_emplace(std::string(*app));
    if (is_new_app)
        names.emplace_back(*app);
    logs->second.push_back(name);
    found_at_.try_emplace(name, file);
}

std::optional<fs::path> CSVReader::newest_log(const std::string& app_name) const
{
    const auto logs = name_and_path.find(app_name);
    if (logs == name_and_path.end() || logs->second.empty())
        return std::nullopt;
    const std::string& newest = logs->second.back();
    const auto found = found_at_.find(newest);
    fs::path file = found != found_at_.end() ? found->second : csv_dir / path_from_utf8(newest);
    std::error_code error;
    if (!fs::exists(file, error))
        return std::nullopt;
    return file;
}

std::vector<ZarvoData> CSVReader::read_file(const std::string& app_name)
{
    if (const auto file = newest_log(app_name))
        return read_log_file(*file);
    return {};
}

SamplesUpdate CSVReader::read_file(const std::string& app_name, std::vector<ZarvoData>& samples,
                                   OnFailure on_failure)
{
    if (const auto file = newest_log(app_name))
        return follower_.read(*file, samples, on_failure);
    follower_.forget();
    if (samples.empty())
        return {SamplesChange::unchanged, 0};
    samples.clear();
    return {SamplesChange::replaced, 0};
}

std::string_view CSVReader::get_data_from_array(std::span<const std::string_view> row, std::size_t index,
                                                std::string_view fallback)
{
    return zarvo::get_data_from_array(row, index, fallback);
}

}  // namespace zarvo
