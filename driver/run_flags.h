#pragma once
// Run flags and video options shared by the frame loop, the commands and the window.
#include <cstdint>

#include "core/basic.h"

namespace Emu {

inline int16_t Stop_Request = 0;
inline int16_t Running = 0;
inline int16_t Rom_Loaded = 0;
inline int16_t Cycles_Per_Line = 0;
inline int16_t Frame_Skip = 0;
inline int16_t Double_Buffer = 0;
inline int16_t Mode_2X = 0;
inline int16_t Dirty_Rectangles = 0;
inline int16_t Use_Masks = 0;
// Our own: hold 60 emulated frames a second (the desktop program turns it on).
inline int16_t Limit_Speed = 0;

}  // namespace Emu
