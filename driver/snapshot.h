#pragma once
// A snapshot of the machine, its frame loop and its renderers: everything that decides what later
// frames look like and do. Taken and restored between two passes of the frame loop (the loop keeps all
// its position in Line_Counter, Frame_Counter and Cycle_Carry), so a restored machine runs on exactly
// as the original did.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/state_io.h"
#include "driver/frame_sink.h"

namespace Snapshot {

struct Design_State {
    // The processor.
    int16_t AC = 0, XR = 0, YR = 0, SP = 0;
    int32_t PC = 0;
    int16_t Flags[7] = {};  // N V B D I Z C
    int16_t Cycle_Count = 0;
    int16_t Current_Opcode = 0;
    int32_t Effective_Address = 0;
    int16_t Operand_Value = 0;
    std::vector<int16_t> Cpu_Memory;  // 65,537 cells

    // The picture unit's registers and memories, and the joypad.
    uint8_t Ppu_Control = 0, Ppu_Mask = 0, Ppu_Status = 0;
    int16_t Sprite_Address = 0;
    int32_t Vram_Address = 0;
    int16_t Vram_First_Read = 0;
    uint8_t Joypad_Buttons = 0;
    int32_t Joypad_Shift = 0;
    std::vector<int16_t> Video_Memory;  // 16,384 cells
    std::array<int16_t, 256> Sprite_Memory = {};

    // The frame loop's position.
    int16_t Line_Counter = 0, Frame_Counter = 0, Cycle_Carry = 0;

    // The renderers' retained state.
    int16_t Full_Redraw = 0;
    std::array<int16_t, 18 * 18> Dirty_Tiles = {};
    std::array<uint8_t, 960> Name_Shadow = {};
    int16_t Sprites_Shown = 0;
    std::array<int16_t, 64> Saved_X = {}, Saved_Y = {};
    std::vector<uint32_t> Screen;        // Pant[0], 256 x 240
    std::vector<uint32_t> Presentation;  // Pant[1], 512 x 480
    std::vector<uint32_t> Saved_Squares; // the 64 x 64 corner of Sprite where the squares live
    // The tile cache (Pat[0..7]); it changes only when the cache is rebuilt, so snapshots taken
    // between two rebuilds share one copy.
    std::shared_ptr<const std::vector<uint32_t>> Tile_Cache;
};

// Copies the running machine into state / the state into the machine.
void Take(Design_State& state);
void Restore(const Design_State& state);

// Byte streams of a state, for files. Read checks every value against what the machine can hold
// (memory cells 0..255, flags -1 or 0, surfaces of their real size ...) and returns false with a
// reason when something does not fit; state is then unspecified and must not be restored.
void Write(const Design_State& state, Console::State_Writer& out);
bool Read(Console::State_Reader& in, Design_State& state, std::string& reason);

// The rewind ring's form: the state without its tile cache (kept by reference beside it), read back
// without the checks since it never left the process.
std::vector<uint8_t> Compact_Bytes(const Design_State& state);
void Compact_Bytes(const Design_State& state, std::vector<uint8_t>& bytes);  // into bytes, reusing their room
void From_Compact_Bytes(const std::vector<uint8_t>& bytes, std::shared_ptr<const std::vector<uint32_t>> tile_cache,
                        Design_State& state);
// The compact bytes of the running machine (those of Compact_Bytes after Take) written straight
// from its variables into sink, without a state on the way; returns the tile cache that goes with them.
std::shared_ptr<const std::vector<uint32_t>> Write_Compact(Frame_Sink& sink);

// The picture the user sees (Pant[0]), 256 x 240 pixels of 0xRRGGBB, for previews and hashes.
std::vector<uint32_t> Picture();

}  // namespace Snapshot
