/*
 * Takes pictures of the headset's screen on a worker thread, ties each one to a sample of the
 * followed log, and files it with that log's picture list. The owner feeds in settings through
 * set_settings and fresh sample counts through samples_seen, both under mutex_. loop reads them
 * and calls capture at each interval. capture grabs a PNG, shrinks it, waits in seen_after for a
 * pull that ended after the picture was taken, pairs it through pair_with_sample, and hands it to
 * keep, which writes the JPEG and then the list. folder_log_, folder_ and list_ cache the current
 * log's folder and are used only by the worker.
 */
#include "Common/screen_capture.h"

#include "Data/errors.h"
#include "Data/utf8.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* capture_place = "screen capture";
// How long a picture waits for a pull that began after it.
constexpr auto pairing_wait = std::chrono::seconds(5);

// Every channel of a grid of points at most this bright: a protected screen.
bool is_black(const QImage& image)
{
    // A 48 by 48 grid gives 2304 sample points spread from edge to edge, corners included, so the
    // cost stays the same at any resolution.
    constexpr int steps = 48;
    for (int gy = 0; gy < steps; ++gy) {
        for (int gx = 0; gx < steps; ++gx) {
            // (width - 1) * gx / 47 reaches the last column when gx is 47. On a one-pixel-wide
            // image every point lands in column 0.
            const QRgb pixel = image.pixel(gx * (image.width() - 1) / (steps - 1), gy * (image.height() - 1) / (steps - 1));
            // Any channel above 8 at any point means real content, so the loop stops at the first
            // such pixel.
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 8)
                return false;
        }
    }
    return true;
}

std::string picture_name(std::size_t number)
{
    char name[32];
    // Six zero-padded digits keep the files in order when sorted by name. For example, 7 gives
    // "screen-000007.jpg".
    std::snprintf(name, sizeof name, "screen-%06zu.jpg", number);
    return name;
}

}  // namespace

std::optional<ScreenCapture> pair_with_sample(const SeenSamples& seen, double taken_at)
{
    if (seen.count == 0)
        return std::nullopt;
    // A picture taken after the pull counts as age 0, which is the newest sample.
    const double age = std::max(0.0, seen.pulled_at - taken_at);
    // One row a second means the rounded age is how many rows to step back, capped at the oldest
    // sample. Example: count 100, pulled_at 20.4, taken_at 17.0 gives age 3.4, back 3, sample 96.
    const auto back = std::min(static_cast<std::size_t>(std::lround(age)), seen.count - 1);
    ScreenCapture paired;
    paired.sample = seen.count - 1 - back;
    // last_stamps holds only the newest few, so a picture older than they reach keeps its sample
    // number but gets no time stamp. With 16 stamps and back 3, the stamp used is last_stamps[12].
    if (back < seen.last_stamps.size())
        paired.timeStamp = seen.last_stamps[seen.last_stamps.size() - 1 - back];
    return paired;
}

std::string shrink_picture(const std::string& png, bool left_eye)
{
    QImage image = QImage::fromData(QByteArrayView(png.data(), static_cast<qsizetype>(png.size())));
    if (image.isNull())
        throw ValueError("the screen capture is not a picture (" + std::to_string(png.size()) + " bytes)");
    if (is_black(image))
        throw ValueError("the screen capture came back black (protected content?)");
    // What the headset wrote into the picture's text (the stand-in its sample) travels along.
    const QStringList keys = image.textKeys();
    // The picture's text entries are copied out before the crop, scale and format change, then
    // written back onto the final image before it is saved.
    QList<QPair<QString, QString>> texts;
    for (const QString& key : keys)
        texts.append({key, image.text(key)});
    // The width check means a one-pixel-wide picture is left whole rather than cut to zero width.
    if (left_eye && image.width() >= 2)
        image = image.copy(0, 0, image.width() / 2, image.height());
    if (image.width() > capture_width)
        image = image.scaledToWidth(capture_width, Qt::SmoothTransformation);
    // Converting to RGB32 drops any alpha channel before saving as JPEG.
    image = image.convertToFormat(QImage::Format_RGB32);
    for (const auto& [key, value] : texts)
        image.setText(key, value);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Quality 80. The JPEG is built in memory so no file exists until keep writes it.
    if (!image.save(&buffer, "JPEG", 80))
        throw ValueError("the screen capture cannot be written as JPEG");
    return jpeg.toStdString();
}

ScreenRecorder::ScreenRecorder(Hooks hooks) : hooks_(std::move(hooks)) {}

ScreenRecorder::~ScreenRecorder()
{
    stop();
}

void ScreenRecorder::start()
{
    // A second start while the worker is running does nothing.
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
}

