// Save states of the design's machine: a snapshot taken and restored in memory, and a whole state
// file encoded and decoded (compressed size as a counter), on the demo cartridge after 120 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/basic.h"
#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "driver/snapshot.h"
#include "frontend/toolkit.h"
#include "video/tile_cache.h"

namespace {

bool Run_Demo(int frames)
{
#ifdef KESTRANO_DEMO_NES
    CPU6502::Build_Opcode_Table();
    Emu::Cycles_Per_Line = 40;
    Emu::Frame_Skip = 0;
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = Emu::Use_Masks = True16;
    Emu::Palette_Key = "Kestrano";
    Emu::Set_Rom_Path(KESTRANO_DEMO_NES);
    Emu::Load_Rom();
    int boundaries = 0;
    Toolkit::Headless::On_DoEvents = [&] {
        if (Emu::Loop_Active() && Emu::Line_Counter == 0 && ++boundaries == frames) Emu::Stop_Request = True16;
    };
    Emu::Run_Emulation();
    Toolkit::Headless::On_DoEvents = nullptr;
    return Toolkit::Headless::Messages.empty();
#else
    return false;
#endif
}

void BM_Snapshot_Take_And_Restore(benchmark::State& state)
{
    if (!Run_Demo(120)) state.SkipWithError("no demo cartridge");
    Snapshot::Design_State snapshot;
    for (auto _ : state) {
        Snapshot::Take(snapshot);
        Snapshot::Restore(snapshot);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snapshot_Take_And_Restore)->Unit(benchmark::kMicrosecond);

void BM_State_File_Encode(benchmark::State& state)
{
    if (!Run_Demo(120)) state.SkipWithError("no demo cartridge");
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = Saved_State::Encode_Current();
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_State_File_Encode)->Unit(benchmark::kMicrosecond);

void BM_State_File_Apply(benchmark::State& state)
{
    if (!Run_Demo(120)) state.SkipWithError("no demo cartridge");
    const std::vector<uint8_t> file = Saved_State::Encode_Current();
    std::string reason;
    for (auto _ : state)
        if (!Saved_State::Apply(file, reason)) state.SkipWithError(reason.c_str());
}
BENCHMARK(BM_State_File_Apply)->Unit(benchmark::kMicrosecond);

}  // namespace
