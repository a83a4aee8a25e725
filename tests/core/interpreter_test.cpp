#include "core/interpreter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core_fixture.h"

namespace {

using namespace CPU6502;
using Core_Test::Machine_Test;
using Core_Test::Poke;
using Core_Test::Run_One_Instruction;

// Status bits as packed: N V - B D I Z C.
constexpr int16_t N = 0x80, V = 0x40, B = 0x10, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

struct Cell {
    int32_t Address;
    int16_t Value;
};

struct Registers {
    int16_t AC = 0, XR = 0, YR = 0, SP = 0xFF;
    int16_t P = 0;  // the seven flags, packed
};

struct Instruction_Case {
    const char* Name;
    std::vector<int> Program;  // placed at $C000, where PC starts
    Registers Before;
    std::vector<Cell> Memory;  // written before the run
    Registers After;
    int32_t PC_After;
    int Cycles;  // of all the instructions run
    std::vector<Cell> Memory_After = {};
    int Instructions = 1;
};

// Vectors used by the BRK cases.
const std::vector<Cell> Brk_Vector = {{0xFFFE, 0x00}, {0xFFFF, 0xE0}};

std::vector<Cell> Plus(std::vector<Cell> a, const std::vector<Cell>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Instruction_Case Instruction_Cases[] = {
    // Loads and the addressing modes
    {"LDA # zero", {0xA9, 0x00}, {.AC = 5}, {}, {.AC = 0, .P = Z}, 0xC002, 3},
    {"LDA # negative", {0xA9, 0x80}, {}, {}, {.AC = 0x80, .P = N}, 0xC002, 3},
    {"LDA zp", {0xA5, 0x10}, {}, {{0x10, 0x42}}, {.AC = 0x42}, 0xC002, 3},
    {"LDA zp,X wraps in page zero", {0xB5, 0xF0}, {.XR = 0x20}, {{0x10, 0x42}}, {.AC = 0x42, .XR = 0x20}, 0xC002, 4},
    {"LDA abs through a RAM mirror", {0xAD, 0x34, 0x1A}, {}, {{0x0234, 0x21}}, {.AC = 0x21}, 0xC003, 4},
    {"LDA abs,X wraps at 16 bits", {0xBD, 0xFF, 0xFF}, {.XR = 2}, {{0x0001, 0x33}}, {.AC = 0x33, .XR = 2}, 0xC003, 4},
    {"LDA abs,Y", {0xB9, 0x00, 0x02}, {.YR = 0x10}, {{0x0210, 0x90}}, {.AC = 0x90, .YR = 0x10, .P = N}, 0xC003, 4},
    {"LDA (zp,X) index wraps in page zero", {0xA1, 0x80}, {.XR = 0x90},
     {{0x10, 0x34}, {0x11, 0x02}, {0x0234, 0x5A}}, {.AC = 0x5A, .XR = 0x90}, 0xC002, 6},
    {"LDA ($FF,X) takes the high byte from $0100", {0xA1, 0xFF}, {},
     {{0xFF, 0x10}, {0x100, 0x02}, {0x00, 0x05}, {0x0210, 0x99}}, {.AC = 0x99, .P = N}, 0xC002, 6},
    {"LDA ($FF),Y takes the high byte from $0100", {0xB1, 0xFF}, {.YR = 1},
     {{0xFF, 0x00}, {0x100, 0x03}, {0x00, 0x04}, {0x0301, 0x77}}, {.AC = 0x77, .YR = 1}, 0xC002, 5},
    {"LDA (zp),Y wraps at 16 bits", {0xB1, 0x20}, {.YR = 3}, {{0x20, 0xFF}, {0x21, 0xFF}, {0x02, 0x0C}},
     {.AC = 0x0C, .YR = 3}, 0xC002, 5},
    {"LDX zp,Y wraps in page zero", {0xB6, 0xFF}, {.YR = 2}, {{0x01, 0x09}}, {.XR = 0x09, .YR = 2}, 0xC002, 4},
    {"LDY abs,X", {0xBC, 0x00, 0x02}, {.XR = 5, .YR = 7}, {{0x0205, 0x00}}, {.XR = 5, .YR = 0, .P = Z}, 0xC003, 4},

    // Stores
    {"STA zp costs 2", {0x85, 0x10}, {.AC = 0x9C}, {}, {.AC = 0x9C}, 0xC002, 2, {{0x10, 0x9C}}},
    {"STA abs into a mirror", {0x8D, 0x01, 0x08}, {.AC = 7}, {}, {.AC = 7}, 0xC003, 4, {{0x0001, 7}, {0x0801, 0}}},
    {"STA abs to cartridge space is lost", {0x8D, 0x00, 0x80}, {.AC = 7}, {{0x8000, 0x11}}, {.AC = 7}, 0xC003, 4,
     {{0x8000, 0x11}}},
    {"STA (zp),Y", {0x91, 0x40}, {.AC = 0xAB, .YR = 1}, {{0x40, 0x00}, {0x41, 0x03}}, {.AC = 0xAB, .YR = 1}, 0xC002, 6,
     {{0x0301, 0xAB}}},
    {"STA abs,X costs 5", {0x9D, 0x00, 0x03}, {.AC = 1, .XR = 4}, {}, {.AC = 1, .XR = 4}, 0xC003, 5, {{0x0304, 1}}},
    {"STX zp,Y", {0x96, 0xF0}, {.XR = 3, .YR = 0x11}, {}, {.XR = 3, .YR = 0x11}, 0xC002, 4, {{0x01, 3}}},
    {"STY zp costs 2", {0x84, 0x22}, {.YR = 0x66}, {}, {.YR = 0x66}, 0xC002, 2, {{0x22, 0x66}}},

    // Logic and BIT
    {"ORA", {0x09, 0x80}, {.AC = 0x01}, {}, {.AC = 0x81, .P = N}, 0xC002, 3},
    {"AND", {0x29, 0x0F}, {.AC = 0xF0}, {}, {.AC = 0x00, .P = Z}, 0xC002, 3},
    {"EOR", {0x49, 0xFF}, {.AC = 0x0F}, {}, {.AC = 0xF0, .P = N}, 0xC002, 3},
    {"BIT sets Z, N and V", {0x24, 0x10}, {.AC = 0x0F}, {{0x10, 0xF0}}, {.AC = 0x0F, .P = N | V | Z}, 0xC002, 3},
    {"BIT clears Z, N and V", {0x2C, 0x00, 0x02}, {.AC = 0x0F, .P = N | V | Z}, {{0x0200, 0x01}}, {.AC = 0x0F},
     0xC003, 4},

    // Arithmetic
    {"ADC signed overflow", {0x69, 0x50}, {.AC = 0x50}, {}, {.AC = 0xA0, .P = N | V}, 0xC002, 3},
    {"ADC carry out to zero", {0x69, 0x01}, {.AC = 0xFF}, {}, {.AC = 0x00, .P = Z | C}, 0xC002, 3},
    {"ADC carry in", {0x69, 0x01}, {.AC = 0x10, .P = C}, {}, {.AC = 0x12}, 0xC002, 3},
    {"ADC negative overflow", {0x65, 0x10}, {.AC = 0x80}, {{0x10, 0xFF}}, {.AC = 0x7F, .P = V | C}, 0xC002, 3},
    {"SBC borrow out", {0xE9, 0xF0}, {.AC = 0x50, .P = C}, {}, {.AC = 0x60}, 0xC002, 3},
    {"SBC borrow in", {0xE9, 0x01}, {.AC = 0x10}, {}, {.AC = 0x0E, .P = C}, 0xC002, 3},
    {"SBC signed overflow", {0xE9, 0x01}, {.AC = 0x80, .P = C}, {}, {.AC = 0x7F, .P = V | C}, 0xC002, 3},
    {"CMP less", {0xC9, 0x20}, {.AC = 0x10}, {}, {.AC = 0x10, .P = N}, 0xC002, 3},
    {"CMP equal", {0xC9, 0x10}, {.AC = 0x10}, {}, {.AC = 0x10, .P = Z | C}, 0xC002, 3},
    {"CMP bit 7 of the difference", {0xC9, 0x01}, {.AC = 0xFF}, {}, {.AC = 0xFF, .P = N | C}, 0xC002, 3},
    {"CPX greater", {0xE0, 0x05}, {.XR = 6}, {}, {.XR = 6, .P = C}, 0xC002, 3},
    {"CPY abs", {0xCC, 0x00, 0x02}, {.YR = 0x80}, {{0x0200, 0x01}}, {.YR = 0x80, .P = C}, 0xC003, 4},

    // Shifts, rotates, increments
    {"ASL A", {0x0A}, {.AC = 0x81}, {}, {.AC = 0x02, .P = C}, 0xC001, 2},
    {"ASL zp", {0x06, 0x10}, {}, {{0x10, 0x40}}, {.P = N}, 0xC002, 5, {{0x10, 0x80}}},
    {"LSR A to zero", {0x4A}, {.AC = 0x01, .P = N}, {}, {.AC = 0x00, .P = Z | C}, 0xC001, 2},
    {"LSR abs", {0x4E, 0x00, 0x02}, {}, {{0x0200, 0xFE}}, {}, 0xC003, 6, {{0x0200, 0x7F}}},
    {"ROL A carry through", {0x2A}, {.AC = 0x80, .P = C}, {}, {.AC = 0x01, .P = C}, 0xC001, 2},
    {"ROL zp,X", {0x36, 0x0F}, {.XR = 1}, {{0x10, 0x40}}, {.XR = 1, .P = N}, 0xC002, 6, {{0x10, 0x80}}},
    {"ROR zp carry in", {0x66, 0x10}, {.P = C}, {{0x10, 0x00}}, {.P = N}, 0xC002, 5, {{0x10, 0x80}}},
    {"ROR A carry out", {0x6A}, {.AC = 0x01}, {}, {.AC = 0x00, .P = Z | C}, 0xC001, 2},
    {"INC zp wraps", {0xE6, 0x10}, {}, {{0x10, 0xFF}}, {.P = Z}, 0xC002, 5, {{0x10, 0x00}}},
    {"DEC abs,X wraps", {0xDE, 0x00, 0x02}, {.XR = 1}, {}, {.XR = 1, .P = N}, 0xC003, 7, {{0x0201, 0xFF}}},
    {"INX wraps", {0xE8}, {.XR = 0xFF}, {}, {.XR = 0, .P = Z}, 0xC001, 2},
    {"INY", {0xC8}, {.YR = 0x7F}, {}, {.YR = 0x80, .P = N}, 0xC001, 2},
    {"DEX", {0xCA}, {.XR = 1}, {}, {.XR = 0, .P = Z}, 0xC001, 2},
    {"DEY wraps", {0x88}, {.YR = 0}, {}, {.YR = 0xFF, .P = N}, 0xC001, 2},

    // Transfers and flag instructions
    {"TAX", {0xAA}, {.AC = 0x80}, {}, {.AC = 0x80, .XR = 0x80, .P = N}, 0xC001, 2},
    {"TAY", {0xA8}, {.AC = 0, .YR = 5}, {}, {.YR = 0, .P = Z}, 0xC001, 2},
    {"TXA", {0x8A}, {.AC = 9, .XR = 1}, {}, {.AC = 1, .XR = 1}, 0xC001, 2},
    {"TYA", {0x98}, {.YR = 0xF0}, {}, {.AC = 0xF0, .YR = 0xF0, .P = N}, 0xC001, 2},
    {"TSX", {0xBA}, {.SP = 0x80}, {}, {.XR = 0x80, .SP = 0x80, .P = N}, 0xC001, 2},
    {"TXS sets N and Z", {0x9A}, {.XR = 0}, {}, {.XR = 0, .SP = 0, .P = Z}, 0xC001, 2},
    {"TXS negative", {0x9A}, {.XR = 0x90, .P = Z}, {}, {.XR = 0x90, .SP = 0x90, .P = N}, 0xC001, 2},
    {"CLC", {0x18}, {.P = 0xDF}, {}, {.P = 0xDE}, 0xC001, 2},
    {"SEC", {0x38}, {}, {}, {.P = C}, 0xC001, 2},
    {"CLI", {0x58}, {.P = I}, {}, {}, 0xC001, 2},
    {"SEI", {0x78}, {}, {}, {.P = I}, 0xC001, 2},
    {"CLV", {0xB8}, {.P = V}, {}, {}, 0xC001, 2},
    {"CLD", {0xD8}, {.P = D}, {}, {}, 0xC001, 2},
    {"SED", {0xF8}, {}, {}, {.P = D}, 0xC001, 2},
    {"NOP", {0xEA}, {.AC = 1, .XR = 2, .YR = 3, .P = C}, {}, {.AC = 1, .XR = 2, .YR = 3, .P = C}, 0xC001, 2},

    // Stack
    {"PHA", {0x48}, {.AC = 0x3C}, {}, {.AC = 0x3C, .SP = 0xFE}, 0xC001, 3, {{0x01FF, 0x3C}}},
    {"PHA wraps the stack", {0x48}, {.AC = 0x3C, .SP = 0}, {}, {.AC = 0x3C, .SP = 0xFF}, 0xC001, 3,
     {{0x0100, 0x3C}}},
    {"PLA negative", {0x68}, {.SP = 0xFE}, {{0x01FF, 0x80}}, {.AC = 0x80, .P = N}, 0xC001, 4},
    {"PLA zero", {0x68}, {.AC = 5, .SP = 0xFE, .P = N}, {{0x01FF, 0x00}}, {.AC = 0, .P = Z}, 0xC001, 4},
    {"PLA wraps the stack", {0x68}, {.SP = 0xFF}, {{0x0100, 0x01}}, {.AC = 1, .SP = 0}, 0xC001, 4},
    {"PHP always sets bit 2", {0x08}, {}, {}, {.SP = 0xFE}, 0xC001, 3, {{0x01FF, 0x04}}},
    {"PHP packs B and never bit 5", {0x08}, {.P = N | V | B | D | Z | C}, {}, {.SP = 0xFE, .P = 0xDB}, 0xC001, 3,
     {{0x01FF, 0xDF}}},
    {"PHP then PLP sets I", {0x08, 0x28}, {}, {}, {.P = I}, 0xC002, 7, {}, 2},
    {"PLP ignores bit 5", {0x28}, {.SP = 0xFE, .P = C}, {{0x01FF, 0x20}}, {}, 0xC001, 4},

    // Jumps and subroutines
    {"JMP abs", {0x4C, 0x34, 0x12}, {}, {}, {}, 0x1234, 3},
    {"JMP ($02FF) does not wrap in the page", {0x6C, 0xFF, 0x02}, {}, {{0x02FF, 0x34}, {0x0300, 0x12}, {0x0200, 0x56}},
     {}, 0x1234, 5},
    {"JMP ($FFFF) takes the high byte from cell 65,536", {0x6C, 0xFF, 0xFF}, {}, {{0xFFFF, 0x34}, {0x0000, 0x12}}, {},
     0x0034, 5},
    {"JSR pushes the address of its last byte", {0x20, 0x00, 0xD0}, {}, {}, {.SP = 0xFD}, 0xD000, 6,
     {{0x01FF, 0xC0}, {0x01FE, 0x02}}},
    {"JSR then RTS", {0x20, 0x00, 0xD0}, {}, {{0xD000, 0x60}}, {}, 0xC003, 12, {}, 2},
    {"RTS to $FFFF+1", {0x60}, {.SP = 0xFD}, {{0x01FE, 0xFF}, {0x01FF, 0xFF}}, {}, 0x10000, 6},
    {"RTI restores all seven flags", {0x40}, {.SP = 0xFC}, {{0x01FD, 0xFF}, {0x01FE, 0x34}, {0x01FF, 0x12}},
     {.P = 0xDF}, 0x1234, 6},
    {"BRK pushes PC+1 and the status with B", {0x00}, {.P = C}, Brk_Vector, {.SP = 0xFC, .P = B | I | C}, 0xE000, 7,
     {{0x01FF, 0xC0}, {0x01FE, 0x01}, {0x01FD, B | C}}},
    {"BRK pushes the previous I", {0x00}, {.P = I}, Brk_Vector, {.SP = 0xFC, .P = B | I}, 0xE000, 7,
     {{0x01FD, B | I}}},
    {"BRK then RTI resumes right after the opcode", {0x00}, {}, Plus(Brk_Vector, {{0xE000, 0x40}}), {.P = B},
     0xC001, 13, {}, 2},
};

class Instruction_Test : public Machine_Test, public ::testing::WithParamInterface<Instruction_Case> {};

TEST_P(Instruction_Test, Runs)
{
    const Instruction_Case& c = GetParam();
    int32_t address = 0xC000;
    for (int byte : c.Program) Cpu_Memory[address++] = static_cast<int16_t>(byte);
    for (const Cell& cell : c.Memory) Cpu_Memory[cell.Address] = cell.Value;
    PC = 0xC000;
    AC = c.Before.AC;
    XR = c.Before.XR;
    YR = c.Before.YR;
    SP = c.Before.SP;
    Unpack_Status(c.Before.P);

    int cycles = 0;
    for (int i = 0; i < c.Instructions; ++i) cycles += Run_One_Instruction();

    EXPECT_EQ(AC, c.After.AC);
    EXPECT_EQ(XR, c.After.XR);
    EXPECT_EQ(YR, c.After.YR);
    EXPECT_EQ(SP, c.After.SP);
    EXPECT_EQ(Pack_Status(), c.After.P);
    EXPECT_EQ(PC, c.PC_After);
    EXPECT_EQ(cycles, c.Cycles);
    for (const Cell& cell : c.Memory_After)
        EXPECT_EQ(Cpu_Memory[cell.Address], cell.Value) << "cell " << cell.Address;
}

INSTANTIATE_TEST_SUITE_P(Instructions, Instruction_Test, ::testing::ValuesIn(Instruction_Cases),
                         [](const ::testing::TestParamInfo<Instruction_Case>& param) {
                             std::string name;
                             for (const char* p = param.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(param.index);
                         });

TEST_F(Machine_Test, EveryBranchTakenCostsOneMoreAndAddsItsOffset)
{
    struct Branch {
        int Opcode;
        int16_t Flag;
        bool Taken_When_Set;
    };
    const Branch branches[] = {
        {0x10, N, false}, {0x30, N, true}, {0x50, V, false}, {0x70, V, true},
        {0x90, C, false}, {0xB0, C, true}, {0xD0, Z, false}, {0xF0, Z, true},
    };
    for (const Branch& b : branches) {
        for (bool set : {false, true}) {
            for (int offset : {0x02, 0xFE, 0x80, 0x7F}) {
                SCOPED_TRACE(testing::Message() << "opcode " << b.Opcode << " set " << set << " offset " << offset);
                Poke(0xC000, {b.Opcode, offset});
                PC = 0xC000;
                Unpack_Status(set ? b.Flag : 0);
                bool taken = set == b.Taken_When_Set;
                int signed_offset = offset >= 128 ? offset - 256 : offset;
                EXPECT_EQ(Run_One_Instruction(), taken ? 3 : 2);
                EXPECT_EQ(PC, taken ? 0xC002 + signed_offset : 0xC002);
                EXPECT_EQ(Pack_Status(), set ? b.Flag : 0);
            }
        }
    }
}

TEST_F(Machine_Test, BudgetOfOneRunsOneInstructionAndReturnsTheOvershoot)
{
    Poke(0xC000, {0xA9, 0x00, 0xA9, 0x01});
    PC = 0xC000;
    EXPECT_EQ(Run_Cycles(1), -2);
    EXPECT_EQ(Flag_Z, True16);
    EXPECT_EQ(PC, 0xC002);
    EXPECT_EQ(Cycle_Count, 3);
}

TEST_F(Machine_Test, BudgetOfZeroStillRunsOneInstruction)
{
    Poke(0xC000, {0xEA, 0xEA});
    PC = 0xC000;
    EXPECT_EQ(Run_Cycles(0), -2);
    EXPECT_EQ(PC, 0xC001);
}

TEST_F(Machine_Test, NegativeBudgetRunsNothing)
{
    Poke(0xC000, {0xEA});
    PC = 0xC000;
    Cycle_Count = 99;
    EXPECT_EQ(Run_Cycles(-5), -5);
    EXPECT_EQ(PC, 0xC000);
    EXPECT_EQ(Cycle_Count, 0);
}

TEST_F(Machine_Test, RunsWhileCyclesStayWithinTheBudget)
{
    for (int i = 0; i < 16; ++i) Cpu_Memory[0xC000 + i] = 0xEA;
    PC = 0xC000;
    EXPECT_EQ(Run_Cycles(10), -2);  // six NOPs: 12 cycles
    EXPECT_EQ(PC, 0xC006);
    EXPECT_EQ(Run_Cycles(-2 + 4), -2);  // the caller takes the overshoot off the next budget
    EXPECT_EQ(PC, 0xC008);
}

TEST_F(Machine_Test, SpriteDmaInstructionCosts517)
{
    Poke(0xC000, {0x8D, 0x14, 0x40});
    Cpu_Memory[0x0200] = 0x11;
    Cpu_Memory[0x02FF] = 0x22;
    PC = 0xC000;
    AC = 2;
    EXPECT_EQ(Run_Cycles(1), 1 - 517);
    EXPECT_EQ(NES_Hardware::Sprite_Memory[0], 0x11);
    EXPECT_EQ(NES_Hardware::Sprite_Memory[255], 0x22);
}

TEST_F(Machine_Test, ImmediateOperandIsReadThroughTheBus)
{
    // LDA # whose operand byte sits at $2002: the read is a status read.
    Poke(0x2001, {0xA9});
    NES_Hardware::Ppu_Status = 0xC0;
    PC = 0x2001;
    Run_One_Instruction();
    EXPECT_EQ(AC, 0xC0);
    EXPECT_EQ(NES_Hardware::Ppu_Status, 0x00);
    EXPECT_EQ(PC, 0x2003);
}

TEST_F(Machine_Test, OpcodeFetchBypassesTheBusButTheOperandReadDoesNot)
{
    // Code placed in a mirror's own cells: the opcode comes from cell $0800
    // (RAM cell 0 holds BRK), the operand through the bus from $0001.
    Poke(0x0800, {0xA2, 0x07});  // LDX #$07
    Cpu_Memory[0x0001] = 0x05;
    PC = 0x0800;
    Run_One_Instruction();
    EXPECT_EQ(XR, 0x05);
}

TEST_F(Machine_Test, DecimalFlagOnlyStopsArithmetic)
{
    Poke(0xC000, {0xF8, 0xA9, 0x42, 0xD8, 0x69, 0x01});  // SED, LDA #$42, CLD, ADC #$01
    PC = 0xC000;
    for (int i = 0; i < 4; ++i) Run_One_Instruction();
    EXPECT_EQ(AC, 0x43);
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Machine_Test, TraceHookSeesEachInstructionWithTheCyclesBeforeIt)
{
    Poke(0xC000, {0xA9, 0x01, 0xEA, 0x85, 0x10, 0xEA});  // 3 + 2 + 2 + 2 cycles
    PC = 0xC000;
    Trace_Cycle_Total = 100;
    static std::vector<std::pair<int32_t, int64_t>> seen;
    seen.clear();
    Trace_Hook = [] { seen.emplace_back(PC, Trace_Cycle_Total); };
    EXPECT_EQ(Run_Cycles(5), -2);
    EXPECT_EQ(Run_Cycles(0), -2);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int64_t>>{{0xC000, 100}, {0xC002, 103}, {0xC003, 105},
                                                             {0xC005, 107}}));
    EXPECT_EQ(Trace_Cycle_Total, 109);
    EXPECT_EQ(Cpu_Memory[0x10], 0x01);
}

// PC is never reduced to 16 bits; past $FFFF and below 0 the bytes are fetched
// at their 16-bit addresses.
TEST_F(Machine_Test, InstructionEndingAtFfffLeavesPc10000WhichRunsBrk)
{
    Poke(0xFFFE, {0xA9, 0x05});  // LDA #$05; also the BRK vector $05A9
    PC = 0xFFFE;
    SP = 0xFF;
    EXPECT_EQ(Run_One_Instruction(), 3);
    EXPECT_EQ(PC, 0x10000);
    EXPECT_EQ(Run_One_Instruction(), 7);
    EXPECT_EQ(PC, 0x05A9);
    EXPECT_EQ(Cpu_Memory[0x01FF], 0x00);  // the high byte of $10001, as 16 bits
    EXPECT_EQ(Cpu_Memory[0x01FE], 0x01);
    EXPECT_EQ(Cpu_Memory[0x01FD], B);
    EXPECT_EQ(Cpu_Memory[65536], 0);
}

TEST_F(Machine_Test, OperandsPastFfffComeFromTheBottomOfMemory)
{
    // LDA abs at $FFFF: low byte from cell 65,536 (0), high byte from $0001.
    Poke(0xFFFF, {0xAD});
    Cpu_Memory[0x0001] = 0x02;
    Cpu_Memory[0x0200] = 0x66;
    PC = 0xFFFF;
    EXPECT_EQ(Run_One_Instruction(), 4);
    EXPECT_EQ(AC, 0x66);
    EXPECT_EQ(PC, 0x10002);
}

TEST_F(Machine_Test, FetchFarBeyondFfffWrapsAt16Bits)
{
    Poke(70000 & 0xFFFF, {0xAD, 0x34, 0x1A});  // LDA $1A34 at $1170
    Cpu_Memory[0x0234] = 0x5A;
    PC = 70000;
    EXPECT_EQ(Run_One_Instruction(), 4);
    EXPECT_EQ(AC, 0x5A);
    EXPECT_EQ(PC, 70003);
}

TEST_F(Machine_Test, ImmediateOperandBeyondFfffReadsZeroFromTheBus)
{
    Poke(0xFFFF, {0xA9});
    Cpu_Memory[0x0000] = 0x77;
    PC = 0xFFFF;
    AC = 5;
    Run_One_Instruction();
    EXPECT_EQ(AC, 0);
    EXPECT_EQ(Flag_Z, True16);
}

TEST_F(Machine_Test, BranchBelowZeroKeepsRunningAtThe16BitAddress)
{
    Poke(0x0000, {0xD0, 0x80});  // BNE -128
    Poke(0xFF82, {0xE8, 0x20, 0x00, 0xD0});  // INX; JSR $D000
    PC = 0x0000;
    SP = 0xFF;
    EXPECT_EQ(Run_One_Instruction(), 3);
    EXPECT_EQ(PC, -126);
    Run_One_Instruction();
    EXPECT_EQ(XR, 1);
    EXPECT_EQ(PC, -125);
    Run_One_Instruction();
    EXPECT_EQ(PC, 0xD000);
    EXPECT_EQ(Cpu_Memory[0x01FF], 0xFF);  // -123 pushed as $FF85
    EXPECT_EQ(Cpu_Memory[0x01FE], 0x85);
}

}  // namespace
