#include "driver/snapshot.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "core/basic.h"
#include "core/machine.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "video/background.h"
#include "video/sprites.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Snapshot {

namespace {

constexpr int Screen_Pixels = 256 * 240;
constexpr int Square_Corner = 64;  // the saved sprite squares live in Sprite's top-left 64 x 64
constexpr int Cache_Sheets = 8;
constexpr int Sheet_Pixels = 128 * 128;
constexpr int16_t Nothing_Saved = 999;

// The last tile cache copied into or out of a snapshot, and the rebuild it belongs to: while
// Tile_Cache_Generation has not moved, Pat[0..7] still equals it.
std::shared_ptr<const std::vector<uint32_t>> Cache_Copy;
uint64_t Cache_Copy_Generation = 0;

bool Has_Shape(const Emu::Surface& s, int width, int height)
{
    return s.Width == width && s.Height == height && s.Pixels.size() == static_cast<size_t>(width) * height;
}

void Copy_Corner_Out(std::vector<uint32_t>& out)
{
    out.assign(Square_Corner * Square_Corner, 0);
    const Emu::Surface& s = Emu::Sprite;
    if (s.Width < Square_Corner || s.Height < Square_Corner ||
        s.Pixels.size() < static_cast<size_t>(s.Width) * s.Height)
        return;
    for (int y = 0; y < Square_Corner; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * Square_Corner], &s.Pixels[static_cast<size_t>(y) * s.Width],
                    Square_Corner * sizeof(uint32_t));
}

void Copy_Corner_In(const std::vector<uint32_t>& in)
{
    Emu::Surface& s = Emu::Sprite;
    if (in.size() != Square_Corner * Square_Corner || s.Width < Square_Corner || s.Height < Square_Corner ||
        s.Pixels.size() < static_cast<size_t>(s.Width) * s.Height)
        return;
    for (int y = 0; y < Square_Corner; ++y)
        std::memcpy(&s.Pixels[static_cast<size_t>(y) * s.Width], &in[static_cast<size_t>(y) * Square_Corner],
                    Square_Corner * sizeof(uint32_t));
    Emu::Mark_Drawn(s);
}

std::shared_ptr<const std::vector<uint32_t>> Current_Tile_Cache()
{
    if (Cache_Copy && Cache_Copy_Generation == Emu::Tile_Cache_Generation) return Cache_Copy;
    auto copy = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(Cache_Sheets) * Sheet_Pixels, 0);
    for (int i = 0; i < Cache_Sheets; ++i) {
        const Emu::Surface& sheet = Emu::Pat[i];
        if (Has_Shape(sheet, 128, 128))
            std::memcpy(copy->data() + static_cast<size_t>(i) * Sheet_Pixels, sheet.Pixels.data(),
                        Sheet_Pixels * sizeof(uint32_t));
    }
    Cache_Copy = std::move(copy);
    Cache_Copy_Generation = Emu::Tile_Cache_Generation;
    return Cache_Copy;
}

void Restore_Tile_Cache(const std::shared_ptr<const std::vector<uint32_t>>& cache)
{
    if (!cache || cache->size() != static_cast<size_t>(Cache_Sheets) * Sheet_Pixels) return;
    if (cache == Cache_Copy && Cache_Copy_Generation == Emu::Tile_Cache_Generation) return;
    for (int i = 0; i < Cache_Sheets; ++i) {
        Emu::Surface& sheet = Emu::Pat[i];
        if (Has_Shape(sheet, 128, 128)) {
            std::memcpy(sheet.Pixels.data(), cache->data() + static_cast<size_t>(i) * Sheet_Pixels,
                        Sheet_Pixels * sizeof(uint32_t));
            Emu::Mark_Drawn(sheet);
        }
    }
    // A restored cache counts as a rebuild of its own: snapshots taken from here on share it.
    Cache_Copy = cache;
    Cache_Copy_Generation = ++Emu::Tile_Cache_Generation;
}

// The presentation target holds the double-size copy of the screen that the frame loop made; it is
// rebuilt from the restored screen the way the loop builds it rather than stored. Only the 16 x 16
// cells whose pixels the restore changed are copied, so stepping between neighbouring frames (rewind)
// costs little.
void Restore_Screen(const std::vector<uint32_t>& screen)
{
    using namespace Emu;
    if (screen.size() != Screen_Pixels || !Has_Shape(Pant[0], 256, 240)) return;
    const bool present = Double_Buffer != 0;
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 16; ++c) {
            bool changed = false;
            for (int y = 16 * r; y < 16 * r + 16; ++y) {
                const size_t at = static_cast<size_t>(y) * 256 + 16 * c;
                if (std::memcmp(&Pant[0].Pixels[at], &screen[at], 16 * sizeof(uint32_t)) != 0) {
                    std::memcpy(&Pant[0].Pixels[at], &screen[at], 16 * sizeof(uint32_t));
                    changed = true;
                }
            }
            if (changed) {
                Mark_Drawn(Pant[0]);
                Presented_Unknown = true;
            }
            if (!changed || !present) continue;
            if (Mode_2X == 0)
                BitBlt(Pant[1], 16 * c, 16 * r, 16, 16, Pant[0], 16 * c, 16 * r, SRCCOPY);
            else
                StretchBlt(Pant[1], 32 * c, 32 * r, 32, 32, Pant[0], 16 * c, 16 * r, 16, 16, SRCCOPY);
        }
    }
}

