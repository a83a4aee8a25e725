// Cost of the video work: building the tile cache once per load, and the
// per-frame background pass and sprite pass the frame loop makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/machine.h"
#include "driver/run_flags.h"
#include "video/background.h"
#include "video/sprites.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace {

using namespace Emu;

void Prepare()
{
    using namespace NES_Hardware;
    uint32_t seed = 12345;
    for (int i = 0; i < 0x2000; ++i) {
        seed = seed * 1103515245 + 12345;
        Video_Memory[i] = static_cast<int16_t>(seed >> 16 & 255);
    }
    for (int k = 0; k < 960; ++k) Video_Memory[0x2000 + k] = static_cast<int16_t>((k * 13) & 255);
    Palette_Key = "Kestrano";
    Build_Tile_Cache();
    Ppu_Control = 0x10;
    Ppu_Mask = 0x18;
    Use_Masks = True16;
    Full_Redraw = True16;
    Draw_Background();
    Sprites_Shown = False16;
}

// 64 visible sprites spread over the screen, some flipped, a few at the edges.
void Place_Sprites()
{
    for (int n = 0; n < 64; ++n) {
        NES_Hardware::Sprite_Memory[4 * n] = static_cast<int16_t>((n * 37 + 5) % 240);
        NES_Hardware::Sprite_Memory[4 * n + 1] = static_cast<int16_t>(n * 3);
        NES_Hardware::Sprite_Memory[4 * n + 2] = static_cast<int16_t>((n & 1) ? 0x40 : 0);
        NES_Hardware::Sprite_Memory[4 * n + 3] = static_cast<int16_t>((n * 53 + 7) % 256);
    }
}

void BM_Build_Tile_Cache(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        Build_Tile_Cache();
        benchmark::DoNotOptimize(Pat[7].Pixels.data());
    }
}
BENCHMARK(BM_Build_Tile_Cache)->Unit(benchmark::kMicrosecond);

void BM_Background_Steady(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        Draw_Background();
        benchmark::DoNotOptimize(Pant[0].Pixels.data());
    }
}
BENCHMARK(BM_Background_Steady)->Unit(benchmark::kMicrosecond);

void BM_Background_Full_Redraw(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        Full_Redraw = True16;
        Draw_Background();
        benchmark::DoNotOptimize(Pant[0].Pixels.data());
    }
}
BENCHMARK(BM_Background_Full_Redraw)->Unit(benchmark::kMicrosecond);

// Each call restores the previous frame's 64 squares, saves 64 and draws 64 masked.
// Background switched off: every drawn frame clears the screen and the
// presentation surface, with 64 sprites drawn on the screen between frames.
void BM_Background_Off(benchmark::State& state)
{
    Prepare();
    Place_Sprites();
    NES_Hardware::Ppu_Mask = 0x10;
    for (auto _ : state) {
        Draw_Background();
        Draw_Sprites();
    }
}
BENCHMARK(BM_Background_Off)->Unit(benchmark::kMicrosecond);

void BM_Sprites_64_Masked(benchmark::State& state)
{
    Prepare();
    Place_Sprites();
    Draw_Sprites();
    for (auto _ : state) {
        Draw_Sprites();
        benchmark::DoNotOptimize(Pant[0].Pixels.data());
    }
}
BENCHMARK(BM_Sprites_64_Masked)->Unit(benchmark::kMicrosecond);

void BM_Full_Redraw_And_64_Sprites(benchmark::State& state)
{
    Prepare();
    Place_Sprites();
    Draw_Sprites();
    for (auto _ : state) {
        Full_Redraw = True16;
        Draw_Background();
        Draw_Sprites();
        benchmark::DoNotOptimize(Pant[0].Pixels.data());
    }
}
BENCHMARK(BM_Full_Redraw_And_64_Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace
