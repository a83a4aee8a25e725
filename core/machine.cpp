#include "core/machine.h"

namespace CPU6502 {

int16_t Pack_Status()
{
    return Pack_Flags(Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C);
}

void Unpack_Status(int16_t value)
{
    Flag_N = To_Bool16(value & Status_N);
    Flag_V = To_Bool16(value & Status_V);
    Flag_B = To_Bool16(value & Status_B);
    Flag_D = To_Bool16(value & Status_D);
    Flag_I = To_Bool16(value & Status_I);
    Flag_Z = To_Bool16(value & Status_Z);
    Flag_C = To_Bool16(value & Status_C);
}

void Reset_CPU()
{
    SP = 255;
    AC = XR = YR = 0;
    // Flag_B keeps its value; Flag_I starts clear.
    Flag_N = Flag_V = Flag_D = Flag_I = Flag_Z = Flag_C = False16;
    PC = Cpu_Memory[0xFFFD] * 256 + Cpu_Memory[0xFFFC];
}

void Enter_NMI()
{
    Push_Address(PC);
    Flag_B = False16;
    Push(Pack_Status());
    Flag_I = True16;
    PC = Cpu_Memory[0xFFFB] * 256 + Cpu_Memory[0xFFFA];
}

}  // namespace CPU6502
