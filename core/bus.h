#pragma once
// Data accesses of the running program: RAM mirrors, picture-unit registers,
// sprite DMA, the joypad port and read-only cartridge space.
#include <cstdint>

#include "core/machine.h"

namespace NES_Hardware {

// The addresses that Bus_Read and Bus_Write do not decode inline: the
// picture-unit registers, sprite DMA, the joypad, the silent sound registers,
// $4018-$4FFF and everything below 0 or above $FFFF (reads give 0, writes are
// ignored). Bus_Write also hands over cartridge space, where writes are lost.
int16_t Register_Read(int32_t address);
void Register_Write(int32_t address, int16_t value);

// RAM and cartridge space are decoded here, inline, because nearly every data
// access of a program lands there.
inline int16_t Bus_Read(int32_t address)
{
    if (static_cast<uint32_t>(address) < 0x2000) return CPU6502::Cpu_Memory[address & 0x07FF];
    if (static_cast<uint32_t>(address - 0x5000) <= 0xFFFF - 0x5000) return CPU6502::Cpu_Memory[address];
    return Register_Read(address);
}

inline void Bus_Write(int32_t address, int16_t value)
{
    if (static_cast<uint32_t>(address) < 0x2000) {
        CPU6502::Cpu_Memory[address & 0x07FF] = value;
        return;
    }
    Register_Write(address, value);
}

}  // namespace NES_Hardware
