// Samples written as a log read back as the same samples.

#include "Data/csv_reader.h"
#include "Data/log_writer.h"
#include "support/session_logs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zarvo {
namespace {

TEST(LogWriter, ReadsBackAsTheSameSamples)
{
    std::vector<ZarvoData> samples = test::steady_samples(5);
    // Each sample holds something the writer must quote or keep: a comma with quotes, a line
    // break, a negative temperature, a NaN temperature and a negative timestamp.
    samples[0].sdk_version = "1.2, \"beta\"";
    samples[1].single_pass = "a\nb";
    samples[2].cpu_temperature = Temperature::real(-3.5);
    samples[3].gpu_temperature = Temperature::real(std::nan(""));
    samples[4].cpu_temperature = Temperature::real(45);
    samples[4].timeStamp = -7;
    const test::TempDir dir;
    const auto file = dir.path() / "1-com.x-performance.csv";
    write_log_file(file, samples);
    const std::vector<ZarvoData> read = read_log_file(file);
    ASSERT_EQ(read.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // NaN never equals itself, so sample 3 is checked as a NaN still marked real instead of
        // with ==.
        if (i == 3) {
            EXPECT_TRUE(std::isnan(read[i].gpu_temperature.value));
            EXPECT_TRUE(read[i].gpu_temperature.is_real);
            continue;
        }
        EXPECT_EQ(read[i], samples[i]) << i;
    }
    // Exactly one entry is left in the folder, so writing leaves no other file beside the log.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(LogWriter, AFolderInTheWayIsAnErrorAndLeavesNothing)
{
    const test::TempDir dir;
    const auto file = dir.path() / "log.csv";
    // The folder takes the log's name, so the write cannot put a file at that path.
    std::filesystem::create_directory(file);
    EXPECT_THROW(write_log_file(file, test::steady_samples(2)), OSError);
    // Only the folder in the way is there: no part of the log is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace zarvo
