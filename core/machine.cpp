#include "core/machine.h"

namespace CPU6502 {

int16_t Pack_Status()
{
    return static_cast<int16_t>((Flag_N ? 0x80 : 0) | (Flag_V ? 0x40 : 0) | (Flag_B ? 0x10 : 0) |
                                (Flag_D ? 0x08 : 0) | (Flag_I ? 0x04 : 0) | (Flag_Z ? 0x02 : 0) |
                                (Flag_C ? 0x01 : 0));
}

void Unpack_Status(int16_t value)
{
    Flag_N = To_Bool16(value & 0x80);
    Flag_V = To_Bool16(value & 0x40);
    Flag_B = To_Bool16(value & 0x10);
    Flag_D = To_Bool16(value & 0x08);
    Flag_I = To_Bool16(value & 0x04);
    Flag_Z = To_Bool16(value & 0x02);
    Flag_C = To_Bool16(value & 0x01);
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
