// The host's frame pacing: a host that shows every frame lets the GPU finish one before it
// sends the next much further, so a module's fences from a frame ago have signalled.
#pragma once

namespace qxhost {

// Long enough for any frame the tests draw on a loaded machine; a host waits for its display's
// next refresh instead.
constexpr int kFrameWaitMilliseconds = 1000;

// Waits until the GPU has done everything sent on the current context so far, or until
// milliseconds have passed. Returns whether it finished in time. Needs a current context.
bool waitForSubmittedFrame(int milliseconds);

} // namespace qxhost
