/*
 * Builds the Mark button and the "Read markers from the app" box in one centred row of the
 * Performance tab's grid, and wires both to the window's marker keeper. An event filter on the tab
 * lets the M key mark as well. The filter, the widgets and the connections all belong to the row's
 * holder widget, so they end with it.
 */
#include "marker_controls.h"

#include "zarvo_graph_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace zarvo {

namespace {

// Only a plain M press counts, with the keypad modifier allowed. Auto-repeat is ignored, so
// holding M makes one mark; the press is eaten, and every other event passes on.
class MarkKey : public QObject {
public:
    MarkKey(ZarvoGraphWindow& window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_M && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                !key->isAutoRepeat()) {
                window_.markers.mark();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ZarvoGraphWindow& window_;
};

}  // namespace

void add_marker_controls(ZarvoGraphWindow& window, QGridLayout& grid, int column)
{
    auto* holder = new QWidget(window.zarvo_app_graph);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    window.mark_button = new QPushButton("Mark", holder);
    window.mark_button->setToolTip("Mark this moment at the newest sample (M)");
    window.read_markers_box = new QCheckBox("Read markers from the app", holder);
    // The box starts at the keeper's current flag, and toggling it writes the flag back.
    window.read_markers_box->setChecked(window.markers.read_from_app);
    row->addWidget(window.mark_button);
    row->addWidget(window.read_markers_box);
    grid.addWidget(holder, 0, column, Qt::AlignCenter);

    // The lambdas capture the window by reference; the holder as context object disconnects them
    // when it is destroyed.
    QObject::connect(window.mark_button, &QPushButton::clicked, holder, [&window] { window.markers.mark(); });
    // M marks wherever the focus is on the Performance tab: no widget there takes the key.
    window.zarvo_app_graph->installEventFilter(new MarkKey(window, holder));
    QObject::connect(window.read_markers_box, &QCheckBox::toggled, holder,
                     [&window](bool on) { window.markers.read_from_app = on; });
}

}  // namespace zarvo
