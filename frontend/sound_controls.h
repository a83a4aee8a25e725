#pragma once
// The "&Sound" menu and the "Sound" section of the settings file, and the window's sound: the
// output opened while sound is on and the full console runs, fed once per emulated frame, muted
// while the speed is not held at the console's own.
//
// Settings ("Sound" section; every key optional, a missing or unknown value is the default):
//   "enabled"   "on" | "off"             default on
//   "volume"    "25" | "50" | "75" | "100"  default 100
//   "pulse1", "pulse2", "triangle", "noise", "dmc"   "on" | "off"   default on
//   the cartridges' sound chips: "vrc6_pulse1", "vrc6_pulse2", "vrc6_saw", "5b_square_a",
//   "5b_square_b", "5b_square_c", "n163_1" ... "n163_8", "mmc5_pulse1", "mmc5_pulse2",
//   "mmc5_pcm"                                      "on" | "off"   default on
//   "filter"    "console" | "none"        default console (the console's output filters, or none)
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/controls.h"
#include "frontend/sound_output.h"

namespace Emu {

// "&Sound": the menu and every entry are enabled only in full console mode (Set_Full_Console).
inline Control Menu_Sound{.Enabled = False16, .Caption = "&Sound"};
inline Control Menu_Sound_On{.Enabled = False16, .Checked = True16, .Caption = "Sound On"};
inline Control Menu_Sound_Volume25{.Enabled = False16, .Caption = "Volume 25%"};
inline Control Menu_Sound_Volume50{.Enabled = False16, .Caption = "Volume 50%"};
inline Control Menu_Sound_Volume75{.Enabled = False16, .Caption = "Volume 75%"};
inline Control Menu_Sound_Volume100{.Enabled = False16, .Checked = True16, .Caption = "Volume 100%"};
inline Control Menu_Sound_Pulse1{.Enabled = False16, .Checked = True16, .Caption = "Pulse 1"};
inline Control Menu_Sound_Pulse2{.Enabled = False16, .Checked = True16, .Caption = "Pulse 2"};
inline Control Menu_Sound_Triangle{.Enabled = False16, .Checked = True16, .Caption = "Triangle"};
inline Control Menu_Sound_Noise{.Enabled = False16, .Checked = True16, .Caption = "Noise"};
inline Control Menu_Sound_Dmc{.Enabled = False16, .Checked = True16, .Caption = "DMC"};
inline Control Menu_Sound_Cartridge{.Enabled = False16, .Caption = "Cartridge Sound"};
inline Control Menu_Sound_Vrc6_Pulse1{.Enabled = False16, .Checked = True16, .Caption = "VRC6 Pulse 1"};
inline Control Menu_Sound_Vrc6_Pulse2{.Enabled = False16, .Checked = True16, .Caption = "VRC6 Pulse 2"};
inline Control Menu_Sound_Vrc6_Saw{.Enabled = False16, .Checked = True16, .Caption = "VRC6 Sawtooth"};
inline Control Menu_Sound_5b_Square_A{.Enabled = False16, .Checked = True16, .Caption = "5B Square A"};
inline Control Menu_Sound_5b_Square_B{.Enabled = False16, .Checked = True16, .Caption = "5B Square B"};
inline Control Menu_Sound_5b_Square_C{.Enabled = False16, .Checked = True16, .Caption = "5B Square C"};
inline Control Menu_Sound_N163[8] = {
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 1"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 2"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 3"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 4"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 5"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 6"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 7"},
    {.Enabled = False16, .Checked = True16, .Caption = "N163 Channel 8"}};
inline Control Menu_Sound_Mmc5_Pulse1{.Enabled = False16, .Checked = True16, .Caption = "MMC5 Pulse 1"};
inline Control Menu_Sound_Mmc5_Pulse2{.Enabled = False16, .Checked = True16, .Caption = "MMC5 Pulse 2"};
inline Control Menu_Sound_Mmc5_Pcm{.Enabled = False16, .Checked = True16, .Caption = "MMC5 PCM"};

}  // namespace Emu

