#pragma once
#include <cstdint>

namespace CPU6502 {

// Runs instructions while Cycle_Count <= budget; returns budget - Cycle_Count.
int16_t Run_Cycles(int16_t budget);

// Instruction trace for the headless runner. When Trace_Hook is set, Run_Cycles
// calls it before each instruction (PC at the opcode) with Trace_Cycle_Total
// holding every cycle charged by earlier instructions, across calls. The plain
// path never looks at it per instruction.
inline void (*Trace_Hook)() = nullptr;
inline int64_t Trace_Cycle_Total = 0;

}  // namespace CPU6502