bool Is_Bool16(int16_t v) { return v == 0 || v == -1; }
bool Is_Byte(int32_t v) { return v >= 0 && v <= 255; }
template <class T>
bool All_Bytes(const T& cells)
{
    return std::all_of(std::begin(cells), std::end(cells), [](auto v) { return Is_Byte(v); });
}
bool All_Colours(const std::vector<uint32_t>& pixels)
{
    return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p <= 0xFFFFFF; });
}

}  // namespace

namespace {

// The two directions of the list below: the machine's variable into the state's field, and back. A
// memory is copied whole; one of the wrong size (never made by Take) is left alone on the way back.
struct Taking {
    template <class M, class S>
    void operator()(const M& machine, S& state) const
    {
        if constexpr (!std::is_array_v<M>)
            state = machine;
        else if constexpr (requires { state.assign(std::begin(machine), std::end(machine)); })
            state.assign(std::begin(machine), std::end(machine));
        else
            std::copy(std::begin(machine), std::end(machine), state.begin());
    }
};
struct Restoring {
    template <class M, class S>
    void operator()(M& machine, const S& state) const
    {
        if constexpr (!std::is_array_v<M>)
            machine = state;
        else if (state.size() == std::size(machine))
            std::copy(state.begin(), state.end(), std::begin(machine));
    }
};

// Every field of the state beside the machine's variable it holds, in one list for both directions;
// the surfaces and the tile cache follow it (see Take and Restore).
template <class State, class Copy>
void Machine_Fields(State& s, Copy copy)
{
    using namespace CPU6502;
    using namespace NES_Hardware;
    copy(AC, s.AC);
    copy(XR, s.XR);
    copy(YR, s.YR);
    copy(SP, s.SP);
    copy(PC, s.PC);
    copy(Flag_N, s.Flags[0]);
    copy(Flag_V, s.Flags[1]);
    copy(Flag_B, s.Flags[2]);
    copy(Flag_D, s.Flags[3]);
    copy(Flag_I, s.Flags[4]);
    copy(Flag_Z, s.Flags[5]);
    copy(Flag_C, s.Flags[6]);
    copy(Cycle_Count, s.Cycle_Count);
    copy(Current_Opcode, s.Current_Opcode);
    copy(Effective_Address, s.Effective_Address);
    copy(Operand_Value, s.Operand_Value);
    copy(Cpu_Memory, s.Cpu_Memory);

    copy(Ppu_Control, s.Ppu_Control);
    copy(Ppu_Mask, s.Ppu_Mask);
    copy(Ppu_Status, s.Ppu_Status);
    copy(Sprite_Address, s.Sprite_Address);
    copy(Vram_Address, s.Vram_Address);
    copy(Vram_First_Read, s.Vram_First_Read);
    copy(Joypad_Buttons, s.Joypad_Buttons);
    copy(Joypad_Shift, s.Joypad_Shift);
    copy(Video_Memory, s.Video_Memory);
    copy(Sprite_Memory, s.Sprite_Memory);

    copy(Emu::Line_Counter, s.Line_Counter);
    copy(Emu::Frame_Counter, s.Frame_Counter);
    copy(Emu::Cycle_Carry, s.Cycle_Carry);

    copy(Emu::Full_Redraw, s.Full_Redraw);
    copy(Emu::Dirty_Tiles, s.Dirty_Tiles);
    copy(Emu::Name_Shadow, s.Name_Shadow);
    copy(Emu::Sprites_Shown, s.Sprites_Shown);
    copy(Emu::Saved_X, s.Saved_X);
    copy(Emu::Saved_Y, s.Saved_Y);
}

}  // namespace

void Take(Design_State& s)
{
    Machine_Fields(s, Taking{});
    if (Has_Shape(Emu::Pant[0], 256, 240))
        s.Screen.assign(Emu::Pant[0].Pixels.begin(), Emu::Pant[0].Pixels.end());
    else
        s.Screen.assign(Screen_Pixels, 0);
    Copy_Corner_Out(s.Saved_Squares);
    s.Tile_Cache = Current_Tile_Cache();
}

