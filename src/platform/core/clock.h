#pragma once
#include <functional>

/// Time for the whole program. The real clock is monotonic, so a pause that
/// crosses midnight still lasts its length; the virtual clock (tests) moves
/// only when the event pump finds nothing to do.
namespace platform {

/// Seconds since an arbitrary origin (the start of the program).
double now();

/// Switches the program to virtual time starting at 0 (tests). Irreversible
/// for the run of the process, except for resetting it to 0 again.
void useVirtualTime();
bool virtualTime();

/// Moves virtual time forward; listeners see each step. No effect on real time.
void advanceVirtualTime(double seconds);

/// Devices that must advance with the clock (a sequencer with no sound card)
/// listen to virtual time. Returns an id for removeTimeListener.
using TimeListener = std::function<void(double from, double to)>;
int addTimeListener(TimeListener listener);
void removeTimeListener(int id);

}  // namespace platform
