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
// access of a program lands there. The arithmetic is unsigned, so that every
// address, the most negative included, has a defined effect. A caller that keeps
// machine state of its own passes what to do before (and after) the call that
// carries out a register, the only path that leaves this header.
template <class Before_Register>
inline int16_t Bus_Read(int32_t address, Before_Register before)
{
    const uint32_t cell = static_cast<uint32_t>(address);
    if (cell < 0x2000) return CPU6502::Cpu_Memory[cell & 0x07FF];
    if (cell - 0x5000u <= 0xFFFFu - 0x5000u) return CPU6502::Cpu_Memory[cell];
    before();
    return Register_Read(address);
}

inline int16_t Bus_Read(int32_t address)
{
    return Bus_Read(address, [] {});
}

template <class Before_Register, class After_Register>
inline void Bus_Write(int32_t address, int16_t value, Before_Register before, After_Register after)
{
    if (static_cast<uint32_t>(address) < 0x2000) {
        CPU6502::Cpu_Memory[address & 0x07FF] = value;
        return;
    }
    before();
    Register_Write(address, value);
    after();
}

inline void Bus_Write(int32_t address, int16_t value)
{
    Bus_Write(address, value, [] {}, [] {});
}

}  // namespace NES_Hardware
