#pragma once
// Puts the process-wide machine state back to its power-on values between tests.
#include <algorithm>
#include <iterator>

#include "core/machine.h"

namespace Test_Support {

inline void Reset_Machine_State()
{
    using namespace CPU6502;
    AC = XR = YR = SP = 0;
    PC = 0;
    Flag_N = Flag_V = Flag_B = Flag_D = Flag_I = Flag_Z = Flag_C = 0;
    Cycle_Count = 0;
    std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0});
    Current_Opcode = 0;
    Effective_Address = 0;
    Operand_Value = 0;

    using namespace NES_Hardware;
    Ppu_Control = Ppu_Mask = Ppu_Status = 0;
    Sprite_Address = 0;
    Vram_Address = 0;
    Vram_First_Read = 0;
    Joypad_Buttons = 0;
    Joypad_Shift = 0;
    std::fill(std::begin(Video_Memory), std::end(Video_Memory), int16_t{0});
    std::fill(std::begin(Sprite_Memory), std::end(Sprite_Memory), int16_t{0});
}

}  // namespace Test_Support
