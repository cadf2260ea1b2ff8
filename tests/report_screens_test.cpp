// The screen's pictures in the session report: which ones a long session
// keeps, how they are embedded, and how large the page grows for a session
// of 10,000 pictures.

#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include "Data/screen_captures.h"
#include "Data/utf8.h"
#include "Report/report_screens.h"
#include "Report/session_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
using testing::HasSubstr;

namespace fs = std::filesystem;

std::vector<ScreenCapture> every(std::size_t count, std::size_t step)
{
    std::vector<ScreenCapture> captures;
    for (std::size_t i = 0; i < count; ++i)
        captures.push_back({"screen-" + std::to_string(i) + ".jpg", i * step, 0});
    return captures;
}

Incident worst_at(std::size_t sample)
{
    Incident incident;
    incident.first = sample;
    incident.length = 1;
    incident.worst = sample;
    return incident;
}

struct ChoiceCase {
    const char* name;
    std::size_t pictures;                // one every 5 samples
    std::vector<std::size_t> worst;      // the incidents' worst samples
    std::size_t limit;
    std::vector<std::size_t> chosen;
};

class ReportPictureChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ReportPictureChoice, IncidentsFirstThenEvenlySpaced)
{
    const auto& c = GetParam();
    std::vector<Incident> incidents;
    for (const std::size_t sample : c.worst)
        incidents.push_back(worst_at(sample));
    EXPECT_EQ(pictures_for_report(every(c.pictures, 5), incidents, c.limit), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPictureChoice,
    testing::Values(ChoiceCase{"AllWhenFew", 4, {}, 10, {0, 1, 2, 3}},
                    ChoiceCase{"EvenlySpaced", 11, {}, 3, {0, 5, 10}},
                    ChoiceCase{"NearestIncidentsFirst", 11, {41, 22}, 2, {4, 8}},
                    ChoiceCase{"IncidentsThenTheRestSpread", 11, {41}, 3, {0, 8, 10}},
                    ChoiceCase{"TwoIncidentsOnePicture", 11, {40, 41}, 2, {0, 8}},
                    ChoiceCase{"NoPictures", 0, {3}, 5, {}}),
    test::row_name);

TEST(ReportBase64, StandardVectors)
{
    for (const auto& [plain, coded] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
             {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00\xfe", 3), "/wD+"}})
        EXPECT_EQ(base64(plain), coded) << plain;
}

class ReportWithScreens : public testing::Test {
protected:
    // `count` pictures, one a second of a session of as many samples, each
    // file `bytes` long.
    ReportInput session_with_pictures(std::size_t count, std::size_t bytes)
    {
        samples_ = test::steady_samples(static_cast<int>(count));
        for (int i : {100, 101, 102, 4000, 9000})
            if (static_cast<std::size_t>(i) < samples_.size())
                samples_[static_cast<std::size_t>(i)].fps = 30;
        folder_ = home_.path() / "Screens";
        fs::create_directories(folder_);
        CaptureList list{"1662357787-com.zarvo.demo-performance.csv", {}};
        std::string picture = "\xff\xd8\xff\xe0";
        picture.resize(bytes, 'j');
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "screen-" + std::to_string(i) + ".jpg";
            std::ofstream(folder_ / name, std::ios::binary) << picture;
            list.captures.push_back({name, i, samples_[i].timeStamp});
        }
        write_captures(folder_, list);
        ReportInput input;
        input.app = "com.zarvo.demo";
        input.samples = samples_;
        input.screens = ReportScreens{folder_, read_captures(folder_)};
        return input;
    }

    static std::size_t count_of(const std::string& page, const std::string& part)
    {
        std::size_t count = 0;
        for (auto at = page.find(part); at != std::string::npos; at = page.find(part, at + 1))
            ++count;
        return count;
    }

    test::TempHome home_;
    fs::path folder_;
    std::vector<ZarvoData> samples_;
};

// 10,000 pictures give a page no larger than the page without them and the
// limit's worth of pictures; the page says how many it left out, and every
// incident's row names a picture the page holds.
TEST_F(ReportWithScreens, TenThousandPicturesStayWithinTheBound)
{
    constexpr std::size_t picture_bytes = 30 * 1024;
    ReportInput input = session_with_pictures(10'000, picture_bytes);
    const std::string page = render_report(input);
    ReportInput bare = input;
    bare.screens.reset();
    const std::size_t without = render_report(bare).size();
    const std::size_t per_picture = (picture_bytes + 2) / 3 * 4 + 400;
    EXPECT_LE(page.size(), without + report_picture_limit * per_picture + 4096);
    EXPECT_EQ(count_of(page, "<img id=\"screen-"), report_picture_limit);
    EXPECT_EQ(count_of(page, "src=\"data:image/jpeg;base64,"), report_picture_limit);
    EXPECT_THAT(page, HasSubstr(std::to_string(10'000 - report_picture_limit) + " of 10000 left out"));
    // The pictures nearest the incidents are among those kept.
    for (const char* sample : {"\"100\"", "\"4000\"", "\"9000\""})
        EXPECT_THAT(page, HasSubstr(std::string("data-sample=") + sample));
    const std::regex cell("data-picture=\"(screen-\\d+)\"");
    std::size_t cells = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell); it != std::sregex_iterator(); ++it, ++cells)
        EXPECT_THAT(page, HasSubstr("id=\"" + (*it)[1].str() + "\""));
    EXPECT_EQ(cells, 3u);  // one per incident
}

TEST_F(ReportWithScreens, FewPicturesAllEmbeddedAndOversizedOnesLeftOut)
{
    ReportInput input = session_with_pictures(6, 2000);
    std::ofstream(folder_ / "screen-3.jpg", std::ios::binary) << std::string(report_picture_bytes + 1, 'x');
    fs::remove(folder_ / "screen-4.jpg");
    const std::string page = render_report(input);
    EXPECT_EQ(count_of(page, "<img id=\"screen-"), 4u);
    EXPECT_THAT(page, HasSubstr("4 pictures of the headset's screen"));
    EXPECT_THAT(page, HasSubstr("; 2 of 6 left out"));
    EXPECT_THAT(page, HasSubstr("<th>Screen</th>"));
}

// On a clock with a pause each picture sits at its sample's time, where the
// charts draw that sample, not at its index: 20 samples, 40 s of pause, 20 more.
TEST_F(ReportWithScreens, PicturesSitAtTheirSamplesTimesOnTheLogsClock)
{
    ReportInput input = session_with_pictures(40, 100);
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].timeStamp = 1'700'000'000 + static_cast<std::int64_t>(i < 20 ? i : i + 40);
    input.samples = samples_;
    const std::string page = render_report(input);
    // The charts end at 79 s: sample 10 at 10 s, sample 30 at 70 s.
    EXPECT_THAT(page, HasSubstr("style=\"left:12.66%\" data-time=\"10\" data-sample=\"10\">"));
    EXPECT_THAT(page, HasSubstr("style=\"left:88.61%\" data-time=\"70\" data-sample=\"30\">"));
    EXPECT_THAT(page, HasSubstr("style=\"left:100.00%\" data-time=\"79\" data-sample=\"39\">"));
}

TEST_F(ReportWithScreens, WithoutPicturesThePageIsAsBefore)
{
    ReportInput input = session_with_pictures(3, 100);
    input.screens.reset();
    const std::string page = render_report(input);
    EXPECT_THAT(page, testing::Not(HasSubstr("id=\"screens\"")));
    EXPECT_THAT(page, testing::Not(HasSubstr("<th>Screen</th>")));
    // The incident table ends at the causes' columns, with no Screen column after them.
    EXPECT_THAT(page, HasSubstr("<th>Cause</th><th>Evidence</th></tr></thead>"));
}

}  // namespace
}  // namespace zarvo
