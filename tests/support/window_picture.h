#pragma once
// A top-level window's picture as the X server shows it, frame and all.

#include <QPixmap>
#include <QRect>
#include <QSaveFile>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace zarvo::test {

// Writes the PNG whole or not at all: other tests may look at the same file.
inline void save_window_picture(const QWidget& window, const std::filesystem::path& file)
{
    const QRect frame = window.frameGeometry();
    const QPixmap picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    QSaveFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&out, "PNG"));
    ASSERT_TRUE(out.commit());
}

}  // namespace zarvo::test
