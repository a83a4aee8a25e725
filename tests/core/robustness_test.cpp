// Random programs must never take the machine out of its ranges: every
// register and memory cell stays a byte, the flags stay -1 or 0, and no access
// leaves the memories (the sanitizer build checks the accesses themselves).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "core/bus.h"
#include "core_fixture.h"

namespace {

using namespace CPU6502;
using Core_Test::Machine_Test;

// Ends the run's stops by unwinding back to the test instead of the process.
struct Stopped {};

class Unwinding_Backend final : public Toolkit::Backend {
public:
    int Stops = 0;
    void Do_Events() override {}
    void Msg_Box(const std::string&, int, const std::string&) override { ++Stops; }
    [[noreturn]] void End() override { throw Stopped{}; }
    std::string App_Path() override { return "."; }
    std::string Show_OpenROM() override { return "NO"; }
    void Wait_Until(std::chrono::steady_clock::time_point) override {}
};

template <size_t Size>
bool All_Bytes(const int16_t (&cells)[Size])
{
    // One pass with no early exit, so that it vectorises: any value outside
    // 0..255 sets a bit above bit 7.
    uint16_t seen = 0;
    for (int16_t cell : cells) seen |= static_cast<uint16_t>(cell);
    return seen <= 255;
}

bool Is_Byte(int value) { return value >= 0 && value <= 255; }
bool Is_Flag(int16_t value) { return value == True16 || value == False16; }

bool Undefined_Or_Decimal(int opcode) { return Opcode_Table[opcode].Mode == Undefined || opcode == 0xF8; }

TEST_F(Machine_Test, RandomProgramsKeepEveryValueInRange)
{
    Unwinding_Backend backend;
    Toolkit::Install(&backend);
    std::mt19937 random(20241222);
    std::uniform_int_distribution<int> byte(0, 255);

    // RAM and cartridge space full of random code, without undefined opcodes
    // or SED, so that most of the run is not stopped.
    auto random_code = [&] {
        int value;
        do value = byte(random);
        while (Undefined_Or_Decimal(value));
        return static_cast<int16_t>(value);
    };
    for (int32_t address = 0; address < 0x0800; ++address) Cpu_Memory[address] = random_code();
    for (int32_t address = 0x8000; address <= 0xFFFF; ++address) Cpu_Memory[address] = random_code();
    SP = 0xFF;
    PC = 0x8000;
    NES_Hardware::Joypad_Buttons = 0x5A;

    std::uniform_int_distribution<int32_t> wild_pc(-200000, 200000);
    int16_t carry = 0;
    int64_t cycles = 0;
    int calls = 0;
    while (cycles < 10'000'000) {
        // Now and then the program counter is thrown far outside 0..$FFFF.
        if (calls % 64 == 63) PC = wild_pc(random);
        try {
            carry = Run_Cycles(static_cast<int16_t>(800 + carry));
            cycles += Cycle_Count;
        } catch (const Stopped&) {
            // A stored byte ran as an undefined opcode, or PLP or RTI set D
            // before an ADC or SBC: go on past it.
            Flag_D = False16;
            carry = 0;
            cycles += Cycle_Count;
        }
        ++calls;
        ASSERT_TRUE(Is_Byte(AC) && Is_Byte(XR) && Is_Byte(YR) && Is_Byte(SP)) << "call " << calls;
        for (int16_t flag : {Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C}) ASSERT_TRUE(Is_Flag(flag));
        ASSERT_TRUE(All_Bytes(Cpu_Memory)) << "call " << calls;
        ASSERT_TRUE(All_Bytes(NES_Hardware::Video_Memory)) << "call " << calls;
        ASSERT_TRUE(All_Bytes(NES_Hardware::Sprite_Memory)) << "call " << calls;
        ASSERT_EQ(Cpu_Memory[65536], 0);
        ASSERT_TRUE(Is_Byte(NES_Hardware::Sprite_Address));
        ASSERT_LE(NES_Hardware::Joypad_Shift, 512);
        ASSERT_GE(Cycle_Count, 0);
    }
    // The run really went through stops, picture-memory writes and sprite writes.
    EXPECT_GT(backend.Stops, 0);
    EXPECT_GT(calls, 10'000);
    EXPECT_GT(std::count_if(std::begin(NES_Hardware::Video_Memory), std::end(NES_Hardware::Video_Memory),
                            [](int16_t cell) { return cell != 0; }),
              0);
    EXPECT_GT(std::count_if(std::begin(NES_Hardware::Sprite_Memory), std::end(NES_Hardware::Sprite_Memory),
                            [](int16_t cell) { return cell != 0; }),
              0);
}

}  // namespace
