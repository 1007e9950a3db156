#pragma once

namespace platform {

/// Before the QApplication is made: nothing Qt does at start may wait on the
/// session bus.
void beforeApplication();

/// Once the QApplication exists: the style, fonts and palette every window shares.
void initApplication();

}  // namespace platform
