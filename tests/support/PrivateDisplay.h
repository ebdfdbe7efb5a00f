#pragma once

// An X server of the test process's own, for tests that drive the window
// with real input: on a display that other test programs share, their
// windows would take the focus and the pointer from it.

#include <QString>

namespace vesk::test {

// Starts Xvfb on a free display and points DISPLAY at it; the server ends
// with the process (also when the process dies). Call before the
// application object exists. The error's words when it could not start.
[[nodiscard]] QString startPrivateDisplay();

} // namespace vesk::test
