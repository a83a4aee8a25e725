#include "core/opcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

using namespace CPU6502;

class Opcode_Table_Test : public ::testing::Test {
protected:
    void SetUp() override { Build_Opcode_Table(); }
};

TEST_F(Opcode_Table_Test, SampleEntries)
{
    struct Row {
        int Opcode;
        const char* Mnemonic;
        int16_t Mode;
        int16_t Cycles;
        Operation Op;
    };
    const Row rows[] = {
        {0x02, "---", Undefined, 0, Operation::None},   {0xFF, "---", Undefined, 0, Operation::None},
        {0x83, "---", Undefined, 0, Operation::None},   {0xA9, "LDA", Immediate, 3, Operation::LDA},
        {0x85, "STA", Zero_Page, 2, Operation::STA},    {0x84, "STY", Zero_Page, 2, Operation::STY},
        {0x86, "STX", Zero_Page, 2, Operation::STX},    {0x6C, "JMP", Indirect, 5, Operation::JMP},
        {0x00, "BRK", Implied, 7, Operation::BRK},      {0x0A, "ASL", Implied, 2, Operation::ASL_A},
        {0x0E, "ASL", Absolute, 6, Operation::ASL},     {0x6A, "ROR", Implied, 2, Operation::ROR_A},
        {0xB6, "LDX", Zero_Page_Y, 4, Operation::LDX},  {0x91, "STA", Indirect_Y, 6, Operation::STA},
        {0x61, "ADC", Indirect_X, 6, Operation::ADC},   {0x20, "JSR", Absolute, 6, Operation::JSR},
        {0xD0, "BNE", Relative, 2, Operation::BNE},     {0xFE, "INC", Absolute_X, 7, Operation::INC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Opcode);
        const Opcode_Entry& entry = Opcode_Table[row.Opcode];
        EXPECT_EQ(entry.Mnemonic, row.Mnemonic);
        EXPECT_EQ(entry.Mode, row.Mode);
        EXPECT_EQ(entry.Cycles, row.Cycles);
        EXPECT_EQ(Opcode_Operation[row.Opcode], row.Op);
    }
}

TEST_F(Opcode_Table_Test, CountsOfDefinedAndUndefinedEntries)
{
    int defined = 0, undefined = 0, immediate = 0;
    std::set<std::string_view> mnemonics;
    for (const Opcode_Entry& entry : Opcode_Table) {
        if (entry.Mode == Undefined) {
            ++undefined;
            EXPECT_EQ(entry.Mnemonic, "---");
            EXPECT_EQ(entry.Cycles, 0);
            continue;
        }
        ++defined;
        mnemonics.insert(entry.Mnemonic);
        EXPECT_EQ(entry.Mnemonic.size(), 3u);
        EXPECT_TRUE(std::all_of(entry.Mnemonic.begin(), entry.Mnemonic.end(), [](char c) { return std::isupper(c); }));
        EXPECT_GE(entry.Cycles, 2);
        EXPECT_LE(entry.Cycles, 7);
        if (entry.Mode == Immediate) {
            ++immediate;
            EXPECT_EQ(entry.Cycles, 3) << entry.Mnemonic;
        }
    }
    EXPECT_EQ(defined, 151);
    EXPECT_EQ(undefined, 105);
    EXPECT_EQ(immediate, 11);
    EXPECT_EQ(mnemonics.size(), 56u);
}

TEST_F(Opcode_Table_Test, OperationsFollowTheMnemonics)
{
    // Undefined entries have no operation, and the accumulator forms are
    // exactly the Implied entries of the four shifts and rotates.
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const Opcode_Entry& entry = Opcode_Table[opcode];
        Operation op = Opcode_Operation[opcode];
        EXPECT_EQ(entry.Mode == Undefined, op == Operation::None);
        bool shift = entry.Mnemonic == "ASL" || entry.Mnemonic == "LSR" || entry.Mnemonic == "ROL" ||
                     entry.Mnemonic == "ROR";
        bool accumulator_form = op == Operation::ASL_A || op == Operation::LSR_A || op == Operation::ROL_A ||
                                op == Operation::ROR_A;
        EXPECT_EQ(accumulator_form, shift && entry.Mode == Implied);
    }
}

TEST_F(Opcode_Table_Test, BuildingTwiceGivesTheSameTable)
{
    Opcode_Entry first[256];
    std::copy(std::begin(Opcode_Table), std::end(Opcode_Table), first);
    Opcode_Table[0xA9] = {"XXX", Undefined, 9};
    Build_Opcode_Table();
    for (int opcode = 0; opcode < 256; ++opcode) {
        EXPECT_EQ(Opcode_Table[opcode].Mnemonic, first[opcode].Mnemonic);
        EXPECT_EQ(Opcode_Table[opcode].Mode, first[opcode].Mode);
        EXPECT_EQ(Opcode_Table[opcode].Cycles, first[opcode].Cycles);
    }
}

}  // namespace
