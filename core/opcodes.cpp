#include "core/opcodes.h"

#include <cstddef>

namespace CPU6502 {

namespace {

using enum Operation;

struct Opcode_Row {
    uint8_t Opcode;
    Operation Op;
    int16_t Mode;
    int16_t Cycles;
};

// The documented opcodes. Immediate forms cost 3 cycles and the zero-page
// stores 2; no count includes a page crossing or a taken branch. Every other
// opcode, $83 among them, stays undefined and stops the program when run.
constexpr Opcode_Row Documented_Opcodes[] = {
    {0x61, ADC, Indirect_X, 6}, {0x65, ADC, Zero_Page, 3}, {0x69, ADC, Immediate, 3}, {0x6D, ADC, Absolute, 4},
    {0x71, ADC, Indirect_Y, 5}, {0x75, ADC, Zero_Page_X, 4}, {0x79, ADC, Absolute_Y, 4}, {0x7D, ADC, Absolute_X, 4},

    {0x21, AND, Indirect_X, 6}, {0x25, AND, Zero_Page, 3}, {0x29, AND, Immediate, 3}, {0x2D, AND, Absolute, 4},
    {0x31, AND, Indirect_Y, 5}, {0x35, AND, Zero_Page_X, 4}, {0x39, AND, Absolute_Y, 4}, {0x3D, AND, Absolute_X, 4},

    {0x06, ASL, Zero_Page, 5}, {0x0A, ASL_A, Implied, 2}, {0x0E, ASL, Absolute, 6},
    {0x16, ASL, Zero_Page_X, 6}, {0x1E, ASL, Absolute_X, 7},

    {0x24, BIT, Zero_Page, 3}, {0x2C, BIT, Absolute, 4},

    {0xC1, CMP, Indirect_X, 6}, {0xC5, CMP, Zero_Page, 3}, {0xC9, CMP, Immediate, 3}, {0xCD, CMP, Absolute, 4},
    {0xD1, CMP, Indirect_Y, 5}, {0xD5, CMP, Zero_Page_X, 4}, {0xD9, CMP, Absolute_Y, 4}, {0xDD, CMP, Absolute_X, 4},

    {0xE0, CPX, Immediate, 3}, {0xE4, CPX, Zero_Page, 3}, {0xEC, CPX, Absolute, 4},

    {0xC0, CPY, Immediate, 3}, {0xC4, CPY, Zero_Page, 3}, {0xCC, CPY, Absolute, 4},

    {0xC6, DEC, Zero_Page, 5}, {0xCE, DEC, Absolute, 6}, {0xD6, DEC, Zero_Page_X, 6}, {0xDE, DEC, Absolute_X, 7},

    {0x41, EOR, Indirect_X, 6}, {0x45, EOR, Zero_Page, 3}, {0x49, EOR, Immediate, 3}, {0x4D, EOR, Absolute, 4},
    {0x51, EOR, Indirect_Y, 5}, {0x55, EOR, Zero_Page_X, 4}, {0x59, EOR, Absolute_Y, 4}, {0x5D, EOR, Absolute_X, 4},

    {0xE6, INC, Zero_Page, 5}, {0xEE, INC, Absolute, 6}, {0xF6, INC, Zero_Page_X, 6}, {0xFE, INC, Absolute_X, 7},

    {0x4C, JMP, Absolute, 3}, {0x6C, JMP, Indirect, 5},

    {0xA1, LDA, Indirect_X, 6}, {0xA5, LDA, Zero_Page, 3}, {0xA9, LDA, Immediate, 3}, {0xAD, LDA, Absolute, 4},
    {0xB1, LDA, Indirect_Y, 5}, {0xB5, LDA, Zero_Page_X, 4}, {0xB9, LDA, Absolute_Y, 4}, {0xBD, LDA, Absolute_X, 4},

    {0xA2, LDX, Immediate, 3}, {0xA6, LDX, Zero_Page, 3}, {0xAE, LDX, Absolute, 4},
    {0xB6, LDX, Zero_Page_Y, 4}, {0xBE, LDX, Absolute_Y, 4},

    {0xA0, LDY, Immediate, 3}, {0xA4, LDY, Zero_Page, 3}, {0xAC, LDY, Absolute, 4},
    {0xB4, LDY, Zero_Page_X, 4}, {0xBC, LDY, Absolute_X, 4},

    {0x46, LSR, Zero_Page, 5}, {0x4A, LSR_A, Implied, 2}, {0x4E, LSR, Absolute, 6},
    {0x56, LSR, Zero_Page_X, 6}, {0x5E, LSR, Absolute_X, 7},

    {0x01, ORA, Indirect_X, 6}, {0x05, ORA, Zero_Page, 3}, {0x09, ORA, Immediate, 3}, {0x0D, ORA, Absolute, 4},
    {0x11, ORA, Indirect_Y, 5}, {0x15, ORA, Zero_Page_X, 4}, {0x19, ORA, Absolute_Y, 4}, {0x1D, ORA, Absolute_X, 4},

    {0x26, ROL, Zero_Page, 5}, {0x2A, ROL_A, Implied, 2}, {0x2E, ROL, Absolute, 6},
    {0x36, ROL, Zero_Page_X, 6}, {0x3E, ROL, Absolute_X, 7},

    {0x66, ROR, Zero_Page, 5}, {0x6A, ROR_A, Implied, 2}, {0x6E, ROR, Absolute, 6},
    {0x76, ROR, Zero_Page_X, 6}, {0x7E, ROR, Absolute_X, 7},

    {0xE1, SBC, Indirect_X, 6}, {0xE5, SBC, Zero_Page, 3}, {0xE9, SBC, Immediate, 3}, {0xED, SBC, Absolute, 4},
    {0xF1, SBC, Indirect_Y, 5}, {0xF5, SBC, Zero_Page_X, 4}, {0xF9, SBC, Absolute_Y, 4}, {0xFD, SBC, Absolute_X, 4},

    {0x81, STA, Indirect_X, 6}, {0x85, STA, Zero_Page, 2}, {0x8D, STA, Absolute, 4},
    {0x91, STA, Indirect_Y, 6}, {0x95, STA, Zero_Page_X, 4}, {0x99, STA, Absolute_Y, 5}, {0x9D, STA, Absolute_X, 5},

    {0x86, STX, Zero_Page, 2}, {0x8E, STX, Absolute, 4}, {0x96, STX, Zero_Page_Y, 4},

    {0x84, STY, Zero_Page, 2}, {0x8C, STY, Absolute, 4}, {0x94, STY, Zero_Page_X, 4},

    {0x90, BCC, Relative, 2}, {0xB0, BCS, Relative, 2}, {0xF0, BEQ, Relative, 2}, {0x30, BMI, Relative, 2},
    {0xD0, BNE, Relative, 2}, {0x10, BPL, Relative, 2}, {0x50, BVC, Relative, 2}, {0x70, BVS, Relative, 2},

    {0x18, CLC, Implied, 2}, {0xD8, CLD, Implied, 2}, {0x58, CLI, Implied, 2}, {0xB8, CLV, Implied, 2},
    {0xCA, DEX, Implied, 2}, {0x88, DEY, Implied, 2}, {0xE8, INX, Implied, 2}, {0xC8, INY, Implied, 2},
    {0xEA, NOP, Implied, 2}, {0x38, SEC, Implied, 2}, {0xF8, SED, Implied, 2}, {0x78, SEI, Implied, 2},
    {0xAA, TAX, Implied, 2}, {0xA8, TAY, Implied, 2}, {0xBA, TSX, Implied, 2}, {0x8A, TXA, Implied, 2},
    {0x9A, TXS, Implied, 2}, {0x98, TYA, Implied, 2},

    {0x00, BRK, Implied, 7}, {0x48, PHA, Implied, 3}, {0x08, PHP, Implied, 3}, {0x68, PLA, Implied, 4},
    {0x28, PLP, Implied, 4}, {0x40, RTI, Implied, 6}, {0x60, RTS, Implied, 6},

    {0x20, JSR, Absolute, 6},
};
static_assert(std::size(Documented_Opcodes) == 151);

}  // namespace

void Build_Opcode_Table()
{
    for (int opcode = 0; opcode < 256; ++opcode) {
        Opcode_Table[opcode] = {Mnemonic_Of(None), Undefined, 0};
        Opcode_Operation[opcode] = None;
    }
    for (const Opcode_Row& row : Documented_Opcodes) {
        Opcode_Table[row.Opcode] = {Mnemonic_Of(row.Op), row.Mode, row.Cycles};
        Opcode_Operation[row.Opcode] = row.Op;
    }
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Opcode_Entry& entry = Opcode_Table[opcode];
        const bool defined = entry.Mode >= Absolute_X && entry.Mode < Undefined;
        Decode_Table[opcode] = {static_cast<uint8_t>(defined ? entry.Mode : int16_t{Undefined}),
                                static_cast<uint8_t>(entry.Cycles), Opcode_Operation[opcode],
                                static_cast<uint8_t>(opcode)};
    }
}

}  // namespace CPU6502
