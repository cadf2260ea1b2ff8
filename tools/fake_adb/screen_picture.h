#pragma once
// What the simulated headset's screen shows: the running app's name and the
// number of its log's newest sample in large digits, on a colour that goes
// from green to red as the frame rate falls below the refresh rate. The
// number is also in the PNG's text chunk "sample" (and the app in "app"), so
// that a test can read what a picture shows.

#include "headset_simulation.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

namespace fake_adb {

struct Screen {
    std::string app;
    std::optional<std::int64_t> sample;  // nothing while no row is written
    int fps = 0;
    int refresh_rate = 0;
    bool black = false;  // protected content: every pixel black
};

// The screen of a live headset at second `now`, its recording begun at
// `started` (nothing: not recording).
Screen live_screen(const Simulation& simulation, std::optional<std::int64_t> started, std::int64_t now);

// The PNG of `screen`, 1280 x 720 (two eyes side by side).
QByteArray draw_screen(const Screen& screen);

}  // namespace fake_adb
