// Saves a picture of the whole X screen as PNG: screenshot <file.png>

#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    // The picture is of the X screen, whatever platform the caller's
    // environment names (tests often run with QT_QPA_PLATFORM=offscreen).
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot <file.png>\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Written whole or not at all: another test may save the same file.
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!screen || !out.open(QIODevice::WriteOnly) || !screen->grabWindow(0).save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "screenshot: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
