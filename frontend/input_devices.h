#pragma once
// The full console's devices beyond the two joypads, as the window offers them: "CPU Control" "Input
// Devices (Full Console)" chooses what each controller port holds and the four-player adapter, stored
// in "Input" "port1", "port2" ("zapper") and "adapter" ("fourscore", "famicom") only while they differ
// from the two joypads of a fresh start. The mouse over the picture aims a Zapper plugged in.
#include "console/input_ports.h"
#include "frontend/controls.h"
#include "frontend/picture_shape.h"

namespace Input_Devices {

// Checks the menu entries as Full_Console::Devices has it (after the settings are read).
void Check_Entries();
void Choose_Port(int port, Console::Port_Device device);
void Choose_Adapter(Console::Four_Players adapter);

// The screen pixel under a point of the picture area (width x height, showing the picture in `shape`
// stretched over it, as the window paints it); false outside the area.
bool Screen_Pixel(int x, int y, int width, int height, int& pixel_x, int& pixel_y,
                  const Picture_Shape::Shape& shape = Picture_Shape::Current);
// The mouse over the picture area: aims the Zapper there (off the area: at nothing).
void Mouse_Moved(int x, int y, int width, int height);
void Mouse_Left();
// The left button pulls the trigger, the right one holds it half-way.
void Mouse_Button(bool left, bool down);

}  // namespace Input_Devices

namespace Emu {

inline Control Menu_Devices{.Caption = "Input &Devices (Full Console)"};
inline Control Menu_Port1_Joypad{.Checked = True16, .Caption = "Port 1: Joypad"};
inline Control Menu_Port1_Zapper{.Caption = "Port 1: Zapper"};
inline Control Menu_Port2_Joypad{.Checked = True16, .Caption = "Port 2: Joypad"};
inline Control Menu_Port2_Zapper{.Caption = "Port 2: Zapper"};
inline Control Menu_Adapter_None{.Checked = True16, .Caption = "Two Joypads"};
inline Control Menu_Adapter_Four_Score{.Caption = "Four Score (Joypads 3 and 4)"};
inline Control Menu_Adapter_Famicom{.Caption = "Famicom Expansion Port (Joypads 3 and 4, Microphone)"};

}  // namespace Emu
