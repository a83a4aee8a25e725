#pragma once
#include <cstdint>

namespace Emu {

// Tile index last drawn into each of the 32 x 30 name-table cells.
inline uint8_t Name_Shadow[960] = {};

void Draw_Background();

}  // namespace Emu
