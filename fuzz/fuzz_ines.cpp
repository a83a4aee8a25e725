// Input: the bytes of a cartridge file. After a successful read the cartridge is
// mapped, the tile cache built and the frame loop run for a frame and a pass.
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
int do_events = 0;

// DoEvents runs after every pass and after every drawn frame. 35 calls take the
// loop through one frame and on to the next frame boundary: the first frame is
// drawn after the first pass, the interrupt entered at line 232, the sprite-0
// bit set at line 248, and the frame the program has built drawn at pass 33.
constexpr int Do_Events_Per_Input = 32 + 1 + 2;

// The reader ignores the last header byte, so it steers the video options:
// bits 0-1 the frame skip, 2-3 the presentation, 4 the sprite masks, 5 the core.
void Set_Options(uint8_t options)
{
    Emu::Frame_Skip = static_cast<int16_t>(options & 3);
    const int presentation = (options >> 2) & 3;
    Emu::Double_Buffer = To_Bool16(presentation != 0);
    Emu::Mode_2X = To_Bool16(presentation >= 2);
    Emu::Dirty_Rectangles = To_Bool16(presentation == 2);
    Emu::Use_Masks = To_Bool16(options & 0x10);
    Emu::Cycles_Per_Line = (options & 0x20) ? 100 : 40;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = Fuzz::Make_Scratch_Folder("ines");
    backend.Folder = folder;
    backend.On_Do_Events = [] {
        if (++do_events >= Do_Events_Per_Input) Emu::Stop_Request = True16;
    };
    Toolkit::Install(&backend);
    CPU6502::Build_Opcode_Table();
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
    Set_Options(data[15]);  // a true read means a whole header
    Emu::Full_Redraw = True16;
    do_events = 0;
    try {
        Emu::Run_Emulation();
    } catch (const Fuzz::Program_Ended&) {
        // The cartridge's program hit an undefined opcode or decimal arithmetic.
    }
    Fuzz::Check_Machine_Invariants();
    return 0;
}
