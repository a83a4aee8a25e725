// Emulated frames per second of the headless frame loop: the demo cartridge (or,
// without it, a small built-in program that changes one name-table cell a
// frame) at frame skip 0 and 25, with the timing of both CPU cores.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/basic.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "frontend/toolkit.h"
#include "video/tile_cache.h"

namespace {

// $C000: NMI on, background and sprites on, then count in $00 for ever.
// NMI at $C010: write the frame number into name-table cell $20xx, where xx
// is the frame number too; RTI.
const std::vector<uint8_t> Builtin_Reset = {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x18, 0x8D,
                                            0x01, 0x20, 0xE6, 0x00, 0x4C, 0x0A, 0xC0};
const std::vector<uint8_t> Builtin_Nmi = {0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA5, 0x01, 0x8D, 0x06,
                                          0x20, 0xE6, 0x01, 0xA5, 0x01, 0x8D, 0x07, 0x20, 0x40};

void Place_Builtin()
{
    using CPU6502::Cpu_Memory;
    for (size_t i = 0; i < Builtin_Reset.size(); ++i) Cpu_Memory[0xC000 + i] = Builtin_Reset[i];
    for (size_t i = 0; i < Builtin_Nmi.size(); ++i) Cpu_Memory[0xC010 + i] = Builtin_Nmi[i];
    Cpu_Memory[0xFFFA] = 0x10;
    Cpu_Memory[0xFFFB] = 0xC0;
    Cpu_Memory[0xFFFC] = 0x00;
    Cpu_Memory[0xFFFD] = 0xC0;
    CPU6502::Reset_CPU();
    Emu::Build_Tile_Cache();
    Emu::Rom_Loaded = True16;
}

// Loads the cartridge once per benchmark; the loop then continues it.
void Load_Cartridge(benchmark::State& state)
{
    Toolkit::Headless::Messages.clear();
#ifdef KESTRANO_DEMO_NES
    Emu::Set_Rom_Path(KESTRANO_DEMO_NES);
    Emu::Load_Rom();
    if (Toolkit::Headless::Messages.empty()) {
        state.SetLabel("demo.nes");
        return;
    }
#endif
    Place_Builtin();
    state.SetLabel("built-in program");
}

void BM_Frame_Loop(benchmark::State& state)
{
    CPU6502::Build_Opcode_Table();
    Emu::Cycles_Per_Line = static_cast<int16_t>(state.range(0));
    Emu::Frame_Skip = static_cast<int16_t>(state.range(1));
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = Emu::Use_Masks = True16;
    Emu::Limit_Speed = False16;
    Emu::Palette_Key = "Kestrano";
    Load_Cartridge(state);

    constexpr int frames_per_run = 1000;
    int boundaries = 0;
    // A pass that begins at line 0 crosses a frame boundary.
    Toolkit::Headless::On_DoEvents = [&boundaries] {
        if (Emu::Loop_Active() && Emu::Line_Counter == 0 && ++boundaries == frames_per_run)
            Emu::Stop_Request = True16;
    };
    for (auto _ : state) {
        boundaries = 0;
        Emu::Run_Emulation();
    }
    Toolkit::Headless::On_DoEvents = nullptr;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames_per_run, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Frame_Loop)
    ->ArgNames({"cycles_per_line", "frame_skip"})
    ->Args({40, 0})
    ->Args({40, 25})
    ->Args({100, 0})
    ->Args({100, 25})
    ->Unit(benchmark::kMillisecond);
