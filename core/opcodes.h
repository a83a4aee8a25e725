#pragma once
#include <cstdint>
#include <string_view>

namespace CPU6502 {

// Addressing modes; the interpreter dispatches on these numbers.
enum Addressing_Mode : int16_t {
    Absolute_X = 1,
    Immediate = 2,
    Relative = 3,
    Absolute_Y = 4,
    Absolute = 5,
    Zero_Page = 6,
    Zero_Page_X = 7,
    Zero_Page_Y = 8,
    Implied = 9,
    Indirect_X = 10,
    Indirect_Y = 11,
    Indirect = 12,
    Undefined = 13,
};

struct Opcode_Entry {
    std::string_view Mnemonic;  // three upper-case letters, "---" when undefined
    int16_t Mode;
    int16_t Cycles;
};

inline Opcode_Entry Opcode_Table[256] = {};

// What the interpreter runs for an opcode: one operation per mnemonic, plus
// the accumulator forms of the four shifts and rotates.
enum class Operation : uint8_t {
    None,  // undefined opcodes
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC,
    CLD, CLI, CLV, CMP, CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP,
    JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL, ROR, RTI,
    RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
    ASL_A, LSR_A, ROL_A, ROR_A,
};

// Filled by Build_Opcode_Table beside Opcode_Table, from the same rows.
inline Operation Opcode_Operation[256] = {};

// Builds Opcode_Table and Opcode_Operation.
void Build_Opcode_Table();

}  // namespace CPU6502
