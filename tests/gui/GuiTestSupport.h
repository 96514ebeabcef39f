// Shared helpers of the window-layer tests.
#pragma once

#include <functional>

// True when a real window system is there (Linux: DISPLAY set; Windows:
// always). Tests that need native windows skip otherwise.
bool HasWindowSystem();

// Runs message-loop passes until `done` holds or `maxPasses` passes went by
// (about a millisecond apart); returns `done()`. Bounds every wait.
bool PumpUntil(const std::function<bool()>& done, int maxPasses = 3000);
