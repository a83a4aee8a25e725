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

// The mnemonic of an operation; the accumulator forms carry their instruction's
// name. A switch without a default, so the compiler names any operation left out.
constexpr std::string_view Mnemonic_Of(Operation op)
{
    using enum Operation;
    switch (op) {
    case None: return "---";
    case ADC: return "ADC";
    case AND: return "AND";
    case ASL: return "ASL";
    case BCC: return "BCC";
    case BCS: return "BCS";
    case BEQ: return "BEQ";
    case BIT: return "BIT";
    case BMI: return "BMI";
    case BNE: return "BNE";
    case BPL: return "BPL";
    case BRK: return "BRK";
    case BVC: return "BVC";
    case BVS: return "BVS";
    case CLC: return "CLC";
    case CLD: return "CLD";
    case CLI: return "CLI";
    case CLV: return "CLV";
    case CMP: return "CMP";
    case CPX: return "CPX";
    case CPY: return "CPY";
    case DEC: return "DEC";
    case DEX: return "DEX";
    case DEY: return "DEY";
    case EOR: return "EOR";
    case INC: return "INC";
    case INX: return "INX";
    case INY: return "INY";
    case JMP: return "JMP";
    case JSR: return "JSR";
    case LDA: return "LDA";
    case LDX: return "LDX";
    case LDY: return "LDY";
    case LSR: return "LSR";
    case NOP: return "NOP";
    case ORA: return "ORA";
    case PHA: return "PHA";
    case PHP: return "PHP";
    case PLA: return "PLA";
    case PLP: return "PLP";
    case ROL: return "ROL";
    case ROR: return "ROR";
    case RTI: return "RTI";
    case RTS: return "RTS";
    case SBC: return "SBC";
    case SEC: return "SEC";
    case SED: return "SED";
    case SEI: return "SEI";
    case STA: return "STA";
    case STX: return "STX";
    case STY: return "STY";
    case TAX: return "TAX";
    case TAY: return "TAY";
    case TSX: return "TSX";
    case TXA: return "TXA";
    case TXS: return "TXS";
    case TYA: return "TYA";
    case ASL_A: return "ASL";
    case LSR_A: return "LSR";
    case ROL_A: return "ROL";
    case ROR_A: return "ROR";
    }
    return "---";
}

constexpr int Operation_Count = static_cast<int>(Operation::ROR_A) + 1;

// Filled by Build_Opcode_Table beside Opcode_Table, from the same rows.
inline Operation Opcode_Operation[256] = {};

// What the interpreter reads for each instruction, derived from Opcode_Table
// and Opcode_Operation by Build_Opcode_Table: four bytes, so that one load
// gives the mode, the cycles, the operation and the opcode itself. A mode
// outside 1..12 decodes as Undefined; before the first build every record is 0,
// which runs as Undefined too.
struct Opcode_Decode {
    uint8_t Mode;
    uint8_t Cycles;
    Operation Op;
    uint8_t Opcode;
};
static_assert(sizeof(Opcode_Decode) == 4);

inline Opcode_Decode Decode_Table[256] = {};

// Builds Opcode_Table, Opcode_Operation and Decode_Table.
void Build_Opcode_Table();

}  // namespace CPU6502
