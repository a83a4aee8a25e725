// The NTSC composite filter per picture (256 x 240 pixels into 512 x 240 colours) on Concentration
// Room's running picture, beside the plain palette conversion of the same picture; a frame lasts
// 16.6 ms at the console's rate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/ntsc_filter.h"
#include "console/palette.h"

namespace {

std::vector<uint16_t> Running_Picture(benchmark::State& state)
{
    std::string message;
    auto machine = Console::Machine::Create_From_File(std::string(KESTRANO_CARTRIDGES_DIR) + "/croom/croom.nes", message);
    if (!machine) {
        state.SkipWithError(message.c_str());
        return {};
    }
    for (int i = 0; i < 240; ++i) machine->Run_Frame();
    return {machine->Picture(), machine->Picture() + 256 * 240};
}

void Ntsc_Filter(benchmark::State& state)
{
    const std::vector<uint16_t> picture = Running_Picture(state);
    if (picture.empty()) return;
    const Console::Ntsc_Filter filter;
    std::vector<uint32_t> out(static_cast<size_t>(Console::Ntsc_Filter::Width) * Console::Ntsc_Filter::Height);
    long long frame = 0;
    for (auto _ : state) {
        filter.Render(picture.data(), Console::Ntsc_Filter::Frame_Phase(frame++), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Palette_Conversion(benchmark::State& state)
{
    const std::vector<uint16_t> picture = Running_Picture(state);
    if (picture.empty()) return;
    const Console::Palette palette;
    std::vector<uint32_t> out(256 * 240);
    for (auto _ : state) {
        palette.Convert(picture.data(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Ntsc_Filter)->Unit(benchmark::kMicrosecond);
BENCHMARK(Palette_Conversion)->Unit(benchmark::kMicrosecond);

}  // namespace
