#pragma once

namespace platform {

/// Once the QApplication exists: the style, fonts and palette every window shares.
void initApplication();

}  // namespace platform
