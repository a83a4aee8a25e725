// Input: eight bytes of register state (A, X, Y, SP, P, PC low, PC high, $2000),
// 32 bytes of zero page, then program data placed from $8000 on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "fuzz/fuzz_backend.h"

namespace {

Fuzz::Backend backend;

void Load_Input(const uint8_t* data, size_t size)
{
    using namespace CPU6502;
    std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0});
    std::fill(std::begin(NES_Hardware::Video_Memory), std::end(NES_Hardware::Video_Memory), int16_t{0});
    std::fill(std::begin(NES_Hardware::Sprite_Memory), std::end(NES_Hardware::Sprite_Memory), int16_t{0});
    uint8_t regs[8] = {};
    std::copy_n(data, std::min<size_t>(size, 8), regs);
    AC = regs[0];
    XR = regs[1];
    YR = regs[2];
    SP = regs[3];
    Unpack_Status(regs[4]);
    PC = regs[6] * 256 + regs[5];
    NES_Hardware::Ppu_Control = regs[7];
    NES_Hardware::Ppu_Mask = 0;
    NES_Hardware::Ppu_Status = 0;
    NES_Hardware::Sprite_Address = 0;
    NES_Hardware::Vram_Address = 0;
    NES_Hardware::Vram_First_Read = 0;
    NES_Hardware::Joypad_Shift = 0;
    NES_Hardware::Joypad_Buttons = regs[0];
    size_t at = 8;
    for (int i = 0; i < 32 && at < size; ++i) Cpu_Memory[i] = data[at++];
    for (int i = 0; i < 32768 && at < size; ++i) Cpu_Memory[0x8000 + i] = data[at++];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Toolkit::Install(&backend);
    CPU6502::Build_Opcode_Table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Load_Input(data, size);
    int16_t carry = 0;
    try {
        for (int pass = 0; pass < 64; ++pass) {
            carry = CPU6502::Run_Cycles(static_cast<int16_t>(carry + 320));
            if (pass % 32 == 28) {
                NES_Hardware::Ppu_Status |= NES_Hardware::Ppu_Status_Vblank;
                if (NES_Hardware::Ppu_Control & NES_Hardware::Ppu_Control_Nmi) CPU6502::Enter_NMI();
            }
        }
    } catch (const Fuzz::Program_Ended&) {
        // An undefined opcode or decimal arithmetic: the program's normal stop.
    }
    Fuzz::Check_Machine_Invariants();
    return 0;
}
