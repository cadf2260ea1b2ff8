#pragma once
// The window's screen captures: the "Capture screen" box and its interval on
// the Performance tab, and the recorder that keeps the pictures of the shown
// log under ZarvoPerformanceData/Screens/<log file name>/. The chart updater
// hands it each re-read's newest samples; the pictures reach the Session tab.

#include "Common/screen_capture.h"
#include "Data/zarvo_data.h"

#include <atomic>
#include <string>
#include <vector>

class QCheckBox;
class QSpinBox;
class QWidget;

namespace zarvo {

class ZarvoGraphWindow;

class WindowScreens {
public:
    explicit WindowScreens(ZarvoGraphWindow& window);

    // The box and the interval in one row.
    QWidget* make_controls(QWidget* parent);
    void start() { recorder.start(); }
    // Stops the recorder while the UI thread keeps serving its hand-offs.
    void stop();

    // After a re-read of the shown app's log `log` (on the updater's thread,
    // under the window's lock): the pull it reflects ended at `pulled_at`.
    void samples_read(const std::string& log, const std::vector<ZarvoData>& samples, double pulled_at);

    ScreenRecorder recorder;
    QCheckBox* capture_box = nullptr;
    QSpinBox* interval_box = nullptr;

private:
    void apply_settings();

    ZarvoGraphWindow& window_;
};

}  // namespace zarvo