void Restore(const Design_State& s)
{
    Machine_Fields(s, Restoring{});
    Restore_Screen(s.Screen);
    Copy_Corner_In(s.Saved_Squares);
    Restore_Tile_Cache(s.Tile_Cache);
}

std::vector<uint32_t> Picture()
{
    const Emu::Surface& screen = Emu::Pant[0];
    if (!Has_Shape(screen, 256, 240)) return std::vector<uint32_t>(Screen_Pixels, 0);
    return screen.Pixels;
}

namespace {

// A memory of count cells: written as it is, or read into a vector made that size first.
template <class T>
void Cells(Console::State_Writer& out, const std::vector<T>& cells, size_t)
{
    out.Bytes(cells.data(), cells.size() * sizeof(T));
}
template <class T>
void Cells(Console::State_Reader& in, std::vector<T>& cells, size_t count)
{
    cells.assign(count, 0);
    in.Bytes(cells.data(), count * sizeof(T));
}

void Tile_Cache(Console::State_Writer& out, const Design_State& s)
{
    out.Bytes(s.Tile_Cache->data(), s.Tile_Cache->size() * sizeof(uint32_t));
}
void Tile_Cache(Console::State_Reader& in, Design_State& s)
{
    auto cache = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(Cache_Sheets) * Sheet_Pixels, 0);
    in.Bytes(cache->data(), cache->size() * sizeof(uint32_t));
    s.Tile_Cache = std::move(cache);
}

// Every field in one order, for writing (a const state) and reading alike.
template <class Stream, class State>
void Fields(Stream& io, State& s, bool with_tile_cache)
{
    io.Value(s.AC);
    io.Value(s.XR);
    io.Value(s.YR);
    io.Value(s.SP);
    io.Value(s.PC);
    io.Value(s.Flags);
    io.Value(s.Cycle_Count);
    io.Value(s.Current_Opcode);
    io.Value(s.Effective_Address);
    io.Value(s.Operand_Value);
    Cells(io, s.Cpu_Memory, 65537);
    io.Value(s.Ppu_Control);
    io.Value(s.Ppu_Mask);
    io.Value(s.Ppu_Status);
    io.Value(s.Sprite_Address);
    io.Value(s.Vram_Address);
    io.Value(s.Vram_First_Read);
    io.Value(s.Joypad_Buttons);
    io.Value(s.Joypad_Shift);
    Cells(io, s.Video_Memory, 16384);
    io.Value(s.Sprite_Memory);
    io.Value(s.Line_Counter);
    io.Value(s.Frame_Counter);
    io.Value(s.Cycle_Carry);
    io.Value(s.Full_Redraw);
    io.Value(s.Dirty_Tiles);
    io.Value(s.Name_Shadow);
    io.Value(s.Sprites_Shown);
    io.Value(s.Saved_X);
    io.Value(s.Saved_Y);
    Cells(io, s.Screen, Screen_Pixels);
    Cells(io, s.Saved_Squares, Square_Corner * Square_Corner);
    if (with_tile_cache) Tile_Cache(io, s);
}

}  // namespace

void Write(const Design_State& state, Console::State_Writer& out) { Fields(out, state, true); }

// A little more than the compact bytes of the design's machine take (about 430,000), so that
// writing them does not grow the buffer by doubling (to twice the size, copied on the way).
constexpr size_t Compact_Room = 450'000;

std::vector<uint8_t> Compact_Bytes(const Design_State& state)
{
    std::vector<uint8_t> bytes;
    Compact_Bytes(state, bytes);
    return bytes;
}

void Compact_Bytes(const Design_State& state, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    bytes.reserve(Compact_Room);
    Console::State_Writer out(bytes);
    Fields(out, state, false);
}

void From_Compact_Bytes(const std::vector<uint8_t>& bytes, std::shared_ptr<const std::vector<uint32_t>> tile_cache,
                        Design_State& state)
{
    Console::State_Reader in(bytes);
    Fields(in, state, false);
    state.Tile_Cache = std::move(tile_cache);
}

