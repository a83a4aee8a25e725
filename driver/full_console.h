#pragma once
// Our own: the full console mode. When chosen ("Emulation" "Mode" "full"), the next load runs the
// cartridge on a console of its own (console/): its own processor, picture unit, audio unit and
// boards, sharing nothing mutable with the design's machine. The commands and the frame loop stay
// the design's; they hand over to this module while its console is the one loaded. Its picture is
// turned into colours on the screen surface Pant[0], so the window, screenshots and hashes show it
// as they show the design's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/input_ports.h"

namespace Console {
class Machine;
class Palette;
struct Music_File;
}  // namespace Console

namespace Full_Console {

// The mode for the next load; the one loaded stays until then.
inline bool Selected = false;
// The picture unit's warm-up for the next load ("Emulation" "warmup" = "on"): its register writes
// wait for its first pre-render line after power-on and reset, as on the console. Off by default.
inline bool Warm_Up = false;
// The MMC3's interrupt for iNES 1.0 cartridges of mapper 4 at the next load ("Emulation" "mmc3irq"
// = "old": the older revision's); NES 2.0 files say it with their submapper.
inline bool Old_Mmc3_Irq = false;
bool Active();  // the loaded cartridge runs on the full console
Console::Machine* Machine();  // that console, or nullptr

// Whether the battery RAM of a cartridge is kept in the saves folder (Console::Battery_File); off,
// whoever holds the console keeps it (a front end's save memory, through Engine::Memory_Bytes).
inline bool Battery_Files = true;

// The second joypad, in the bit order of Joypad_Buttons (the first joypad is Joypad_Buttons itself).
inline uint8_t Pad_2_Buttons = 0;

// What is plugged in beyond the two joypads ("Input" "port1", "port2", "adapter"), into the console
// before each frame; the player's hand on it: joypads 3 and 4 (read through a four-player adapter),
// the Zapper's aim (the picture's pixel; -1: off the picture) and trigger, the Famicom's microphone.
inline Console::Input_Setup Devices;
inline uint8_t Pad_3_Buttons = 0;
inline uint8_t Pad_4_Buttons = 0;
inline int Zapper_X = -1;
inline int Zapper_Y = -1;
inline Console::Trigger Zapper_Trigger = Console::Trigger::Released;
inline bool Microphone = false;
// Whether a Zapper is plugged in (the window then aims it with the mouse).
bool Zapper_Plugged();
// "Input" "port1", "port2" (joypad, zapper) and "adapter" (none, fourscore, famicom) as text, and back:
// an unknown value is the default.
Console::Input_Setup Parse_Devices(const std::string& port1, const std::string& port2, const std::string& adapter);
const char* Device_Name(Console::Port_Device device);     // "joypad", "zapper"
const char* Adapter_Name(Console::Four_Players adapter);  // "none", "fourscore", "famicom"

// The colours the picture is shown in: the NTSC palette unless a palette file was loaded.
Console::Palette& Colours();
// What the status row's palette label shows while the console runs ("NTSC", or the palette file).
void Set_Colours_Label(const std::string& label);

// The console's frames per second: the processor's clock (21,477,272 Hz / 12) over 29,780.5 cycles a
// frame on average (every other frame is a dot shorter while rendering), about 60.0988.
constexpr double Frame_Rate = 21477272.0 / 12.0 / 29780.5;

// The timing of the consoles the next loads build ("Emulation" "region"): Auto takes the one the
// cartridge's header names (NTSC when it names none).
enum class Region_Choice { Auto, Ntsc, Pal, Dendy };
inline Region_Choice Region_Setting = Region_Choice::Auto;
// The loaded console's frames per second (60.0988 NTSC, 50.0070 PAL and Dendy); Frame_Rate when
// none is loaded. The frame loop's speed limit and the rewind follow it.
double Current_Frame_Rate();

// The load command's step for the full console: reads the cartridge record's file and builds a console
// for it; a refused file gets a message box (the mapper named) and changes nothing, and true is
// returned only when the new console is in place (Rom_Loaded set).
bool Load_Cartridge();
// Drops the console (its battery RAM saved first): a load in the design's mode replaces it.
void Unload();
void Reset_Button();

// One frame of the loop: the joypads handed over, a frame run, the picture shown when `draw`, the
// battery saved a few seconds after its last change. Called by the frame loop.
void Run_Frame(bool draw);
// Turns the console's picture into colours on Pant[0], marking the 16 x 16 cells that changed.
void Show_Picture();
// The picture unit's pixels (256 x 240, colour | emphasis << 6) of the picture Show_Picture last put
// on the screen, kept there anyway to spare converting lines that did not change; nullptr before one.
const uint16_t* Shown_Pixels();

// Writes the battery RAM of the loaded cartridge if it changed (at the end of the program).
void Save_Battery();

// The SHA-256 of the loaded cartridge file.
std::string Cartridge_Sha256();

// The loaded music file (an NSF or NSFe on the console's player board), or nullptr while a
// cartridge runs or nothing does.
const Console::Music_File* Music();
int Music_Track();              // the track playing, 0-based
double Music_Seconds();         // the time the track has played (its PLAY calls times its period)
// Plays a track (0-based, wrapping around the file's tracks) from its start: the console is
// powered on again with it. Idle without a music file.
void Select_Music_Track(int track);

// Called when a load has built a new console, before it runs (the runner's trace hangs here).
inline std::function<void(Console::Machine&)> On_Loaded;

// Called after every frame run (sound output hangs here); empty: nothing happens.
inline std::function<void(Console::Machine&)> After_Frame;

}  // namespace Full_Console
