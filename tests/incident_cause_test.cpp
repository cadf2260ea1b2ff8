// Why an incident happened: one planted drop per session, and the cause and
// evidence the rules give it.

#include "Data/incident_cause.h"
#include "Data/session_incidents.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

using enum IncidentCause;

// A calm sample at 72 Hz (a frame budget of 13.9 ms).
ZarvoData calm()
{
    // Each field sits clear of the cause rules that the cases below probe. The frame time of 13 ms
    // fits the 72 Hz budget (1000 / 72 ≈ 13.9 ms), utilization is 40 % and 50 %, temperatures are
    // 40 and 42, and both levels are 3. Cases change one or two fields from here.
    return {.fps = 72,
            .cpu_level = 3,
            .gup_level = 3,
            .display_refresh_rate = 72,
            .frameTime = 13,
            .system_render_time = 4,
            .cpu_renderer_time = 9,
            .cpu_utilization = 40,
            .gpu_utilization = 50,
            .used_memory = 2000,
            .available_memory = 3000,
            .cpu_temperature = Temperature::real(40.0),
            .gpu_temperature = Temperature::real(42.0),
            .sdk_version = "1.2.0"};
}

constexpr std::size_t session_length = 120;
constexpr std::size_t drop_length = 10;

// What a case changes: in the drop's samples (`in_drop`) or before them.
using Plant = std::function<void(ZarvoData&, bool in_drop)>;

// One row of the table. `name` becomes the test's name through row_name, `cause` and `evidence`
// are the expected finding, and `thresholds` go to both find_incidents and find_causes.
struct CauseCase {
    const char* name;
    Plant plant;
    IncidentCause cause;
    std::string evidence;
    std::size_t drop_first = 80;
    IncidentKind kind = IncidentKind::low_fps;  // what marks the drop
    IncidentThresholds thresholds{};
};

std::vector<ZarvoData> planted(const CauseCase& c)
{
    // Gives each sample its index as timeStamp. It marks the drop with fps 50 for a low_fps case,
    // or invalid_frame 3 for an invalid_frames case. The plant runs after that marking, so it can
    // change any field, including the marks.
    std::vector<ZarvoData> samples(session_length, calm());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].timeStamp = static_cast<std::int64_t>(i);
        const bool in_drop = i >= c.drop_first && i < c.drop_first + drop_length;
        if (in_drop && c.kind == IncidentKind::low_fps)
            samples[i].fps = 50;
        if (in_drop && c.kind == IncidentKind::invalid_frames)
            samples[i].invalid_frame = 3;
        c.plant(samples[i], in_drop);
    }
    return samples;
}

class CauseRules : public testing::TestWithParam<CauseCase> {};

TEST_P(CauseRules, NameThePlantedDropWithItsFigures)
{
    const CauseCase& c = GetParam();
    const std::vector<ZarvoData> samples = planted(c);
    // causes is parallel to incidents index by index. Incidents of other kinds that a plant may
    // cause, such as a temperature one, are skipped. Exactly one incident of the case's kind must
    // match, and it must cover the planted drop exactly.
    const std::vector<Incident> incidents = find_incidents(samples, c.thresholds);
    const auto causes = find_causes(samples, incidents, c.thresholds);
    ASSERT_EQ(causes.size(), incidents.size());
    std::size_t seen = 0;
    for (std::size_t i = 0; i < incidents.size(); ++i) {
        if (incidents[i].kind != c.kind)
            continue;
        ++seen;
        ASSERT_EQ(incidents[i].first, c.drop_first);
        ASSERT_EQ(incidents[i].length, drop_length);
        ASSERT_TRUE(causes[i].has_value());
        // Causes are compared through their keys, so a failure prints a readable name.
        EXPECT_EQ(cause_key(causes[i]->cause), cause_key(c.cause));
        EXPECT_EQ(evidence_text(*causes[i]), c.evidence);
    }
    EXPECT_EQ(seen, 1u);
}

