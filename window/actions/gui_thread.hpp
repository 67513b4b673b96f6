#pragma once

#include <functional>

namespace glyphmill::window::actions {

// Runs the call later on the GUI thread, after every call posted before it.
void postToGuiThread(std::function<void()> call);

// Runs the work once on a pool thread at the priority for work the user waits for.
void runInBackground(std::function<void()> work);

}  // namespace glyphmill::window::actions
