#pragma once
// The emulated console as process-wide state: the 6502's registers, flags and
// address space, the picture unit's registers and memories, and the first joypad.
#include <cstdint>

#include "core/basic.h"

namespace CPU6502 {

inline int16_t AC = 0;  // accumulator, 0..255
inline int16_t XR = 0;  // X index, 0..255
inline int16_t YR = 0;  // Y index, 0..255
inline int16_t SP = 0;  // next free cell is Cpu_Memory[0x100 + SP]
inline int32_t PC = 0;  // never masked to 16 bits

inline int16_t Flag_N = 0, Flag_V = 0, Flag_B = 0, Flag_D = 0, Flag_I = 0, Flag_Z = 0, Flag_C = 0;

// Cycles used so far by the current Run_Cycles call.
inline int16_t Cycle_Count = 0;

// One cell more than 64 KiB: a two-byte fetch whose low byte sits at $FFFF
// takes its high byte from cell 65,536, which always holds 0.
inline int16_t Cpu_Memory[65537] = {};

// Interpreter scratch.
inline int16_t Current_Opcode = 0;
inline int32_t Effective_Address = 0;
inline int16_t Operand_Value = 0;

// Status byte: N V - B D I Z C, bit 5 always 0.
constexpr int16_t Status_N = 0x80, Status_V = 0x40, Status_B = 0x10, Status_D = 0x08, Status_I = 0x04,
                  Status_Z = 0x02, Status_C = 0x01;

// The status byte of seven flags, wherever they are kept.
constexpr int16_t Pack_Flags(int16_t n, int16_t v, int16_t b, int16_t d, int16_t i, int16_t z, int16_t c)
{
    return static_cast<int16_t>((n ? Status_N : 0) | (v ? Status_V : 0) | (b ? Status_B : 0) | (d ? Status_D : 0) |
                                (i ? Status_I : 0) | (z ? Status_Z : 0) | (c ? Status_C : 0));
}

int16_t Pack_Status();
void Unpack_Status(int16_t value);

void Reset_CPU();
void Enter_NMI();

// Stack operations, shared by the interpreter and Enter_NMI. A push stores the
// low 8 bits of its value, so a program counter beyond $FFFF or below 0 goes
// on the stack as its 16-bit address would.
inline void Push(int32_t value)
{
    Cpu_Memory[0x100 + SP] = static_cast<int16_t>(value & 255);
    SP = static_cast<int16_t>((SP - 1) & 255);
}

inline int16_t Pull()
{
    SP = static_cast<int16_t>((SP + 1) & 255);
    return Cpu_Memory[0x100 + SP];
}

// High byte first, so the low byte is pulled first.
inline void Push_Address(int32_t address)
{
    Push(address >> 8);
    Push(address);
}

}  // namespace CPU6502

namespace NES_Hardware {

inline uint8_t Ppu_Control = 0;  // $2000
inline uint8_t Ppu_Mask = 0;     // $2001
inline uint8_t Ppu_Status = 0;   // $2002

// Bits of Ppu_Control.
constexpr uint8_t Ppu_Control_Name_Table = 0x03;        // which of the four name tables the background shows
constexpr uint8_t Ppu_Control_Increment_32 = 0x04;      // $2007 steps the address by 32, not 1
constexpr uint8_t Ppu_Control_Sprite_Table = 0x08;      // sprites take their patterns from $1000
constexpr uint8_t Ppu_Control_Background_Table = 0x10;  // the background takes its patterns from $1000
constexpr uint8_t Ppu_Control_Nmi = 0x80;               // the vertical blank raises an NMI
// Bits of Ppu_Mask.
constexpr uint8_t Ppu_Mask_Show_Background = 0x08;
constexpr uint8_t Ppu_Mask_Show_Sprites = 0x10;
// Bits of Ppu_Status.
constexpr uint8_t Ppu_Status_Sprite_0 = 0x40;
constexpr uint8_t Ppu_Status_Vblank = 0x80;
inline int16_t Sprite_Address = 0;  // $2003/$2004 index, held at 255
inline int32_t Vram_Address = 0;    // $2006/$2007 address
inline int16_t Vram_First_Read = 0;
inline uint8_t Joypad_Buttons = 0;  // bit 0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right
inline int32_t Joypad_Shift = 0;    // 0 until the first $4016 write, then one bit moving up

inline int16_t Video_Memory[16384] = {};
inline int16_t Sprite_Memory[256] = {};

}  // namespace NES_Hardware
