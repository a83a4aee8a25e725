#pragma once
#include <cstdint>

namespace CPU6502 {

// Runs instructions while Cycle_Count <= budget; returns budget - Cycle_Count.
int16_t Run_Cycles(int16_t budget);

}  // namespace CPU6502
