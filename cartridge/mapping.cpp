#include <cstddef>
#include <cstdint>

#include "cartridge/cartridge.h"
#include "core/basic.h"
#include "core/machine.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"

namespace Declaraciones {

namespace {

// Rom_Data normally holds every byte the header announces, but a header-only read
// of another file changes the header and not the data; cells the data lacks read 0.
int16_t Data_Byte(int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= Rom_Data.size()) return 0;
    return Rom_Data[static_cast<size_t>(index)];
}

}  // namespace

void Map_Cartridge()
{
    using CPU6502::Cpu_Memory;
    using NES_Hardware::Video_Memory;

    switch (Rom_Header.Prg_Banks) {
    case 1:
        // One bank fills both halves, so the vectors come from its last six bytes.
        for (int32_t i = 0; i < Prg_Bank_Size; ++i) Cpu_Memory[0xC000 + i] = Data_Byte(i);
        for (int32_t i = 0; i < Prg_Bank_Size; ++i) Cpu_Memory[0x8000 + i] = Data_Byte(i);
        break;
    case 2:
        for (int32_t i = 0; i < 2 * Prg_Bank_Size; ++i) Cpu_Memory[0x8000 + i] = Data_Byte(i);
        break;
    default:
        break;
    }

    // The last 8 KiB of the data: with two pattern banks the second one.
    if (Rom_Header.Chr_Banks == 1 || Rom_Header.Chr_Banks == 2) {
        const int64_t first = int64_t{Rom_Data_Size} - Chr_Bank_Size;
        for (int32_t i = 0; i < Chr_Bank_Size; ++i) Video_Memory[i] = Data_Byte(first + i);
    }

    CPU6502::Reset_CPU();
    Emu::Rom_Loaded = True16;
    Emu::Menu_Emu_Start.Enabled = True16;
    Emu::Menu_Emu_Pause.Enabled = False16;
    Emu::Menu_Emu_Pause.Checked = False16;
    Emu::Menu_Emu_Reset.Enabled = False16;
}

}  // namespace Declaraciones
