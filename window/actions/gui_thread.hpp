#pragma once

#include <functional>

namespace glyphmill::window::actions {

// Runs the call later on the GUI thread, after every call posted before it.
void postToGuiThread(std::function<void()> call);

// Runs one generation job on a thread of its own, at the priority for work the user waits for.
// Called on the GUI thread.
void runInBackground(std::function<void()> work);

}  // namespace glyphmill::window::actions
