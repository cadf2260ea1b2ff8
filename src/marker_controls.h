#pragma once
// The Performance tab's marker controls: "Mark" (and the M key) puts a
// moment at the newest sample; "Read markers from the app" switches the
// reading of the headset's marker log on and off.

class QGridLayout;

namespace zarvo {

class ZarvoGraphWindow;

// Makes the controls in the top row of the Performance tab's grid, at `column`.
void add_marker_controls(ZarvoGraphWindow& window, QGridLayout& grid, int column);

}  // namespace zarvo
