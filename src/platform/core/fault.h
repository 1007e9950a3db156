#pragma once
#include <QString>

/// The one way the program reports a fault: a line on standard error,
/// "spazzatavolo: " and the text. A player has no console to read, so a
/// fault never stops the game; the line is for whoever started it from one.
namespace platform {

void reportFault(const QString& line);

/// As reportFault, but the same line (whatever its letter case) only once a
/// run: a missing song chosen again and again must not flood the terminal.
/// Callable from any thread.
void warnOnce(const QString& line);

}  // namespace platform
