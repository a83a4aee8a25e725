#pragma once
// Input movies: the joypad state of every frame from a power-on reset or from an embedded state,
// as a text file a person can read and edit:
//
//   # Kestrano input movie            (lines starting with # are comments)
//   version 1
//   cartridge nes15-NTSC.nes
//   sha256 <64 hexadecimal digits>
//   mode design                        (design or full)
//   core tamsk                         (design mode: tamsk or orbel)
//   frameskip 0
//   region ntsc                        (full console mode: ntsc, pal or dendy, the timing it ran;
//   warmup off                          the console's warm-up, on or off; the MMC3 interrupt, new
//   mmc3irq new                         or old; older movies have none of the three)
//   cheats SXIOPO 0075:09              (the cheats in force from the start, when there were any)
//   start power-on                     (or: start state <base64 of a state file>)
//   frames
//   30 NONE                            (then one line per run: a count of frames and the buttons
//   4 START                             held through them, joined by +; full console mode may give
//   10 RIGHT+A UP                       a second joypad's buttons after a blank)
//
// Frame 0 is the start (power-on or the embedded state); the first run begins there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Movie {

constexpr int Format_Version = 1;
constexpr long Max_Frames = 100'000'000;  // about 19 days of play; a longer claim is refused

struct Run {
    long Frames = 0;
    uint8_t Pad[2] = {0, 0};  // bit 0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right
};

struct Movie_File {
    std::string Cartridge;
    std::string Sha256;
    std::string Mode = "design";
    std::string Core = "tamsk";
    int Frame_Skip = 0;
    // The full console's settings the movie ran under, written in full console mode only; a movie
    // without a region line (an older one) leaves the settings to the player.
    std::string Region;  // ntsc, pal, dendy or empty
    bool Warm_Up = false;
    bool Old_Mmc3_Irq = false;
    std::string Cheats;  // the codes in force from the start, as Cheats::In_Force writes them
    std::vector<uint8_t> Start_State;  // a state file; empty: from power-on
    std::vector<Run> Runs;
};

// The full console's timings as a movie names them, in the order of Console::Region.
constexpr std::string_view Region_Names[3] = {"ntsc", "pal", "dendy"};

std::string Encode(const Movie_File& movie);
// Reads a whole movie; false with a reason (naming the line) when anything is not understood.
bool Decode(std::string_view text, Movie_File& movie, std::string& reason);

// The button vocabulary of movies and the runner's presses: the joypad's eight buttons in bit order,
// then the two turbo buttons, which only the runner's presses take.
constexpr std::string_view Button_Names[10] = {"A",  "B",    "SELECT", "START",  "UP",
                                              "DOWN", "LEFT", "RIGHT",  "TURBOA", "TURBOB"};
constexpr int Joypad_Button_Count = 8;

// The buttons in the vocabulary (names joined by "+", or "NONE"), both ways; bit n is
// Button_Names[n]. Parse_Button_Set takes the first `names` of the vocabulary.
std::string Buttons_Text(uint8_t held);
std::optional<uint8_t> Parse_Buttons(std::string_view text);
std::optional<uint16_t> Parse_Button_Set(std::string_view text, int names);

long Total_Frames(const Movie_File& movie);
// The buttons of a pad at frame f (the last run's after the end).
uint8_t Buttons_At(const Movie_File& movie, long frame, int pad = 0);

// Appends one frame's buttons, lengthening the last run when they are the same.
void Append_Frame(Movie_File& movie, uint8_t pad1, uint8_t pad2 = 0);

}  // namespace Movie