void ScreenRecorder::stop()
{
    {
        const std::scoped_lock guard(mutex_);
        // stopping_ is set under the lock so that both the loop and the wait in seen_after see it
        // when woken.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ScreenRecorder::set_settings(const CaptureSettings& settings)
{
    {
        const std::scoped_lock guard(mutex_);
        settings_ = settings;
        // Any interval below 100 ms is raised to 100 ms. A zero interval, for example, becomes 100
        // ms.
        settings_.interval = std::max<std::chrono::milliseconds>(settings.interval, std::chrono::milliseconds(100));
        settings_changed_ = true;
    }
    wake_.notify_all();
}

CaptureSettings ScreenRecorder::settings() const
{
    const std::scoped_lock guard(mutex_);
    return settings_;
}

void ScreenRecorder::samples_seen(SeenSamples seen)
{
    bool wake = false;
    {
        const std::scoped_lock guard(mutex_);
        // The worker is woken only when something it waits on has changed: a picture waiting to be
        // paired, the first samples, or a new log. A plain pull of the same log just updates seen_
        // quietly.
        wake = pairing_ || !seen_ || seen_->log != seen.log;
        seen_ = std::move(seen);
    }
    if (wake)
        wake_.notify_all();
}

std::size_t ScreenRecorder::kept() const
{
    const std::scoped_lock guard(mutex_);
    return kept_;
}

void ScreenRecorder::loop()
{
    std::unique_lock held(mutex_);
    auto due = Clock::now();
    while (!stopping_) {
        // A new log has its stored list handed on before anything else. The lock is dropped while
        // reading it so that samples_seen and set_settings are not held up.
        if (seen_ && seen_->log != listed_log_) {
            listed_log_ = seen_->log;
            const std::string log = listed_log_;
            held.unlock();
            show_list_of(log);
            held.lock();
            continue;
        }
        if (std::exchange(settings_changed_, false))
            due = std::min(due, Clock::now() + settings_.interval);
        if (!settings_.enabled) {
            // While disabled the worker sleeps until any notify. The first picture after enabling
            // is due at once.
            wake_.wait(held);
            due = Clock::now();
            continue;
        }
        if (Clock::now() < due) {
            // This wakes early on any notify. continue rechecks stopping_, the log and the
            // settings before capturing.
            wake_.wait_until(held, due);
            continue;
        }
        const CaptureSettings settings = settings_;
        // The next deadline is counted from the start of this capture, so a slow grab eats into
        // the interval.
        due = Clock::now() + settings.interval;
        held.unlock();
        // When the headset is not connected this turn is simply skipped, and the next one comes
        // after the interval.
        if (hooks_.connected())
            capture(settings);
        held.lock();
    }
}

std::optional<SeenSamples> ScreenRecorder::seen_after(double taken_at, std::unique_lock<std::mutex>& held)
{
    // pairing_ makes samples_seen notify on every pull while this waits. After five seconds
    // without a later pull, whatever seen_ holds is used.
    pairing_ = true;
    wake_.wait_for(held, pairing_wait,
                   [&] { return stopping_ || (seen_ && seen_->pulled_at >= taken_at); });
    pairing_ = false;
    if (stopping_)
        return std::nullopt;
    return seen_;
}

void ScreenRecorder::capture(const CaptureSettings& settings)
{
    std::string log;
    {
        const std::scoped_lock guard(mutex_);
        // Nothing to pair a picture with yet.
        if (!seen_ || seen_->count == 0)
            return;
        // The log is remembered before the grab so that a picture spanning a change of log can be
        // recognised and dropped.
        log = seen_->log;
    }
    try {
        const double taken_at = hooks_.now();
        const std::string png = hooks_.grab();
        const std::string jpeg = shrink_picture(png, settings.left_eye);
        std::optional<SeenSamples> seen;
        {
            std::unique_lock held(mutex_);
            seen = seen_after(taken_at, held);
        }
        // Another log meanwhile (the next app's turn): the picture is of neither for sure.
        if (!seen || seen->log != log)
            return;
        if (const auto paired = pair_with_sample(*seen, taken_at))
            keep(jpeg, *paired, seen->log);
        // Only a fully kept or an unpaired picture clears the note of earlier failures.
        failures_.clear(capture_place);
    } catch (...) {
        // This picture is skipped; the next one is tried at its time.
        failures_.report(std::current_exception(), capture_place);
    }
}

void ScreenRecorder::keep(const std::string& jpeg, const ScreenCapture& paired, const std::string& log)
{
    // The folder is created and the list read only when the log changes; later pictures for the
    // same log reuse list_ and folder_.
    if (folder_log_ != log) {
        const fs::path folder = hooks_.folder_for(log);
        std::error_code code;
        fs::create_directories(folder, code);
        if (code)
            throw OSError("cannot create " + path_to_utf8(folder) + ": " + code.message());
        try {
            list_ = read_captures(folder);
        } catch (const ValueError&) {
            list_ = {};  // a damaged list starts again; the pictures stay
        }
        list_.log = log;
        folder_ = folder;
        folder_log_ = log;
    }
    ScreenCapture capture = paired;
    // Numbering starts after the listed pictures and skips any file already on disk. Example: a
    // list reset after damage, with 12 pictures still in the folder, starts at 1 and climbs to 13.
    std::size_t number = list_.captures.size() + 1;
    std::error_code code;
    while (fs::exists(folder_ / picture_name(number), code))
        ++number;
    capture.file = picture_name(number);
    {
        // The picture's bytes are written before the list names it.
        std::ofstream out(folder_ / capture.file, std::ios::binary | std::ios::trunc);
        out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
        out.close();
        if (!out)
            throw OSError("cannot write " + path_to_utf8(folder_ / capture.file));
    }
    list_.captures.push_back(capture);
    write_captures(folder_, list_);
    {
        const std::scoped_lock guard(mutex_);
        ++kept_;
        // Marking this log as listed keeps loop from reading again the list that on_list is about
        // to receive.
        listed_log_ = log;
    }
    if (hooks_.on_list)
        hooks_.on_list(folder_, list_);
}

void ScreenRecorder::show_list_of(const std::string& log)
{
    if (!hooks_.on_list)
        return;
    const fs::path folder = hooks_.folder_for(log);
    CaptureList list;
    try {
        // An unreadable list is reported and an empty list is handed on, so the receiver still
        // hears about the change of log.
        list = read_captures(folder);
    } catch (...) {
        failures_.report(std::current_exception(), capture_place);
    }
    hooks_.on_list(folder, list);
}

}  // namespace zarvo
