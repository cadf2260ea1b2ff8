// main() for tests that need a QApplication: headless unless told otherwise.
// Tests of the window show notices in message boxes, as the program does.

#if defined(ZARVO_NOTICE_BOX)
#include "notice_box.h"
#endif

#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#if defined(ZARVO_NOTICE_BOX)
    zarvo::install_notice_box();
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
