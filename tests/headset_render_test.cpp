// The Device tab with its Headset list and Wi-Fi buttons, and the Wi-Fi
// dialog, on a real X display: ctest runs this program on an Xvfb of its own (support/with_xvfb.sh) with
// QT_QPA_PLATFORM=xcb. The pictures are saved as device_tab.png and
// wifi_dialog.png in the build directory for a person to look at.

#include "Common/headset_choice.h"
#include "support/window_fixture.h"
#include "support/window_picture.h"
#include "wifi_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using test::WindowFixture;

class HeadsetRendering : public WindowFixture {};

TEST_F(HeadsetRendering, DeviceTabAndWifiDialogAreWholeOnScreen)
{
    headset.set_state(test::crowded_desk());
    headset_choice().choose({});

    const auto window = open_window(false);
    window->tab_parent->setCurrentIndex(0);
    window->root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    HeadsetPanel& panel = *window->headset_panel;
    panel.refresh_button->click();
    ASSERT_TRUE(wait_until([&] { return panel.headset_list->count() == 5; }, 10000));
    panel.headset_list->setCurrentIndex(3);
    emit panel.headset_list->activated(3);
    QTest::qWait(300);

    // Every entry, button and caption lies inside the page.
    const QRect page = window->tab_zarvo_first_tab->rect();
    for (QWidget* widget : std::initializer_list<QWidget*>{panel.headset_list, panel.refresh_button,
                                                           panel.wifi_button, panel.switch_button,
                                                           panel.disconnect_button}) {
        const QRect box(widget->mapTo(window->tab_zarvo_first_tab, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(page.contains(box)) << widget->metaObject()->className();
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->metaObject()->className();
    }
    EXPECT_EQ(panel.headset_list->currentText(), "Zarvo Neo 3 Pro (Wi-Fi) 192.168.1.41:5555");
    EXPECT_TRUE(panel.disconnect_button->isEnabled());
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "device_tab.png");

    panel.wifi_button->click();
    ASSERT_TRUE(panel.wifi_dialog);
    WifiDialog& dialog = *panel.wifi_dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.address->setText("192.168.1.41:41235");
    dialog.pairing_address->setText("192.168.1.41:37099");
    dialog.pairing_code->setText("48291");
    dialog.connect_button->click();  // a five-digit code: the dialog says so
    QTest::qWait(300);
    EXPECT_EQ(dialog.answer->text(), "The pairing code is the six digits the headset shows.");
    test::save_window_picture(dialog, fs::path(ZARVO_BUILD_DIR) / "wifi_dialog.png");
    dialog.reject();
    headset_choice().choose({});
}

}  // namespace
}  // namespace zarvo