// Wraps a change so that it applies only inside the drop. The calm samples before the drop stay as
// the baseline the evidence quotes, such as the "level 3" in "3 → 1".
const auto in_drop_only = [](auto change) {
    return [change](ZarvoData& s, bool in_drop) {
        if (in_drop)
            change(s);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Table, CauseRules,
    testing::Values(
        CauseCase{"gpu_stepped_down_while_hot",
                  in_drop_only([](ZarvoData& s) {
                      // The GPU goes from level 3 to 1 while at 49.0: thermal throttling. The
                      // evidence quotes the baseline level 3 from the calm samples.
                      s.gup_level = 1;
                      s.gpu_temperature = Temperature::real(49.0);
                  }),
                  thermal_throttling, "GPU level 3 \u2192 1 while the GPU was at 49.0 \u2103"},
        CauseCase{"cpu_stepped_down_while_heating_up",
                  in_drop_only([](ZarvoData& s) {
                      // A CPU step while heating from 40.0 to 42.0, a 2.0 rise, counts as
                      // throttling. With 41.9 (the case below), a 1.9 rise gives unknown.
                      s.cpu_level = 2;
                      s.cpu_temperature = Temperature::real(42.0);
                  }),
                  thermal_throttling, "CPU level 3 \u2192 2 while the CPU heated from 40.0 to 42.0 \u2103"},
        // The order of the rules: a throttled GPU also runs near saturation.
        CauseCase{"throttled_gpu_near_saturation_is_throttling",
                  in_drop_only([](ZarvoData& s) {
                      // The GPU is at 98 % here, which would also qualify as GPU-bound. Throttling
                      // is named instead because its rule comes first.
                      s.gup_level = 2;
                      s.gpu_utilization = 98;
                      s.gpu_temperature = Temperature::real(51.0);
                  }),
                  thermal_throttling, "GPU level 3 \u2192 2 while the GPU was at 51.0 \u2103"},
        CauseCase{"the_unit_that_fell_further_speaks",
                  in_drop_only([](ZarvoData& s) {
                      // The GPU falls one level and the CPU two, both at 50.0. The evidence names
                      // the CPU because it fell further.
                      s.gup_level = 2;
                      s.gpu_temperature = Temperature::real(50.0);
                      s.cpu_level = 1;
                      s.cpu_temperature = Temperature::real(50.0);
                  }),
                  thermal_throttling, "CPU level 3 \u2192 1 while the CPU was at 50.0 \u2103"},
        CauseCase{"level_down_while_cool_is_not_throttling",
                  in_drop_only([](ZarvoData& s) { s.gup_level = 2; }), unknown,
                  "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"heating_just_short_of_the_rise",
                  in_drop_only([](ZarvoData& s) {
                      s.cpu_level = 2;
                      s.cpu_temperature = Temperature::real(41.9);
                  }),
                  unknown, "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"warm_but_just_short_of_hot",
                  [](ZarvoData& s, bool in_drop) {
                      // The GPU reaches 46.9 in the drop, up from 45.5, with a step to level 2. It
                      // is neither hot under the default thresholds nor, with a 1.4 rise, heating,
                      // so the cause is unknown.
                      s.gpu_temperature = Temperature::real(in_drop ? 46.9 : 45.5);
                      if (in_drop)
                          s.gup_level = 2;
                  },
                  unknown, "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"hot_is_judged_against_the_users_threshold",
                  [](ZarvoData& s, bool in_drop) {
                      // The GPU reaches 42.5, a rise of only 0.5. This counts as hot once
                      // thresholds.temperature is 45.0, while 46.9 did not under the default
                      // thresholds. Heat is therefore judged against the user's threshold.
                      s.gpu_temperature = Temperature::real(in_drop ? 42.5 : 42.0);
                      if (in_drop)
                          s.gup_level = 2;
                  },
                  thermal_throttling, "GPU level 3 \u2192 2 while the GPU was at 42.5 \u2103", 80,
                  IncidentKind::low_fps, IncidentThresholds{.temperature = 45.0}},
        CauseCase{"no_baseline_no_step_down",
                  in_drop_only([](ZarvoData& s) {
                      // With drop_first 0, no calm sample comes before the drop, so there is no
                      // baseline level to step down from. The same planting that was throttling at
                      // 80 is unknown here.
                      s.gup_level = 1;
                      s.gpu_temperature = Temperature::real(49.0);
                  }),
                  unknown, "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms",
                  0},
        CauseCase{"available_memory_collapsed",
                  in_drop_only([](ZarvoData& s) { s.available_memory = 1200; }), memory_pressure,
                  "Available memory 3000 \u2192 1200 MB"},
        CauseCase{"available_memory_a_small_share",
                  [](ZarvoData& s, bool in_drop) {
                      // Available memory falls from 400 to 300, which is no collapse to under
                      // half. Yet 300 of 5000 + 300 = 5300 MB is about 5.7 %, printed as 5 %, and
                      // that small share is memory pressure. By contrast, 1200 of a 3000 baseline
                      // (40 %) collapsed, and 1600 (53 %) did not.
                      s.used_memory = 5000;
                      s.available_memory = in_drop ? 300 : 400;
                  },
                  memory_pressure, "Available memory 300 MB, 5 % of 5300 MB"},
        CauseCase{"memory_above_half_the_baseline_is_no_collapse",
                  in_drop_only([](ZarvoData& s) { s.available_memory = 1600; }), unknown,
                  "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"memory_pressure_before_gpu_bound",
                  in_drop_only([](ZarvoData& s) {
                      // Both memory pressure and GPU saturation hold here. Memory pressure is
                      // named because its rule ranks ahead of GPU-bound.
                      s.available_memory = 1000;
                      s.gpu_utilization = 99;
                  }),
                  memory_pressure, "Available memory 3000 \u2192 1000 MB"},
        CauseCase{"gpu_saturated",
                  in_drop_only([](ZarvoData& s) { s.gpu_utilization = 95; }), gpu_bound,
                  "GPU utilization 95 % at GPU level 3"},
        CauseCase{"gpu_at_89_is_not_saturated",
                  in_drop_only([](ZarvoData& s) { s.gpu_utilization = 89; }), unknown,
                  "No cause stands out: GPU utilization 89 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"one_saturated_sample_does_not_decide",
                  [](ZarvoData& s, bool in_drop) {
                      // Only the drop's first sample, at timeStamp 80, is saturated. A single
                      // saturated sample among ten gives unknown.
                      if (in_drop && s.timeStamp == 80)
                          s.gpu_utilization = 99;
                  },
                  unknown, "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"gpu_bound_before_cpu_bound",
                  in_drop_only([](ZarvoData& s) {
                      // GPU utilization of 92 % and a CPU frame time of 20 ms over the 13.9 ms
                      // budget would each qualify. GPU-bound wins by rule order.
                      s.gpu_utilization = 92;
                      s.cpu_renderer_time = 20;
                  }),
                  gpu_bound, "GPU utilization 92 % at GPU level 3"},
        CauseCase{"cpu_frame_time_over_the_budget",
                  in_drop_only([](ZarvoData& s) { s.cpu_renderer_time = 16; }), cpu_bound,
                  "CPU frame time 16 ms over the 13.9 ms frame budget"},
        CauseCase{"cpu_frame_time_within_the_budget",
                  in_drop_only([](ZarvoData& s) { s.cpu_renderer_time = 13; }), unknown,
                  "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 13 ms"},
        CauseCase{"cpu_saturated",
                  in_drop_only([](ZarvoData& s) { s.cpu_utilization = 93; }), cpu_bound,
                  "CPU utilization 93 % at CPU level 3"},
        CauseCase{"cpu_at_89_is_not_saturated",
                  in_drop_only([](ZarvoData& s) { s.cpu_utilization = 89; }), unknown,
                  "No cause stands out: GPU utilization 50 %, CPU utilization 89 %, CPU frame time 9 ms"},
        CauseCase{"compositor_takes_the_budget",
                  in_drop_only([](ZarvoData& s) { s.system_render_time = 8; }), compositor,
                  "System renderer time 8 ms of the 13.9 ms frame budget, app frame time 13 ms"},
        CauseCase{"compositor_under_half_the_budget",
                  in_drop_only([](ZarvoData& s) { s.system_render_time = 6; }), unknown,
                  "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"compositor_while_the_app_is_over_its_budget",
                  in_drop_only([](ZarvoData& s) {
                      // On its own, a system render time of 8 ms is over half the 13.9 ms budget
                      // (6.95 ms), and 6 ms is under it. With the app's frame time at 20 ms, over
                      // the budget, the compositor is not blamed.
                      s.system_render_time = 8;
                      s.frameTime = 20;
                  }),
                  unknown, "No cause stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms"},
        CauseCase{"invalid_frames_have_a_cause_too",
                  in_drop_only([](ZarvoData& s) { s.gpu_utilization = 97; }), gpu_bound,
                  "GPU utilization 97 % at GPU level 3", 80, IncidentKind::invalid_frames}),
    test::row_name);

TEST(IncidentCauses, TemperatureIncidentsHaveNone)
{
    // A single 55.0 sample makes a gpu_temperature incident. It gets no cause (nullopt) even
    // though GPU utilization is 99 %.
    std::vector<ZarvoData> samples(10, calm());
    samples[5].gpu_temperature = Temperature::real(55.0);
    samples[5].gpu_utilization = 99;
    const auto incidents = find_incidents(samples);
    ASSERT_EQ(incidents.size(), 1u);
    ASSERT_EQ(incidents[0].kind, IncidentKind::gpu_temperature);
    EXPECT_EQ(find_causes(samples, incidents), std::vector<std::optional<CauseFinding>>{std::nullopt});
}

// An incident that lies past the samples (a stale list) is judged on what is there.
TEST(IncidentCauses, IncidentBeyondTheSamplesIsUnknownNotACrash)
{
    const std::vector<ZarvoData> samples(5, calm());
    // The incident claims samples 9..12 of a 5-sample session. find_cause still returns a finding,
    // with cause unknown.
    const auto found = find_cause(samples, Incident{.kind = IncidentKind::low_fps, .first = 9, .length = 4});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cause, unknown);
}

