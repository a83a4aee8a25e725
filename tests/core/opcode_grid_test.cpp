// The whole opcode table against the 6502's opcode matrix, typed here as three
// 16 x 16 grids (row = high nibble, column = low nibble) rather than taken from
// the table's own rows, so that a wrong mnemonic, mode or cycle count in any
// one of the 256 entries fails.
#include "core/opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace {

using namespace CPU6502;

// clang-format off
constexpr std::string_view Mnemonics[16][16] = {
    // 0      1      2      3      4      5      6      7      8      9      A      B      C      D      E      F
    {"BRK", "ORA", "---", "---", "---", "ORA", "ASL", "---", "PHP", "ORA", "ASL", "---", "---", "ORA", "ASL", "---"},  // 0
    {"BPL", "ORA", "---", "---", "---", "ORA", "ASL", "---", "CLC", "ORA", "---", "---", "---", "ORA", "ASL", "---"},  // 1
    {"JSR", "AND", "---", "---", "BIT", "AND", "ROL", "---", "PLP", "AND", "ROL", "---", "BIT", "AND", "ROL", "---"},  // 2
    {"BMI", "AND", "---", "---", "---", "AND", "ROL", "---", "SEC", "AND", "---", "---", "---", "AND", "ROL", "---"},  // 3
    {"RTI", "EOR", "---", "---", "---", "EOR", "LSR", "---", "PHA", "EOR", "LSR", "---", "JMP", "EOR", "LSR", "---"},  // 4
    {"BVC", "EOR", "---", "---", "---", "EOR", "LSR", "---", "CLI", "EOR", "---", "---", "---", "EOR", "LSR", "---"},  // 5
    {"RTS", "ADC", "---", "---", "---", "ADC", "ROR", "---", "PLA", "ADC", "ROR", "---", "JMP", "ADC", "ROR", "---"},  // 6
    {"BVS", "ADC", "---", "---", "---", "ADC", "ROR", "---", "SEI", "ADC", "---", "---", "---", "ADC", "ROR", "---"},  // 7
    {"---", "STA", "---", "---", "STY", "STA", "STX", "---", "DEY", "---", "TXA", "---", "STY", "STA", "STX", "---"},  // 8
    {"BCC", "STA", "---", "---", "STY", "STA", "STX", "---", "TYA", "STA", "TXS", "---", "---", "STA", "---", "---"},  // 9
    {"LDY", "LDA", "LDX", "---", "LDY", "LDA", "LDX", "---", "TAY", "LDA", "TAX", "---", "LDY", "LDA", "LDX", "---"},  // A
    {"BCS", "LDA", "---", "---", "LDY", "LDA", "LDX", "---", "CLV", "LDA", "TSX", "---", "LDY", "LDA", "LDX", "---"},  // B
    {"CPY", "CMP", "---", "---", "CPY", "CMP", "DEC", "---", "INY", "CMP", "DEX", "---", "CPY", "CMP", "DEC", "---"},  // C
    {"BNE", "CMP", "---", "---", "---", "CMP", "DEC", "---", "CLD", "CMP", "---", "---", "---", "CMP", "DEC", "---"},  // D
    {"CPX", "SBC", "---", "---", "CPX", "SBC", "INC", "---", "INX", "SBC", "NOP", "---", "CPX", "SBC", "INC", "---"},  // E
    {"BEQ", "SBC", "---", "---", "---", "SBC", "INC", "---", "SED", "SBC", "---", "---", "---", "SBC", "INC", "---"},  // F
};

