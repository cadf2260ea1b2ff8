#pragma once
// The one way for a worker thread to have something done on the UI thread.

#include <functional>

namespace zarvo {

// Runs `task` on the UI thread and returns once it has run; an exception it
// throws is rethrown here. Called on the UI thread (or with no application
// object at all) it runs `task` at once. A request made before the event loop
// runs waits for it. Returns false, without running `task`, once the UI has
// shut down: a closing window never leaves a worker waiting for ever.
bool run_on_ui_thread(const std::function<void()>& task);

// Marks the UI as gone: waiting requests are released and new ones refused.
// The program entry calls it when the event loop has ended.
void shut_down_ui_thread();

}  // namespace zarvo
