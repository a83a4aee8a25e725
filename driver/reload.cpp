#include "driver/reload.h"

#include <cstring>

#include "cartridge/binary_file.h"
#include "cartridge/cartridge.h"
#include "driver/commands.h"
#include "frontend/controls.h"

namespace Emu {

void Note_Cartridge_Mapped()
{
    using namespace Declaraciones;
    const std::string chosen = Rom_Folder + Rom_File_Name;
    Loaded_Cartridge = Resolve_Path(chosen).value_or(chosen);
    ++Cartridges_Mapped;
    Menu_Emu_Reload.Enabled = True16;
    if (On_Cartridge_Mapped) On_Cartridge_Mapped();
}

void Menu_Emu_Reload_Click()
{
    if (Loaded_Cartridge.empty()) return;
    // A copy: the load below sets Loaded_Cartridge again.
    const std::string path = Loaded_Cartridge;
    Load_File_And_Start(path);
}

bool Cartridge_File_Complete(const std::string& path)
{
    using namespace Declaraciones;
    Binary_File file = Open_Binary_File(path);
    if (!file.Is_Open()) return false;
    Ines_Header header{};
    const auto read = Read_Block(file, 0, &header, sizeof header);
    if (!read || *read < sizeof header) return false;
    if (std::memcmp(header.Signature, "NES", 3) != 0 || header.Eof_Mark != 0x1A) return false;
    const int64_t last =
        static_cast<int64_t>(sizeof header) + header.Prg_Banks * int64_t{16384} + header.Chr_Banks * int64_t{8192} - 1;
    if (last < static_cast<int64_t>(sizeof header)) return true;
    uint8_t byte = 0;
    const auto tail = Read_Block(file, last, &byte, 1);
    return tail && *tail == 1;
}

}  // namespace Emu
