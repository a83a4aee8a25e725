// The interpreter against the loop it replaced (reference_interpreter.cpp):
// random programs, run by both from the same state, must leave every register,
// flag, scratch variable and memory cell the same after every call, with the
// trace hook seeing the same machine before every instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core_fixture.h"
#include "reference_interpreter.h"

namespace {

using namespace CPU6502;
using Core_Test::Machine_Test;

struct Stopped {};

class Unwinding_Backend final : public Toolkit::Backend {
public:
    std::vector<std::string> Texts;
    void Do_Events() override {}
    void Msg_Box(const std::string& text, int, const std::string&) override { Texts.push_back(text); }
    [[noreturn]] void End() override { throw Stopped{}; }
    std::string App_Path() override { return "."; }
    std::string Show_OpenROM() override { return "NO"; }
    void Wait_Until(std::chrono::steady_clock::time_point) override {}
};

// Everything the interpreter can read or change.
struct Machine {
    std::vector<int32_t> Registers;
    std::vector<int16_t> Cpu, Video, Sprites;

    static Machine Now()
    {
        using namespace NES_Hardware;
        return {{AC, XR, YR, SP, PC, Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C, Cycle_Count,
                 Current_Opcode, Operand_Value, Effective_Address, Ppu_Control, Ppu_Mask, Ppu_Status,
                 Sprite_Address, Vram_First_Read, Vram_Address, Joypad_Shift, Joypad_Buttons},
                {std::begin(Cpu_Memory), std::end(Cpu_Memory)},
                {std::begin(Video_Memory), std::end(Video_Memory)},
                {std::begin(Sprite_Memory), std::end(Sprite_Memory)}};
    }

    void Restore() const
    {
        using namespace NES_Hardware;
        const int32_t* r = Registers.data();
        auto next16 = [&r] { return static_cast<int16_t>(*r++); };
        auto next8 = [&r] { return static_cast<uint8_t>(*r++); };
        AC = next16(), XR = next16(), YR = next16(), SP = next16(), PC = *r++;
        Flag_N = next16(), Flag_V = next16(), Flag_B = next16(), Flag_D = next16();
        Flag_I = next16(), Flag_Z = next16(), Flag_C = next16();
        Cycle_Count = next16(), Current_Opcode = next16(), Operand_Value = next16(), Effective_Address = *r++;
        Ppu_Control = next8(), Ppu_Mask = next8(), Ppu_Status = next8();
        Sprite_Address = next16(), Vram_First_Read = next16(), Vram_Address = *r++, Joypad_Shift = *r++;
        Joypad_Buttons = next8();
        std::copy(Cpu.begin(), Cpu.end(), Cpu_Memory);
        std::copy(Video.begin(), Video.end(), Video_Memory);
        std::copy(Sprites.begin(), Sprites.end(), Sprite_Memory);
    }

    bool operator==(const Machine&) const = default;
};

// What a call did: its result or its stop, and the machine afterwards.
struct Outcome {
    int16_t Result = 0;
    bool Stopped = false;
    Machine After;
    int64_t Trace_Total = 0;
    std::vector<std::string> Trace;
    bool operator==(const Outcome&) const = default;
};

std::vector<std::string>* Trace_Lines = nullptr;

void Record_Instruction()
{
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %02X c%d t%lld", PC, AC, XR, YR, SP, Pack_Status(), Cycle_Count,
                  static_cast<long long>(Trace_Cycle_Total));
    Trace_Lines->push_back(line);
}

template <class Run>
Outcome Call(Run run, int16_t budget, bool traced)
{
    Outcome outcome;
    Trace_Lines = &outcome.Trace;
    Trace_Hook = traced ? Record_Instruction : nullptr;
    Trace_Cycle_Total = 1000;
    try {
        outcome.Result = run(budget);
    } catch (const Stopped&) {
        outcome.Stopped = true;
    }
    Trace_Hook = nullptr;
    outcome.After = Machine::Now();
    outcome.Trace_Total = Trace_Cycle_Total;
    return outcome;
}

