#pragma once
// The main loop: passes of eight scan lines, vertical blank and NMI, sprite 0,
// frame skip and presentation.
#include <cstdint>
#include <functional>

namespace Emu {

// Loop state of the current activation; starts at 0 on every entry.
inline int16_t Line_Counter = 0;
inline int16_t Frame_Counter = 0;
inline int16_t Cycle_Carry = 0;

// Called at every frame boundary, after the frame's drawing and before the speed limit's wait: the
// one place where the machine, the loop and the picture are between two frames. Save states, rewind
// and the runner's per-frame work hang here; when empty nothing happens.
inline std::function<void()> Frame_Boundary_Hook;

// Called once per frame, after the boundary's work and the speed limit's wait, just before the next
// frame's first pass: where the pads are read and the turbo buttons step, so that a frame starts with
// the freshest input. Never called from inside the interpreter; when empty nothing happens.
inline std::function<void()> Input_Poll_Hook;

// Called once per frame after the input poll, when the screen holds the picture shown for the
// frame just ended (with run-ahead, the picture of the frames ahead): the runner's frame hashes.
inline std::function<void()> Picture_Shown_Hook;

// Our own: with Limit_Speed on at Speed_Factor 1, the speed limit's wait asks this first. It shows
// the picture and waits for the display's next refresh, true when it did (the display paces the
// frames); false leaves the wait to the clock. When empty the clock paces.
inline std::function<bool()> Display_Wait_Hook;

// Our own: with Limit_Speed on, the loop holds Speed_Factor times 60 frames a second (fast-forward);
// 0 lifts the limit. At 1 the limit is the design's 60 frames a second.
inline double Speed_Factor = 1.0;

// Our own, for the window: the 16 x 16 cells of the screen (c + 18 r) that the
// presentation copied since the window last looked, so that it repaints those
// without comparing pixels. Presented_Unknown says the screen may have changed
// elsewhere too (a copy of the whole picture, no presentation, the background
// off, a restored snapshot); the window then compares. Whoever looks clears both.
inline int16_t Presented_Tiles[18 * 18] = {};
inline bool Presented_Unknown = true;

// Returns only after a pass that ends with Stop_Request set. At most one
// activation exists: see Request_Start.
void Run_Emulation();
void Setup_Screens();

// True while an activation of Run_Emulation exists (possibly suspended in DoEvents).
bool Loop_Active();
// Runs the frame loop, or, when an activation already exists, asks it to start
// over with fresh loop state as soon as the current DoEvents call returns.
void Request_Start();
// Drops a start requested since the loop last let events run; the Pause command
// calls it, so that of a start and a pause handled together the later one wins.
void Cancel_Start();
// True while a start asked for during the current activation's DoEvents waits to be honoured.
bool Start_Pending();

}  // namespace Emu
