#pragma once
#include <functional>
#include <limits>
#include <string>

/// The event pump. Every wait of the game is written once, here: a wait
/// pumps events until its condition holds. In real time a wait with nothing
/// to do blocks until the next event, timer tick or deadline, so a waiting
/// game costs no CPU. In virtual time (tests) the clock jumps to the next
/// tick or deadline instead, so a whole match plays in milliseconds.
namespace platform {

constexpr double noDeadline = std::numeric_limits<double>::infinity();

/// Where a call was written, taken as a default argument. Made of the
/// compilers' builtins rather than std::source_location, whose header the
/// clang tools that read this code cannot parse with this standard library.
struct CallSite {
  const char* file;
  int line;
  const char* function;
  static constexpr CallSite here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                 const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
};

/// Runs fn on the window thread through the event queue; callable from any
/// thread. A blocked wait wakes up for it.
void post(std::function<void()> fn);

/// Processes every pending event and returns. After drawing on a surface it
/// presents the frame and returns at the display's next frame (about 1/60 s
/// later), which paces animations that draw and pump in a loop.
void doEvents();

/// Pumps events until cond() holds, testing before the first pass. A finite
/// deadline (on the platform clock) also ends the wait; returns cond().
/// `where` is the caller, named when a wait in virtual time is reported stuck.
bool waitUntil(const std::function<bool()>& cond, double deadline = noDeadline, CallSite where = CallSite::here());

/// Marks that something was drawn, so the next doEvents presents a frame.
void frameDrawn();

/// Tests: called when a virtual-time wait has no event, tick or deadline
/// ahead. Returns true when it did something (a scripted click, say).
void setIdleHook(std::function<bool()> hook);

/// Tests: called when a virtual-time wait can never end: nothing pending and
/// the idle hook doing nothing, many passes over; an hour of virtual time
/// with no end; or every pass busy for seconds of real time while the clock
/// stands still (a driver and the game keeping each other busy without the
/// game moving on). `why` says which, and the waits under way, innermost
/// first, with their callers. The default prints it and aborts. Returns the
/// handler it replaces.
using StuckHandler = std::function<void(const std::string& why)>;
StuckHandler setStuckHandler(StuckHandler handler);

}  // namespace platform