bool Undefined_Or_Decimal(int opcode) { return Opcode_Table[opcode].Mode == Undefined || opcode == 0xF8; }

class Equivalence_Test : public Machine_Test, public ::testing::WithParamInterface<bool> {};

TEST_P(Equivalence_Test, RandomProgramsLeaveTheSameMachineAsTheFormerLoop)
{
    const bool traced = GetParam();
    Unwinding_Backend backend;
    Toolkit::Install(&backend);
    std::mt19937 random(traced ? 7 : 20261224);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);

    int stops = 0, calls = 0, register_accesses_seen = 0;
    for (int program = 0; program < (traced ? 20 : 120); ++program) {
        // Mostly defined opcodes, so runs get somewhere; a few undefined ones
        // and SED, so the stops are compared too.
        auto code_byte = [&] {
            int value = byte(random);
            while (Undefined_Or_Decimal(value) && percent(random) < 97) value = byte(random);
            return static_cast<int16_t>(value);
        };
        for (int32_t address = 0; address < 0x0800; ++address) Cpu_Memory[address] = code_byte();
        for (int32_t address = 0x8000; address <= 0xFFFF; ++address) Cpu_Memory[address] = code_byte();
        // Some programs poll the picture unit and the joypad in a loop.
        if (program % 4 == 0) {
            const int16_t poll[] = {0xAD, 0x02, 0x20, 0x8D, 0x07, 0x20, 0xAD, 0x16, 0x40, 0x8D, 0x14, 0x40,
                                    0x8D, 0x04, 0x20, 0xAE, 0x07, 0x20, 0xD0, 0xEE};
            std::copy(std::begin(poll), std::end(poll), &Cpu_Memory[0x8000]);
        }
        AC = static_cast<int16_t>(byte(random));
        XR = static_cast<int16_t>(byte(random));
        YR = static_cast<int16_t>(byte(random));
        SP = static_cast<int16_t>(byte(random));
        Unpack_Status(static_cast<int16_t>(byte(random) & ~0x08));
        PC = program % 3 == 0 ? 0x8000 : 0x8000 + byte(random) * 128;
        if (program % 10 == 9) PC = 0xFFFE;  // runs over the end of memory
        NES_Hardware::Joypad_Buttons = static_cast<uint8_t>(byte(random));
        NES_Hardware::Ppu_Control = static_cast<uint8_t>(byte(random));

        int16_t carry = 0;
        for (int pass = 0; pass < 40; ++pass) {
            const int16_t budget = static_cast<int16_t>(carry + (pass % 7 == 6 ? 0 : 320));
            const Machine before = Machine::Now();
            const Outcome expected = Call(Reference_6502::Run_Cycles_Reference, budget, traced);
            before.Restore();
            const Outcome actual = Call(Run_Cycles, budget, traced);
            ASSERT_EQ(actual.Result, expected.Result) << "program " << program << " pass " << pass;
            ASSERT_EQ(actual.Stopped, expected.Stopped) << "program " << program << " pass " << pass;
            ASSERT_EQ(actual.Trace, expected.Trace) << "program " << program << " pass " << pass;
            ASSERT_EQ(actual.Trace_Total, expected.Trace_Total) << "program " << program << " pass " << pass;
            ASSERT_TRUE(actual.After == expected.After) << "program " << program << " pass " << pass;
            ++calls;
            if (NES_Hardware::Joypad_Shift != before.Registers[22] || NES_Hardware::Vram_Address != before.Registers[21])
                ++register_accesses_seen;
            if (actual.Stopped) {
                ++stops;
                break;
            }
            carry = actual.Result;
            if (pass % 32 == 28 && (NES_Hardware::Ppu_Control & 0x80)) Enter_NMI();
        }
    }
    // The comparison really covered stops, register accesses and many calls.
    EXPECT_GT(stops, 5);
    EXPECT_GT(register_accesses_seen, 5);
    EXPECT_GT(calls, traced ? 100 : 1000);
}

INSTANTIATE_TEST_SUITE_P(Plain_And_Traced, Equivalence_Test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Traced" : "Plain"; });

}  // namespace
