// Emulated cycles per second of the interpreter, called the way the frame loop
// calls it: a budget of eight scan lines plus the previous overshoot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"

namespace {

constexpr int16_t Lines_Budget = 8 * 100;

void Load_Program(std::initializer_list<int16_t> bytes)
{
    using namespace CPU6502;
    std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0});
    std::copy(bytes.begin(), bytes.end(), &Cpu_Memory[0xC000]);
    Cpu_Memory[0xFFFC] = 0x00;
    Cpu_Memory[0xFFFD] = 0xC0;
    Build_Opcode_Table();
    Reset_CPU();
}

void Run_Workload(benchmark::State& state)
{
    int16_t carry = 0;
    int64_t cycles = 0;
    for (auto _ : state) {
        carry = CPU6502::Run_Cycles(static_cast<int16_t>(Lines_Budget + carry));
        cycles += CPU6502::Cycle_Count;
    }
    state.counters["cycles_per_second"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

// Loads, stores, arithmetic, shifts, compares and branches on page zero and RAM.
void BM_Ram_Workload(benchmark::State& state)
{
    Load_Program({
        0xD8,              // C000 CLD
        0xA2, 0x00,        // C001 LDX #$00
        0xB5, 0x10,        // C003 LDA $10,X
        0x18,              // C005 CLC
        0x69, 0x03,        // C006 ADC #$03
        0x95, 0x10,        // C008 STA $10,X
        0x0A,              // C00A ASL A
        0x26, 0x20,        // C00B ROL $20
        0xC9, 0x40,        // C00D CMP #$40
        0x90, 0x02,        // C00F BCC $C013
        0x49, 0xFF,        // C011 EOR #$FF
        0x9D, 0x00, 0x03,  // C013 STA $0300,X
        0x4A,              // C016 LSR A
        0x85, 0x21,        // C017 STA $21
        0xE8,              // C019 INX
        0xE0, 0x40,        // C01A CPX #$40
        0xD0, 0xE5,        // C01C BNE $C003
        0xC8,              // C01E INY
        0x4C, 0x01, 0xC0,  // C01F JMP $C001
    });
    Run_Workload(state);
}
BENCHMARK(BM_Ram_Workload);

// Picture-memory writes through $2007, status reads and joypad reads.
void BM_Bus_Workload(benchmark::State& state)
{
    Load_Program({
        0xA9, 0x20,        // C000 LDA #$20
        0x8D, 0x06, 0x20,  // C002 STA $2006
        0xA9, 0x00,        // C005 LDA #$00
        0x8D, 0x06, 0x20,  // C007 STA $2006
        0x8D, 0x16, 0x40,  // C00A STA $4016
        0x8D, 0x07, 0x20,  // C00D STA $2007
        0xAD, 0x02, 0x20,  // C010 LDA $2002
        0xAD, 0x16, 0x40,  // C013 LDA $4016
        0x8D, 0x07, 0x20,  // C016 STA $2007
        0xE8,              // C019 INX
        0xD0, 0xF1,        // C01A BNE $C00D
        0x4C, 0x00, 0xC0,  // C01C JMP $C000
    });
    Run_Workload(state);
}
BENCHMARK(BM_Bus_Workload);

// NOPs only: what fetch, table look-up and the two dispatches cost by themselves.
void BM_Nop_Workload(benchmark::State& state)
{
    Load_Program({});
    std::fill(&CPU6502::Cpu_Memory[0xC000], &CPU6502::Cpu_Memory[0xFF00], int16_t{0xEA});
    CPU6502::Cpu_Memory[0xFF00] = 0x4C;  // JMP $C000
    CPU6502::Cpu_Memory[0xFF01] = 0x00;
    CPU6502::Cpu_Memory[0xFF02] = 0xC0;
    Run_Workload(state);
}
BENCHMARK(BM_Nop_Workload);

}  // namespace
