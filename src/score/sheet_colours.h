#pragma once
// The text colours the sheet writes with at run time, &HBBGGRR.
#include "platform/forms/colour.h"

constexpr platform::Colour sheetMaroon = 0x80;  // every heading and cell
constexpr platform::Colour sheetRed = 0xFF;     // the leader's total
