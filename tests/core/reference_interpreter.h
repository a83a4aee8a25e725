#pragma once
#include <cstdint>

namespace Reference_6502 {

// Run_Cycles as it was before the computed-goto loop, on the same machine
// state and with the same trace hook.
int16_t Run_Cycles_Reference(int16_t budget);

}  // namespace Reference_6502
