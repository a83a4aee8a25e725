#pragma once
#include <cstdint>

namespace Emu {

inline int16_t Sprites_Shown = 0;
// Where save slot n's square came from; Saved_X[n] = 999 means nothing to restore.
inline int16_t Saved_X[64] = {};
inline int16_t Saved_Y[64] = {};

void Draw_Sprites();

}  // namespace Emu
