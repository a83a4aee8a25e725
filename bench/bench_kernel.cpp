// The 6502 benchmark kernel (kernel/kernel.s): time until it has stored its
// results, run the way the frame loop runs the interpreter, in budgets of eight
// scan lines. The results in RAM are checked against the same computation in
// C++, so a fast but wrong interpreter fails instead of scoring.
// kernel/vs-sim65 runs this side by side with the cc65 package's simulator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"

namespace {

// From kernel/console.cfg and kernel/console_start.s: the results open the RAM
// segment at $0300, and main returns to a jump to itself at $8006.
constexpr int32_t Results = 0x0300;
constexpr int32_t Finished = 0x8006;
constexpr int Repeats = 2620;  // as in kernel.s

struct Kernel_Results {
    uint16_t Crc16 = 0;
    uint32_t Crc32 = 0;
    uint32_t Sum = 0;
    uint16_t Count = 0;
};

Kernel_Results Expected()
{
    Kernel_Results r;
    uint8_t buffer[256];
    for (int count = 0; count < Repeats; ++count) {
        uint16_t seed = static_cast<uint16_t>(count | 0x8000);
        for (uint8_t& b : buffer) {
            const bool out = seed & 1;
            seed >>= 1;
            if (out) seed ^= 0xB400;
            b = static_cast<uint8_t>(seed);
        }
        uint16_t crc16 = 0xFFFF;
        for (uint8_t b : buffer) {
            crc16 ^= static_cast<uint16_t>(b << 8);
            for (int i = 0; i < 8; ++i) crc16 = static_cast<uint16_t>((crc16 & 0x8000) ? (crc16 << 1) ^ 0x1021 : crc16 << 1);
        }
        uint32_t crc32 = 0xFFFFFFFF;
        for (uint8_t b : buffer) {
            crc32 ^= b;
            for (int i = 0; i < 8; ++i) crc32 = (crc32 & 1) ? (crc32 >> 1) ^ 0xEDB88320 : crc32 >> 1;
        }
        for (int pair = 0; pair < 64; ++pair) {
            const uint32_t a = buffer[2 * pair] | buffer[2 * pair + 1] << 8;
            const uint32_t b = buffer[128 + 2 * pair] | buffer[129 + 2 * pair] << 8;
            r.Sum += a * b;
        }
        r.Crc16 = crc16;
        r.Crc32 = ~crc32;
    }
    r.Count = Repeats;
    return r;
}

std::vector<uint8_t> Read_Kernel()
{
    std::vector<uint8_t> image(0x8000);
    std::FILE* file = std::fopen(KESTRANO_KERNEL_BIN, "rb");
    if (!file) return {};
    const size_t got = std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
    if (got != image.size()) return {};
    return image;
}

int32_t Word(int32_t address, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<uint32_t>(CPU6502::Cpu_Memory[address + i]);
    return static_cast<int32_t>(value);
}

bool Results_Match(const Kernel_Results& want)
{
    return static_cast<uint16_t>(Word(Results, 2)) == want.Crc16 &&
           static_cast<uint32_t>(Word(Results + 2, 4)) == want.Crc32 &&
           static_cast<uint32_t>(Word(Results + 6, 4)) == want.Sum &&
           static_cast<uint16_t>(Word(Results + 10, 2)) == want.Count;
}

int64_t Instructions = 0;
void Count_Instruction() { ++Instructions; }

void Run_Kernel(benchmark::State& state, bool counted)
{
    using namespace CPU6502;
    const std::vector<uint8_t> image = Read_Kernel();
    if (image.empty()) {
        state.SkipWithError("kernel image missing");
        return;
    }
    const Kernel_Results want = Expected();
    Build_Opcode_Table();
    bool ok = true;
    for (auto _ : state) {
        std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0});
        for (size_t i = 0; i < image.size(); ++i) Cpu_Memory[0x8000 + i] = image[i];
        Reset_CPU();
        Instructions = 0;
        Trace_Hook = counted ? Count_Instruction : nullptr;
        int16_t carry = 0;
        while (PC != Finished) carry = Run_Cycles(static_cast<int16_t>(carry + 8 * 100));
        Trace_Hook = nullptr;
        ok = ok && Results_Match(want);
    }
    if (!ok) state.SkipWithError("the kernel's results in RAM are wrong");
    if (counted) state.counters["instructions"] = static_cast<double>(Instructions);
}

void BM_Kernel(benchmark::State& state) { Run_Kernel(state, false); }
BENCHMARK(BM_Kernel)->Unit(benchmark::kMillisecond)->Iterations(1);

// Once with a counting trace hook: how many instructions the kernel runs.
void BM_Kernel_Instruction_Count(benchmark::State& state) { Run_Kernel(state, true); }
BENCHMARK(BM_Kernel_Instruction_Count)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
