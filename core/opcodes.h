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

void Build_Opcode_Table();

}  // namespace CPU6502