namespace Sound {

constexpr int Volume_Steps = 4;
constexpr int Volume_Percent[Volume_Steps] = {25, 50, 75, 100};
// The audio unit's channels, in its order (pulse 1, pulse 2, triangle, noise, DMC).
constexpr int Channel_Count = 5;

struct Row {
    Emu::Control* Control;
    const char* Key;  // its key in the "Sound" section
};
inline Emu::Control* const Volume_Menu[Volume_Steps] = {&Emu::Menu_Sound_Volume25, &Emu::Menu_Sound_Volume50,
                                                        &Emu::Menu_Sound_Volume75, &Emu::Menu_Sound_Volume100};
inline const Row Channel_Menu[Channel_Count] = {{&Emu::Menu_Sound_Pulse1, "pulse1"},
                                                {&Emu::Menu_Sound_Pulse2, "pulse2"},
                                                {&Emu::Menu_Sound_Triangle, "triangle"},
                                                {&Emu::Menu_Sound_Noise, "noise"},
                                                {&Emu::Menu_Sound_Dmc, "dmc"}};

// The cartridges' sound chips' channels, in the audio unit's order of its expansion channels.
constexpr int Expansion_Count = 17;
inline const Row Expansion_Menu[Expansion_Count] = {{&Emu::Menu_Sound_Vrc6_Pulse1, "vrc6_pulse1"},
                                                    {&Emu::Menu_Sound_Vrc6_Pulse2, "vrc6_pulse2"},
                                                    {&Emu::Menu_Sound_Vrc6_Saw, "vrc6_saw"},
                                                    {&Emu::Menu_Sound_5b_Square_A, "5b_square_a"},
                                                    {&Emu::Menu_Sound_5b_Square_B, "5b_square_b"},
                                                    {&Emu::Menu_Sound_5b_Square_C, "5b_square_c"},
                                                    {&Emu::Menu_Sound_N163[0], "n163_1"},
                                                    {&Emu::Menu_Sound_N163[1], "n163_2"},
                                                    {&Emu::Menu_Sound_N163[2], "n163_3"},
                                                    {&Emu::Menu_Sound_N163[3], "n163_4"},
                                                    {&Emu::Menu_Sound_N163[4], "n163_5"},
                                                    {&Emu::Menu_Sound_N163[5], "n163_6"},
                                                    {&Emu::Menu_Sound_N163[6], "n163_7"},
                                                    {&Emu::Menu_Sound_N163[7], "n163_8"},
                                                    {&Emu::Menu_Sound_Mmc5_Pulse1, "mmc5_pulse1"},
                                                    {&Emu::Menu_Sound_Mmc5_Pulse2, "mmc5_pulse2"},
                                                    {&Emu::Menu_Sound_Mmc5_Pcm, "mmc5_pcm"}};

struct Settings {
    bool On = true;
    int Volume = 100;  // percent, one of Volume_Percent
    bool Channel_On[Channel_Count] = {true, true, true, true, true};
    bool Expansion_On[Expansion_Count] = {true, true, true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true, true};
    bool Console_Filter = true;
};
inline Settings Current;

// Reads the "Sound" section into Current and the menu's marks; writes nothing. The main window's
// start-up calls it after Form_Load.
void Load_Settings();

// The menu's commands; each stores its setting at once.
void Menu_Sound_On_Click();  // Ctrl+M
void Menu_Sound_Volume_Click(int step);  // 0..3: 25%, 50%, 75%, 100%
void Menu_Sound_Channel_Click(int channel);  // 0..4
void Menu_Sound_Expansion_Click(int channel);  // 0..Expansion_Count - 1

// Full console mode chosen (and loaded): enables the menu. Off disables it and closes the output.
void Set_Full_Console(bool full);
bool Full_Console();

// The window's sound hooked to the full console: every frame it runs goes through At_Frame.
// Called once at start-up.
void Install();
// Brings the menu and the device in line with the emulation: the menu is enabled while the full
// console is chosen or loaded, and the device closes while that console is not running (paused,
// stopped, or another mode loaded). True when the menu's state changed. The window calls it a few
// times a second.
bool Follow_Emulation();

// A short line for the status row when sound had to go off ("Sound off: no sound device: ...").
inline std::function<void(const std::string&)> On_Status;

// The window's output, opened on demand.
Output& Window_Output();

// Whether the frame loop holds the console's own speed: Limit Speed on, no fast-forward, no rewind.
bool Paced();

// While the display paces the frames (frontend/display_pacing.h), the audio unit makes its samples
// at the device's rate times this (the console's frame rate over the display's); 1 otherwise.
inline double Producer_Rate_Factor = 1.0;

// Hands the volume and channel choices to an audio unit (Set_Volume, Set_Channel_Enabled with the
// unit's channel numbering, which is that of Channel_Menu; Set_Expansion_Channel_Enabled in the
// order of Expansion_Menu, for a unit that mixes cartridges' sound chips).
template <class Unit>
void Apply_Settings(Unit& unit)
{
    unit.Set_Volume(Current.Volume / 100.0);
    for (int c = 0; c < Channel_Count; ++c)
        unit.Set_Channel_Enabled(static_cast<typename Unit::Channel>(c), Current.Channel_On[c]);
    if constexpr (requires { unit.Set_Expansion_Channel_Enabled(0, true); })
        for (int c = 0; c < Expansion_Count; ++c) unit.Set_Expansion_Channel_Enabled(c, Current.Expansion_On[c]);
    if constexpr (requires { typename Unit::Filter; })
        unit.Set_Filter(Current.Console_Filter ? Unit::Filter::Console : Unit::Filter::None);
}

// The device is wanted: sound on and the full console running. Opens it when it is not open; a
// failure turns sound off for this session (not in the settings file), reports On_Status once and
// returns false.
bool Want_Output();
// The full console stopped, paused or left: the device closes.
void Stop_Output();
// Once per emulated frame of the full console while it runs in the window: opens the output when
// sound is on, mutes it while not paced, hands the unit the settings (a new console starts with
// its own defaults; unchanged choices cost the unit nothing) and queues the frame's samples, or
// stops the unit making any while nothing would be heard.
template <class Unit>
void At_Frame(Unit& unit)
{
    Apply_Settings(unit);
    Output& output = Window_Output();
    if constexpr (requires { unit.Sample_Rate(); }) {
        const int rate = static_cast<int>(std::lround(output.Config().Sample_Rate * Producer_Rate_Factor));
        if (unit.Sample_Rate() != rate) unit.Set_Sample_Rate(rate);
    }
    if (Want_Output()) output.Set_Muted(!Paced());
    output.Pump(unit);
}

}  // namespace Sound
