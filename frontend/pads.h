#pragma once
// Gamepads through SDL's joystick and game-controller subsystems (no SDL window, no SDL video):
// pads are opened as they are plugged in and closed as they go, read at every poll and handed to
// the input table. Pads that SDL knows as game controllers are read through its controller mapping,
// others as raw buttons, axes and hats.
#include <chrono>
#include <string>
#include <vector>

#include "frontend/input_map.h"

namespace Pads {

// Starts the two subsystems; false (and pads stay unread) when SDL cannot. Stop closes every pad
// and shuts them down again.
bool Start();
void Stop();
bool Started();

// Reads every pad: hot-plugged pads are opened, unplugged ones closed (their buttons let go) and the
// states handed to Input::Pads_Read. While the window is inactive (Input::Window_Active false) and
// "background" is off, the table sees no pads. A poll within a millisecond of the last one does
// nothing, so that the loop's poll after a wait that polled costs nothing.
void Poll();
void Poll_Now();  // the same without the millisecond's guard
// The loop's poll once per frame: Poll, then the turbo buttons' frame.
void Frame();

struct Pad_Info {
    std::string Name;
    std::string Guid;
    bool Controller = false;
};
std::vector<Pad_Info> Connected();

// For binding capture: the first control pressed on any pad at the latest poll (a button going down,
// an axis moving past the dead zone, a hat leaving its centre), as a binding to that pad's GUID.
// Each press is given once.
bool Take_Press(Input::Binding& binding);

}  // namespace Pads
