#pragma once
// Data accesses of the running program: RAM mirrors, picture-unit registers,
// sprite DMA, the joypad port and read-only cartridge space.
#include <cstdint>

namespace NES_Hardware {

int16_t Bus_Read(int32_t address);
void Bus_Write(int32_t address, int16_t value);

}  // namespace NES_Hardware
