// Input: the bytes of a cartridge file. After a successful read the cartridge is
// mapped, the tile cache built and a few frames of the frame loop run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cartridge/cartridge.h"
#include "core/opcodes.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "fuzz/fuzz_backend.h"
#include "video/tile_cache.h"

namespace {

Fuzz::Backend backend;
std::string folder;
int passes = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kestrano-fuzz-ines-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    backend.Folder = folder;
    backend.On_Do_Events = [] {
        if (++passes >= 3 * 32) Emu::Stop_Request = True16;
    };
    Toolkit::Install(&backend);
    CPU6502::Build_Opcode_Table();
    Emu::Cycles_Per_Line = 40;
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = True16;
    Emu::Use_Masks = True16;
    Emu::Palette_Key = "Kestrano";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = "FUZZ.NES";
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    Declaraciones::Rom_Folder = folder + "\\";
    Declaraciones::Rom_File_Name = name;
    if (!Declaraciones::Read_Rom_File(True16)) return 0;
    Declaraciones::Map_Cartridge();
    Emu::Build_Tile_Cache();
    Emu::Full_Redraw = True16;
    Emu::Frame_Skip = static_cast<int16_t>(size % 3);
    passes = 0;
    try {
        Emu::Run_Emulation();
    } catch (const Fuzz::Program_Ended&) {
        // The cartridge's program hit an undefined opcode or decimal arithmetic.
    }
    Fuzz::Check_Machine_Invariants();
    return 0;
}
