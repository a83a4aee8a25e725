#pragma once
// Cheats: codes that change what the program reads from its ROM, or hold a value in the work RAM,
// in whichever emulation runs (through Emulation::Engine's Set_Rom_Patch and Poke_Ram), the search
// that finds the RAM address worth holding, and the list of each cartridge kept in the data folder.
//
// The codes:
//   Game Genie, 6 letters      ROM address and value
//   Game Genie, 8 letters      ROM address, value and compare byte
//   ADDR:VALUE (hex)           ADDR $8000-$FFFF: a ROM patch; ADDR $0000-$1FFF or $6000-$7FFF:
//                              a RAM value written at every frame boundary (the cartridge's work
//                              RAM at $6000 takes it as a store of the program's: a board that
//                              protects it keeps its value)
//   ADDR?COMPARE:VALUE (hex)   a ROM patch with a compare byte
// A patch with a compare byte changes a read only when the cartridge itself gives that byte there
// (on a board that switches banks, the bank the code was made for).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/emulation.h"

namespace Cheats {

struct Code {
    enum class Target { Rom, Ram };
    Target Where = Target::Rom;
    uint16_t Address = 0;
    uint8_t Value = 0;
    std::optional<uint8_t> Compare;  // ROM only

    bool operator==(const Code&) const = default;
};

// A code from its text (letters in either case; spaces around it ignored); nullopt with a reason
// for people otherwise.
std::optional<Code> Parse(std::string_view text, std::string& reason);
// A Game Genie code of 6 or 8 letters; nullopt when it is not one.
std::optional<Code> Decode_Game_Genie(std::string_view letters);

// The value a ROM read gives at address with these codes, from the cartridge's value there.
uint8_t Patched(const std::vector<Code>& codes, uint16_t address, uint8_t value);

struct Cheat {
    std::string Text;  // as entered
    std::string Name;
    bool Enabled = true;
    Code Decoded;
};

// The cheats in force: one list for the program, applied to both emulations.
std::vector<Cheat>& List();
// Adds a cheat (enabled) and applies the list; false with a reason when the code is not one.
bool Add(std::string_view text, std::string_view name, std::string& reason);
// After the list changed by hand (enabled, disabled, removed): the emulations follow it.
void Apply();
// The codes in force (the enabled ones, in list order) as one line of texts separated by blanks;
// empty when none is. States and movies record the cheats they were made with this way.
std::string In_Force();
// The codes of such a line; false with a reason naming the first text that is not a code.
bool Read_In_Force(std::string_view line, std::vector<Code>& codes, std::string& reason);
// Makes the codes of such a line exactly the ones in force: a listed cheat is enabled when its code
// is in the line and disabled otherwise, and a code the list lacks joins it (enabled, no name).
// False with a reason, the list unchanged, when the line holds something that is not a code.
bool Put_In_Force(std::string_view line, std::string& reason);
// Empties the list and removes the patches.
void Clear();
// The RAM cheats in force written to the running emulation: called at every frame boundary.
void At_Frame_Boundary(Emulation::Engine& emulation);

// Bytes of the work RAM that the memory viewer freezes: each is written with its value at every
// frame boundary, after the RAM cheats, as a RAM code's is. They belong to the session (no file
// keeps them) and are let go when another cartridge loads.
struct Frozen_Byte {
    uint16_t Address = 0;  // $0000-$07FF, or $6000-$7FFF
    uint8_t Value = 0;
};
const std::vector<Frozen_Byte>& Frozen();
// Freezes the byte at a work RAM address (mirrors below $2000 fold to it; the cartridge's at
// $6000-$7FFF) at value, or changes the value it is held at; writes it at once too. False (nothing
// frozen) at any other address.
bool Freeze(Emulation::Engine& emulation, uint16_t address, uint8_t value);
void Unfreeze(uint16_t address);
bool Is_Frozen(uint16_t address);
void Unfreeze_All();

// The cheat list of a cartridge: $XDG_DATA_HOME/kestrano/cheats/<SHA-256>.cheats (~/.local/share
// when XDG_DATA_HOME is not set); empty when there is no folder. The file is text, a cheat a line:
//   on  SXIOPO  Lives never run out
//   off 0075:09 Start in world 8
// ('#' starts a comment line). Format writes it; Read_Text takes it back, refusing a line it does
// not understand with its number.
std::string File_For(const std::string& cartridge_sha256);
std::string Format(const std::vector<Cheat>& cheats);
bool Read_Text(std::string_view text, std::vector<Cheat>& cheats, std::string& reason);
// The list of the cartridge written atomically (an empty list removes nothing: it writes an empty
// file), and read back (a missing file is an empty list).
bool Save_For(const std::string& cartridge_sha256, std::string& reason);
bool Load_For(const std::string& cartridge_sha256, std::string& reason);

// The search for the address of a value: Start takes every byte of a memory view; each Keep then
// leaves the addresses whose value now compares as asked with the value they had at the previous
// step, or with a number.
class Search {
public:
    enum class Relation { Equal, Not_Equal, Greater, Less };

    void Start(const Emulation::Memory_View& view);
    void Keep(const Emulation::Memory_View& view, Relation relation, std::optional<uint8_t> number = std::nullopt);

    struct Candidate {
        uint32_t Address;
        uint8_t Value;  // at the last step
    };
    const std::vector<Candidate>& Candidates() const { return candidates_; }
    bool Started() const { return started_; }

private:
    std::vector<Candidate> candidates_;
    bool started_ = false;
};

}  // namespace Cheats