// imp Implied (accumulator forms included), imm Immediate, zp/zpx/zpy page zero,
// abs/abx/aby absolute, izx (zp,X), izy (zp),Y, ind (abs), rel Relative, --- Undefined.
constexpr std::string_view Modes[16][16] = {
    // 0      1      2      3      4      5      6      7      8      9      A      B      C      D      E      F
    {"imp", "izx", "---", "---", "---", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "---", "abs", "abs", "---"},  // 0
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // 1
    {"abs", "izx", "---", "---", "zp ", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "abs", "abs", "abs", "---"},  // 2
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // 3
    {"imp", "izx", "---", "---", "---", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "abs", "abs", "abs", "---"},  // 4
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // 5
    {"imp", "izx", "---", "---", "---", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "ind", "abs", "abs", "---"},  // 6
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // 7
    {"---", "izx", "---", "---", "zp ", "zp ", "zp ", "---", "imp", "---", "imp", "---", "abs", "abs", "abs", "---"},  // 8
    {"rel", "izy", "---", "---", "zpx", "zpx", "zpy", "---", "imp", "aby", "imp", "---", "---", "abx", "---", "---"},  // 9
    {"imm", "izx", "imm", "---", "zp ", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "abs", "abs", "abs", "---"},  // A
    {"rel", "izy", "---", "---", "zpx", "zpx", "zpy", "---", "imp", "aby", "imp", "---", "abx", "abx", "aby", "---"},  // B
    {"imm", "izx", "---", "---", "zp ", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "abs", "abs", "abs", "---"},  // C
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // D
    {"imm", "izx", "---", "---", "zp ", "zp ", "zp ", "---", "imp", "imm", "imp", "---", "abs", "abs", "abs", "---"},  // E
    {"rel", "izy", "---", "---", "---", "zpx", "zpx", "---", "imp", "aby", "---", "---", "---", "abx", "abx", "---"},  // F
};

// Base counts: every Immediate entry 3, the zero-page stores 2, no page-crossing
// or taken-branch cycle; 0 for an undefined opcode.
constexpr int Cycles[16][16] = {
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    {7, 6, 0, 0, 0, 3, 5, 0, 3, 3, 2, 0, 0, 4, 6, 0},  // 0
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 1
    {6, 6, 0, 0, 3, 3, 5, 0, 4, 3, 2, 0, 4, 4, 6, 0},  // 2
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 3
    {6, 6, 0, 0, 0, 3, 5, 0, 3, 3, 2, 0, 3, 4, 6, 0},  // 4
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 5
    {6, 6, 0, 0, 0, 3, 5, 0, 4, 3, 2, 0, 5, 4, 6, 0},  // 6
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 7
    {0, 6, 0, 0, 2, 2, 2, 0, 2, 0, 2, 0, 4, 4, 4, 0},  // 8
    {2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0},  // 9
    {3, 6, 3, 0, 3, 3, 3, 0, 2, 3, 2, 0, 4, 4, 4, 0},  // A
    {2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0},  // B
    {3, 6, 0, 0, 3, 3, 5, 0, 2, 3, 2, 0, 4, 4, 6, 0},  // C
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // D
    {3, 6, 0, 0, 3, 3, 5, 0, 2, 3, 2, 0, 4, 4, 6, 0},  // E
    {2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // F
};
// clang-format on

int16_t Mode_Number(std::string_view code)
{
    static const std::map<std::string_view, int16_t> numbers = {
        {"abx", Absolute_X}, {"imm", Immediate}, {"rel", Relative},    {"aby", Absolute_Y}, {"abs", Absolute},
        {"zp ", Zero_Page},  {"zpx", Zero_Page_X}, {"zpy", Zero_Page_Y}, {"imp", Implied},    {"izx", Indirect_X},
        {"izy", Indirect_Y}, {"ind", Indirect},  {"---", Undefined},
    };
    return numbers.at(code);
}

std::string Hex(int opcode)
{
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", opcode);
    return text;
}

TEST(Opcode_Grid, EveryEntryMatchesTheOpcodeMatrix)
{
    Build_Opcode_Table();
    int defined = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const int row = opcode >> 4, column = opcode & 15;
        const Opcode_Entry& entry = Opcode_Table[opcode];
        EXPECT_EQ(entry.Mnemonic, Mnemonics[row][column]) << Hex(opcode);
        EXPECT_EQ(entry.Mode, Mode_Number(Modes[row][column])) << Hex(opcode);
        EXPECT_EQ(entry.Cycles, Cycles[row][column]) << Hex(opcode);
        // The operation that runs carries the same name as the entry.
        EXPECT_EQ(Mnemonic_Of(Opcode_Operation[opcode]), Mnemonics[row][column]) << Hex(opcode);
        // The interpreter's decode record says the same.
        const Opcode_Decode& decode = Decode_Table[opcode];
        EXPECT_EQ(decode.Mode, entry.Mode) << Hex(opcode);
        EXPECT_EQ(decode.Cycles, entry.Cycles) << Hex(opcode);
        EXPECT_EQ(decode.Op, Opcode_Operation[opcode]) << Hex(opcode);
        if (Mnemonics[row][column] != "---") ++defined;
    }
    EXPECT_EQ(defined, 151);
}

}  // namespace
