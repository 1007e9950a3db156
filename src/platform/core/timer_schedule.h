#pragma once
// Inside core only: what the event pump asks of the window timers. The pump
// calls these directly, so that no wait depends on which object file the
// linker happened to construct first.

namespace platform::timers {

/// The platform clock's time of the earliest tick due, noDeadline when none.
double nextDue();

/// Ticks every timer that is due, one tick each, in order of due time.
void runDue();

}  // namespace platform::timers
