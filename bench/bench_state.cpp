// Save states of the design's machine: a snapshot taken and restored in memory, and a whole state
// file encoded and decoded (compressed size as a counter), on the demo cartridge after 120 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/basic.h"
#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "driver/rewind.h"
#include "driver/saved_state.h"
#include "driver/snapshot.h"
#include "core/machine.h"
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

// The rewind ring as the window feeds it: a snapshot taken and pushed at every frame boundary of
// the running demo, with the ball kept moving (snapshots:1), or the machine written straight into
// the ring as the window does (snapshots:2). Reports the cost per frame beside the frame itself,
// and the ring's memory after 60 seconds of frames.
void BM_Rewind_Frame(benchmark::State& state)
{
    if (!Run_Demo(30)) state.SkipWithError("no demo cartridge");
    Rewind::Ring ring(3600, 64u << 20);
    Snapshot::Design_State snapshot;
    int frame = 0;
    const bool push = state.range(0) != 0;
    const bool in_place = state.range(0) == 2;
    Emu::Frame_Boundary_Hook = [&] {
        if (in_place) {
            ring.Push_Written([](Frame_Sink& sink) { return Emulation::Design().Write_Frame_State(sink); });
        } else if (push) {
            Snapshot::Take(snapshot);
            ring.Push(Snapshot::Compact_Bytes(snapshot), snapshot.Tile_Cache);
        }
        NES_Hardware::Joypad_Buttons = static_cast<uint8_t>((++frame / 40) % 2 ? 0x80 | 0x20 : 0x40 | 0x10);
        if (frame % 100 == 0) Emu::Stop_Request = True16;
    };
    for (auto _ : state) Emu::Run_Emulation();
    Emu::Frame_Boundary_Hook = nullptr;
    // Each iteration runs 100 frames: the time per iteration in ms is the time per frame in 10 us.
    state.counters["frames"] = frame;
    if (push) {
        state.counters["ring_MB"] = static_cast<double>(ring.Bytes()) / (1 << 20);
        state.counters["ring_frames"] = static_cast<double>(ring.Frames());
    }
}
BENCHMARK(BM_Rewind_Frame)->ArgName("snapshots")->Arg(0)->Arg(1)->Arg(2)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_Rewind_Step_Back(benchmark::State& state)
{
    if (!Run_Demo(30)) state.SkipWithError("no demo cartridge");
    Rewind::Ring ring(3600, 64u << 20);
    Snapshot::Design_State snapshot;
    int frame = 0;
    Emu::Frame_Boundary_Hook = [&] {
        Snapshot::Take(snapshot);
        ring.Push(Snapshot::Compact_Bytes(snapshot), snapshot.Tile_Cache);
        NES_Hardware::Joypad_Buttons = static_cast<uint8_t>((++frame / 40) % 2 ? 0xA0 : 0x50);
        if (frame == 3000) Emu::Stop_Request = True16;
    };
    Emu::Run_Emulation();
    Emu::Frame_Boundary_Hook = nullptr;
    std::vector<uint8_t> bytes;
    std::shared_ptr<const void> cache;
    for (auto _ : state) {
        if (!ring.Step_Back(bytes, cache)) {
            state.SkipWithError("ring ran out");
            break;
        }
        Snapshot::From_Compact_Bytes(bytes, std::static_pointer_cast<const std::vector<uint32_t>>(cache), snapshot);
        Snapshot::Restore(snapshot);
    }
}
BENCHMARK(BM_Rewind_Step_Back)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
