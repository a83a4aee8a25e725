#include "core/bus.h"

namespace NES_Hardware {

namespace {

void Advance_Sprite_Address()
{
    // Held at 255 rather than wrapping to 0.
    if (Sprite_Address < 255) ++Sprite_Address;
}

// Vram_Address can be set anywhere up to $FFFF and $2007 reads carry it on
// without bound; the picture memory itself decodes 14 address bits.
int16_t& Vram_Cell() { return Video_Memory[Vram_Address & 0x3FFF]; }

void Step_Vram_Address()
{
    int32_t step = (Ppu_Control & Ppu_Control_Increment_32) ? 32 : 1;
    // $2007 reads carry the address on without bound: wrap rather than overflow.
    Vram_Address = static_cast<int32_t>(static_cast<uint32_t>(Vram_Address) + static_cast<uint32_t>(step));
}

int16_t Picture_Unit_Read(int32_t number)
{
    switch (number) {
    case 2: {
        int16_t status = Ppu_Status;
        Ppu_Status &= static_cast<uint8_t>(~(Ppu_Status_Vblank | Ppu_Status_Sprite_0));
        return status;
    }
    case 4: {
        int16_t value = Sprite_Memory[Sprite_Address];
        Advance_Sprite_Address();
        return value;
    }
    case 7: {
        if (Vram_First_Read) {
            Vram_First_Read = False16;
            return 0;
        }
        int16_t value = Vram_Cell();
        Step_Vram_Address();
        return value;
    }
    default:
        return 0;
    }
}

void Picture_Unit_Write(int32_t number, int16_t value)
{
    switch (number) {
    case 0:
        Ppu_Control = static_cast<uint8_t>(value & 255);
        break;
    case 1:
        Ppu_Mask = static_cast<uint8_t>(value & 255);
        break;
    case 3:
        Sprite_Address = value;
        break;
    case 4:
        Sprite_Memory[Sprite_Address] = value;
        Advance_Sprite_Address();
        break;
    case 6:
        Vram_Address = (Vram_Address & 255) * 256 + value;
        Vram_First_Read = True16;
        break;
    case 7:
        Vram_Cell() = value;
        Step_Vram_Address();
        if (Vram_Address > 0x7FFF) Vram_Address -= 0x8000;
        break;
    default:
        break;
    }
}

void Sprite_DMA(int16_t page)
{
    // Straight from memory: no mirrors and no register side effects.
    const int16_t* source = &CPU6502::Cpu_Memory[page * 256];
    for (int i = 0; i < 256; ++i) Sprite_Memory[i] = source[i];
    CPU6502::Cycle_Count += 513;
}

int16_t Joypad_Read()
{
    int16_t result = ((Joypad_Shift & 255) & Joypad_Buttons) ? 0x41 : 0x40;
    Joypad_Shift *= 2;
    if (Joypad_Shift > 512) Joypad_Shift = 512;
    return result;
}

}  // namespace

int16_t Register_Read(int32_t address)
{
    if (address >= 0x2000 && address <= 0x3FFF) return Picture_Unit_Read(address & 7);
    if (address == 0x4016) return Joypad_Read();
    // Sound and other console registers, $4018-$4FFF, and addresses outside 0..$FFFF.
    return 0;
}

void Register_Write(int32_t address, int16_t value)
{
    if (address >= 0x2000 && address <= 0x3FFF) {
        Picture_Unit_Write(address & 7, value);
    } else if (address == 0x4014) {
        Sprite_DMA(value);
    } else if (address == 0x4016) {
        Joypad_Shift = 1;  // the value written is not examined
    }
    // Everything else is ignored, cartridge space included: it is read-only.
}

}  // namespace NES_Hardware
