#pragma once

/// The length in seconds of the pause `ritardo`(t) at play rate `velocita`:
/// t x 10 / velocita, in single precision. A play rate other than 10, 20 or
/// 30 (only a damaged settings file gives one) counts as 20, "Middle", the
/// rate of a fresh settings file: 0 would divide by zero, a negative rate
/// would make every pause vanish and a huge one would make the game race.
float pauseSeconds(float t, int velocita);

/// The play rate that the pauses use: `velocita` when it is 10, 20 or 30, else 20.
int effectiveRate(int velocita);
