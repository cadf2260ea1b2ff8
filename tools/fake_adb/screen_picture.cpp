/*
 * Builds the picture of a simulated headset's screen at a given second and encodes it as PNG.
 * live_screen asks running_app which app runs now, counts the seconds since the recording began in
 * which that same app ran to get the newest sample number, and reads the frame rate and refresh
 * rate from the comma-separated cells of log_row's output. draw_screen then makes sure a Qt GUI
 * application exists, paints the same text into each 640-pixel eye half on a rate-dependent
 * colour, and writes the sample and app into PNG text chunks.
 */
#include "screen_picture.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

namespace fake_adb {
namespace {

// Splits on commas. An empty row gives no cells, a trailing comma adds no empty last cell, and a
// line end stays in the last cell.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::stringstream in(row);
    std::string cell;
    while (std::getline(in, cell, ','))
        out.push_back(cell);
    return out;
}

// A column past the end or text stoi rejects (invalid or out of range) gives 0. stoi reads only
// the leading digits, so "60\n" gives 60.
int number_in(const std::vector<std::string>& row, std::size_t column)
{
    try {
        return column < row.size() ? std::stoi(row[column]) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Text needs a font database, which needs an application object; the
// stand-in makes one only for a picture, off any screen.
void need_application()
{
    if (QCoreApplication::instance())
        return;
    // Kept static because the application keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 3;
    static char name[] = "fake_adb";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // Qt's remarks (no runtime folder, say) are no part of adb's answer.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Static, so the application is made once and lives until the process ends.
    static const auto application = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

Screen live_screen(const Simulation& simulation, std::optional<std::int64_t> started, std::int64_t now)
{
    Screen screen;
    const std::size_t app = running_app(simulation, now);
    screen.app = simulation.apps[app];
    // Without a recording, or with one that starts after `now`, only the app is set: sample stays
    // empty and fps and refresh_rate stay 0.
    if (!started || *started > now)
        return screen;
    // The running app's log holds a row for each of its seconds since the start.
    std::int64_t rows = 0;
    for (std::int64_t t = *started; t <= now; ++t)
        rows += running_app(simulation, t) == app ? 1 : 0;
    // The current second always counts, so the sample is at least 0. With a start at 100 and now
    // 103, four seconds of the same app give sample 3. If the app ran only in 102 and 103, the
    // sample is 1.
    screen.sample = rows - 1;
    const auto row = cells(log_row(simulation, *started, now));
    // Columns 1 and 6 are read as the frame rate and the refresh rate. Cells that are missing or
    // unreadable give 0.
    screen.fps = number_in(row, 1);
    screen.refresh_rate = number_in(row, 6);
    return screen;
}

QByteArray draw_screen(const Screen& screen)
{
    need_application();
    QImage image(1280, 720, QImage::Format_RGB32);
    if (screen.black) {
        image.fill(Qt::black);
    } else {
        // A refresh rate of 0 counts as the full rate, so the picture is green.
        const double share = screen.refresh_rate > 0 ? std::clamp(double(screen.fps) / screen.refresh_rate, 0.0, 1.0) : 1.0;
        // 120 degrees (green) at the full rate down to 0 (red) at half of it.
        const int hue = static_cast<int>(std::clamp((share - 0.5) * 2.0, 0.0, 1.0) * 120);
        image.fill(QColor::fromHsv(hue, 160, 200));
        QPainter painter(&image);
        painter.setPen(Qt::black);
        for (int eye = 0; eye < 2; ++eye) {
            const QRect half(eye * 640, 0, 640, 720);
            QFont small(QStringLiteral("DejaVu Sans"));
            small.setPixelSize(34);
            painter.setFont(small);
            painter.drawText(half.adjusted(0, 60, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromStdString(screen.app));
            QFont large(QStringLiteral("DejaVu Sans Mono"));
            large.setPixelSize(260);
            large.setBold(true);
            painter.setFont(large);
            // With no sample, a dash is drawn in place of the number.
            painter.drawText(half, Qt::AlignCenter,
                             screen.sample ? QString::number(*screen.sample) : QStringLiteral("-"));
            small.setPixelSize(30);
            painter.setFont(small);
            painter.drawText(half.adjusted(0, 0, 0, -60), Qt::AlignHCenter | Qt::AlignBottom,
                             QStringLiteral("%1 FPS").arg(screen.fps));
        }
    }
    // This runs for black screens too, so a test can still read what a protected picture stands
    // for.
    if (screen.sample)
        image.setText(QStringLiteral("sample"), QString::number(*screen.sample));
    image.setText(QStringLiteral("app"), QString::fromStdString(screen.app));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace fake_adb
