#include "chart_updater.h"

#include "Common/failure_filter.h"
#include "Common/ui_thread.h"
#include "log_problem.h"
#include "zarvo_graph_window.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace zarvo {

ChartUpdater::ChartUpdater(ZarvoGraphWindow& window)
    : start_update_file_time(steady_seconds()),
      window_(window),
      reviewer_(window.incident_thresholds, [&window](std::shared_ptr<const SessionReview> review) {
          if (window.session_tab)
              window.session_tab->show_review(std::move(review));
      })
{
}

void ChartUpdater::start()
{
    thread_.start("zarvo-charts", [this] { update_graph(); });
}

void ChartUpdater::update_graph()
{
    FailureFilter failures;
    while (!thread_.stop_requested()) {
        try {
            // Most passes only redraw; a run of failed re-reads is one run.
            if (chart_pass())
                failures.clear();
        } catch (...) {
            // The screen keeps what it shows; a failed re-read is tried again
            // at the next one-second re-read.
            failures.report(std::current_exception());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChartUpdater::chart_pass()
{
    std::exception_ptr failure;
    const bool reread = draw_pass(failure);
    // Whatever the pass did to the samples, also when its re-read failed.
    reviewer_.follow(csv_datas, samples_generation_, samples_app_, window_.markers.snapshot().markers);
    // The user learns why the view stays empty, until a re-read succeeds or
    // no app is shown any more.
    if (reread)
        tell_log_problem(failure && samples_app_ ? log_problem_text(*samples_app_, failure) : std::string());
    else if (!samples_app_)
        tell_log_problem({});
    if (failure)
        std::rethrow_exception(failure);
    return reread;
}

void ChartUpdater::tell_log_problem(const std::string& text)
{
    if (text == log_problem_)
        return;
    if (run_on_ui_thread([&] { window_.show_log_problem(text); }))
        log_problem_ = text;
}

bool ChartUpdater::draw_pass(std::exception_ptr& failure)
{
    if (window_.names.get()->empty()) {
        csv_datas.clear();
        samples_app_.reset();
        show_samples(-1, ZarvoData{});
        return false;
    }
    if (window_.click_graph && !csv_datas.empty()) {
        const auto count = static_cast<std::int64_t>(csv_datas.size());
        const std::int64_t index = window_.graph_select_index;
        const std::int64_t marker = index < count ? index : count - 1;
        show_samples(marker, csv_datas[static_cast<std::size_t>(marker)]);
        return false;
    }
    const std::string app = window_.shown_app.get();
    if (app.empty())
        return false;
    bool reread = false;
    if (const double now = steady_seconds(); now - start_update_file_time > 1.0) {
        start_update_file_time = now;
        std::optional<SamplesUpdate> read;
        try {
            read = read_samples(app);
        } catch (...) {
            // Passed on to the loop, which logs it, once the screen is settled.
            failure = std::current_exception();
        }
        take_samples(app, read);
        follow_markers();
        reread = true;
    }
    if (!csv_datas.empty())
        show_samples(-1, csv_datas.back());
    return reread;
}

SamplesUpdate ChartUpdater::read_samples(const std::string& app)
{
    // The shown app's samples stay through a failed re-read; those of
    // another app are given up either way.
    const OnFailure on_failure = app == samples_app_ ? OnFailure::keep : OnFailure::empty;
    SamplesUpdate update;
    std::string log;
    double pulled_at = 0;
    {
        const std::scoped_lock guard(window_.lock);
        const auto& names = window_.csv_reader.name_and_path;
        const auto logs = names.find(app);
        samples_log_ = logs == names.end() || logs->second.empty()
                           ? std::string()
                           : *std::max_element(logs->second.begin(), logs->second.end());
        update = window_.csv_reader.read_file(app, csv_datas, on_failure);
        if (const auto read = names.find(app); read != names.end() && !read->second.empty())
            log = read->second.back();
        pulled_at = window_.pull_ended;
    }
    // The screen's pictures pair with these samples.
    if (!log.empty() && !csv_datas.empty())
        window_.screens.samples_read(log, csv_datas, pulled_at);
    return update;
}

void ChartUpdater::follow_markers()
{
    if (csv_datas.empty()) {
        window_.markers.follow_log(samples_log_, std::nullopt, std::nullopt);
        return;
    }
    window_.markers.follow_log(samples_log_, static_cast<double>(csv_datas.front().timeStamp),
                               static_cast<double>(csv_datas.back().timeStamp));
}

void ChartUpdater::take_samples(const std::string& app, std::optional<SamplesUpdate> read)
{
    if (app == samples_app_) {
        // An empty re-read empties the samples and the screen keeps what it
        // shows; a failed one leaves both as they were.
        if (read && read->change != SamplesChange::unchanged)
            ++samples_generation_;
        return;
    }
    samples_app_ = app;
    // A failed read of another app has left no samples.
    ++samples_generation_;
    if (csv_datas.empty())
        show_samples(-1, ZarvoData{});
}

void ChartUpdater::show_samples(std::int64_t marker, const ZarvoData& shown)
{
    // A pass that would draw exactly what is on screen is skipped: same
    // samples, window, marker and values.
    const double period = window_.time_perid;
    const ScreenState state =
        csv_datas.empty() ? ScreenState{} : ScreenState{false, samples_generation_, period, marker};
    if (state == on_screen_)
        return;
    const std::vector<std::int64_t> line = marker < 0 ? std::vector<std::int64_t>{} : std::vector{marker};
    const bool shown_now = run_on_ui_thread([&] {
        window_.graph->update(csv_datas, line, period);
        window_.update_item(shown);
    });
    if (shown_now)
        on_screen_ = state;
}

}  // namespace zarvo
