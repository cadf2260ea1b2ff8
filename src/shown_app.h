#pragma once
// The app combo box's shown text, copied on the UI thread each time it
// settles, so that the chart updater reads it every pass without a round
// trip to that thread.

#include "Common/shared_value.h"

#include <functional>
#include <string>

namespace zarvo {

class ShownApp {
public:
    std::string get() const { return text_.get(); }

    // On the UI thread, with the text the user sees once a change is done.
    void set(const std::string& text)
    {
        text_.set(text);
        if (on_set)
            on_set(text);
    }

    // Told each value the copy takes, on the UI thread; tests record them.
    std::function<void(const std::string&)> on_set;

private:
    SharedValue<std::string> text_;
};

}  // namespace zarvo