std::optional<CauseFinding> with(IncidentCause cause)
{
    // A finding with only a cause and empty evidence, enough for counting.
    return CauseFinding{cause, "", {}};
}

TEST(CauseCountLine, CountsMostFirstAndATieInRuleOrder)
{
    const std::vector<std::optional<CauseFinding>> causes = {
        with(unknown), with(gpu_bound), std::nullopt, with(thermal_throttling), with(gpu_bound), with(unknown),
        with(gpu_bound)};
    // Empty slots are skipped, and causes are listed by count from most to fewest. A list holding
    // only nullopt gives an empty line.
    EXPECT_EQ(cause_count_line(causes), "3 GPU-bound, 2 unknown, 1 thermal throttling");
    EXPECT_EQ(cause_count_line(std::vector<std::optional<CauseFinding>>{std::nullopt}), "");
    // map::at throws for any key not listed. The translated call therefore also checks that
    // cause_count_line asks only for these four keys, with "%1, %2" as the joiner.
    const std::map<std::string_view, std::string> chinese = {
        {"%1 GPU-bound", "%1 次 GPU 瓶颈"}, {"%1 unknown", "%1 次原因未知"},
        {"%1 thermal throttling", "%1 次过热降频"}, {"%1, %2", "%1，%2"}};
    EXPECT_EQ(cause_count_line(causes, [&](std::string_view key) { return chinese.at(key); }),
              "3 次 GPU 瓶颈，2 次原因未知，1 次过热降频");
}

TEST(FillFigures, ReplacesEachMarkerOnceAndLeavesStrayOnes)
{
    const std::vector<std::string> figures = {"98", "%2"};
    // Only "%1" and "%2" have figures. "%2" is filled with the literal "%2" and left as it is,
    // "%3" has no figure and stays, and the "%" after 98 is kept.
    EXPECT_EQ(fill_figures("GPU %1 % at %2, %3", figures), "GPU 98 % at %2, %3");
}

TEST(CauseNames, AreTheStableKeysAndCaptions)
{
    std::vector<std::string> keys;
    std::vector<std::string> captions;
    // incident_causes is walked in its own order, which matches the rule order the cases above
    // rely on: thermal, memory, GPU, CPU, compositor, unknown.
    for (IncidentCause cause : incident_causes) {
        keys.emplace_back(cause_key(cause));
        captions.emplace_back(cause_caption(cause));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"thermal_throttling", "memory_pressure", "gpu_bound", "cpu_bound",
                                              "compositor", "unknown"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"Thermal throttling", "Memory pressure", "GPU-bound", "CPU-bound",
                                                  "Compositor", "Unknown"}));
}

}  // namespace
}  // namespace zarvo
