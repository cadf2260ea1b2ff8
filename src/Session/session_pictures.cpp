/*
 * Shows one screen capture and its sample number in a fixed-width panel, hidden while the log has
 * no captures. `show_captures` sets the folder and list. `show_nearest` then picks and loads the
 * capture closest to a sample, reading the image from disk only when the choice changes.
 */
#include "Session/session_pictures.h"

#include "Data/utf8.h"
#include "Session/session_caption.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

namespace zarvo {

namespace {
constexpr int picture_width = 240;
}

SessionPictures::SessionPictures(QWidget* parent)
{
    widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    picture = new QLabel(widget);
    picture->setFixedWidth(picture_width);
    // A 240-pixel width gives a minimum height of 135, a 16:9 frame while no picture is loaded.
    picture->setMinimumHeight(picture_width * 9 / 16);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::StyledPanel);
    caption = new QLabel(widget);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setFixedWidth(picture_width);
    layout->addWidget(picture);
    layout->addWidget(caption);
    layout->addStretch(1);
    widget->hide();
}

void SessionPictures::show_captures(const std::filesystem::path& folder, const CaptureList& list)
{
    // The panel counts as the same when the folder and the list's log match. Then the shown
    // picture can stay, as long as its index is still in the new list.
    const bool same = folder == folder_ && list.log == list_.log;
    folder_ = folder;
    list_ = list;
    if (!same || (shown_ && *shown_ >= list_.captures.size())) {
        shown_.reset();
        picture->clear();
        caption->clear();
    }
    widget->setVisible(!list_.captures.empty());
    // The first picture stands in until the pointer or an incident picks one.
    if (!shown_ && !list_.captures.empty())
        show_nearest(list_.captures.front().sample);
}

void SessionPictures::show_nearest(std::size_t sample)
{
    const auto nearest = nearest_capture(list_.captures, sample);
    // Returning while the nearest capture is already shown avoids reloading the image on every
    // pointer move.
    if (!nearest || nearest == shown_)
        return;
    shown_ = nearest;
    const ScreenCapture& capture = list_.captures[*nearest];
    const QImage image(QString::fromStdString(path_to_utf8(folder_ / path_from_utf8(capture.file))));
    if (image.isNull()) {
        // An unreadable picture still updates the caption, so the sample number stays visible.
        picture->setText(session_text("The picture cannot be read"));
    } else {
        picture->setPixmap(QPixmap::fromImage(image.scaledToWidth(picture_width, Qt::SmoothTransformation)));
    }
    caption->setText(QString::fromStdString(labelled("Screen at sample:", std::to_string(capture.sample))));
}

}  // namespace zarvo
