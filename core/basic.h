#pragma once
#include <cstdint>

// Booleans of the machine and its driver are 16-bit values, true = -1.
constexpr int16_t True16 = -1;
constexpr int16_t False16 = 0;

constexpr int16_t To_Bool16(bool b) { return b ? True16 : False16; }
