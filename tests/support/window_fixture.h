#pragma once
// A window on a fresh home directory, with the stand-in adb behind it, notices
// recorded and the folder opener replaced. Tests drive the event loop.

#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"
#include "export_steps.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/opener_recorder.h"
#include "support/recorders.h"
#include "support/temp_home.h"
#include "zarvo_graph_window.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>

namespace zarvo::test {

class WindowFixture : public CoreServicesTest {
protected:
    void SetUp() override
    {
        get_device().device_connect_status = ZARVO_DEVICE_STATUS::Disconnected;
        get_device().reset();
    }

    std::unique_ptr<ZarvoGraphWindow> open_window(bool start_workers, std::optional<bool> read_markers = {})
    {
        WindowOptions options;
        options.read_markers = read_markers;
        options.run_event_loop = false;
        options.start_workers = start_workers;
        options.adb_location = {{headset.adb(), headset.apk_path()}};
        return std::make_unique<ZarvoGraphWindow>(options);
    }

    // Runs the event loop until `done` holds, at most `ms` milliseconds.
    static bool wait_until(const std::function<bool()>& done, int ms = 5000)
    {
        return QTest::qWaitFor(done, ms);
    }

    // A pass of the chart updater that re-reads the shown app's log, as the
    // first pass a second after the last re-read does.
    static void reread(ZarvoGraphWindow& window)
    {
        window.chart_updater.start_update_file_time = steady_seconds() - 1.01;
        window.chart_updater.chart_pass();
    }

    // The export as the window runs it, with no window: its steps against the
    // stand-in, then what they came to told (the notices are recorded).
    // Returns whether the folder would be opened.
    bool export_without_window()
    {
        ADBManager adb(headset.adb(), headset.apk_path());
        ExportOutcome outcome;
        try {
            outcome = run_export_steps(adb);
        } catch (...) {
            outcome = failed_export(std::current_exception());
        }
        tell_export_outcome(outcome);
        return outcome.open_folder;
    }

    std::filesystem::path store() const { return home.path() / ".tempcsv" / "Performance"; }

    NoticeRecorder notices;
    OpenerRecorder opener;
    FakeHeadset headset{no_headset()};
};

}  // namespace zarvo::test