namespace {

// The streams of Write_Compact: one that only counts the bytes, one that hands them to a sink.
struct Counting {
    size_t Size = 0;
    void Bytes(const void*, size_t size) { Size += size; }
};
struct Into_Sink {
    Frame_Sink& Sink;
    void Bytes(const void* data, size_t size) { Sink.Bytes(data, size); }
};

// The running machine in the order of Fields: its variables as Machine_Fields pairs them with the
// state's (which has the same types, so the bytes are the same), then the screen and the squares as
// Take copies them (zeros where a surface has not its size).
template <class Stream>
void Compact_From_Machine(Stream& out)
{
    static const Design_State Shape;  // only the fields' types are used
    Machine_Fields(Shape, [&out](const auto& machine, const auto& field) {
        using Machine = std::remove_cvref_t<decltype(machine)>;
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_array_v<Machine>) {
            static_assert(std::is_same_v<std::remove_extent_t<Machine>, typename Field::value_type>);
            out.Bytes(machine, sizeof machine);
        } else {
            static_assert(std::is_same_v<Machine, Field>);
            out.Bytes(&machine, sizeof machine);
        }
    });
    static const uint32_t Zeros[Square_Corner * Square_Corner] = {};
    const auto zeros = [&out](size_t pixels) {
        for (; pixels > 0; pixels -= std::min(pixels, std::size(Zeros)))
            out.Bytes(Zeros, std::min(pixels, std::size(Zeros)) * sizeof(uint32_t));
    };
    if (Has_Shape(Emu::Pant[0], 256, 240))
        out.Bytes(Emu::Pant[0].Pixels.data(), Screen_Pixels * sizeof(uint32_t));
    else
        zeros(Screen_Pixels);
    const Emu::Surface& squares = Emu::Sprite;
    if (squares.Width < Square_Corner || squares.Height < Square_Corner ||
        squares.Pixels.size() < static_cast<size_t>(squares.Width) * squares.Height) {
        zeros(Square_Corner * Square_Corner);
        return;
    }
    for (int y = 0; y < Square_Corner; ++y)
        out.Bytes(&squares.Pixels[static_cast<size_t>(y) * squares.Width], Square_Corner * sizeof(uint32_t));
}

}  // namespace

std::shared_ptr<const std::vector<uint32_t>> Write_Compact(Frame_Sink& sink)
{
    Counting counting;
    Compact_From_Machine(counting);
    sink.Begin(counting.Size);
    Into_Sink into{sink};
    Compact_From_Machine(into);
    return Current_Tile_Cache();
}

bool Read(Console::State_Reader& in, Design_State& s, std::string& reason)
{
    Fields(in, s, true);

    if (in.Failed() || !in.At_End()) {
        reason = "the machine section has the wrong size";
        return false;
    }
    // Each value against what the machine can hold; the first that does not fit names the refusal.
    const auto check = [&in](bool ok, const char* field) {
        if (!ok) in.Refuse(field);
    };
    check(Is_Byte(s.AC), "accumulator");
    check(Is_Byte(s.XR), "X register");
    check(Is_Byte(s.YR), "Y register");
    check(Is_Byte(s.SP), "stack pointer");
    check(std::all_of(std::begin(s.Flags), std::end(s.Flags), Is_Bool16), "processor flags");
    check(Is_Byte(s.Current_Opcode), "current opcode");
    check(s.Operand_Value >= -128 && s.Operand_Value <= 255, "operand");
    check(std::all_of(s.Cpu_Memory.begin(), s.Cpu_Memory.end() - 1, Is_Byte) && s.Cpu_Memory.back() == 0,
          "processor memory");
    check(All_Bytes(s.Video_Memory), "video memory");
    check(All_Bytes(s.Sprite_Memory), "sprite memory");
    const bool registers_ok = in.Reason().empty();
    check(Is_Byte(s.Sprite_Address), "sprite address");
    check(Is_Bool16(s.Vram_First_Read), "VRAM address latch");
    check(s.Joypad_Shift >= 0 && s.Joypad_Shift <= 512 && (s.Joypad_Shift & (s.Joypad_Shift - 1)) == 0,
          "joypad shift");
    check(s.Line_Counter >= 0 && s.Line_Counter <= 248 && s.Line_Counter % 8 == 0, "line counter");
    check(s.Frame_Counter >= 0, "frame counter");
    check(s.Cycle_Carry >= -4096 && s.Cycle_Carry <= 4096, "cycle carry");
    // Squares are copied back with clipped copies, so any place near the screen is harmless.
    const auto near_screen = [](int16_t v) { return v >= -1024 && v <= 1024; };
    check(std::all_of(s.Saved_X.begin(), s.Saved_X.end(),
                      [&](int16_t x) { return x == Nothing_Saved || near_screen(x); }) &&
              std::all_of(s.Saved_Y.begin(), s.Saved_Y.end(), near_screen),
          "saved sprite squares");
    check(Is_Bool16(s.Full_Redraw), "full redraw flag");
    check(Is_Bool16(s.Sprites_Shown), "sprites shown flag");
    check(std::all_of(s.Dirty_Tiles.begin(), s.Dirty_Tiles.end(), Is_Bool16), "dirty tiles");
    check(All_Colours(s.Screen), "screen");
    check(All_Colours(s.Saved_Squares), "saved sprite squares");
    check(All_Colours(*s.Tile_Cache), "tile cache");
    if (!in.Reason().empty()) {
        reason = std::string(registers_ok ? "the picture or loop state" : "the processor state") +
                 " holds values the machine cannot have (" + in.Reason() + ")";
        return false;
    }
    return true;
}

}  // namespace Snapshot
