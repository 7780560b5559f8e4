#pragma once

#include <functional>

// The deliberate, blocking waits of the link and the dialogs. They hold the
// GUI thread on purpose (the gateway needs the gap); nothing else may block.
void pauseFor(int milliseconds);

// Tests replace the sleep to see the pauses without waiting for them.
// An empty handler restores the real sleep.
void setPauseHandler(std::function<void(int)> handler);
