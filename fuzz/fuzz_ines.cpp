// Input: the bytes of a cartridge file. After a successful read the cartridge is
// mapped, the tile cache built and the frame loop run for 30 frames, with the
// joypad held as the input says, through the main window's key handlers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cartridge/cartridge.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "frontend/main_form.h"
#include "fuzz/fuzz_backend.h"
#include "video/tile_cache.h"

namespace {

Fuzz::Backend backend;
std::string folder;

constexpr int Frames_Per_Input = 30;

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

// The joypad for each frame: one byte a frame (bit n: A, B, Select, Start, Up,
// Down, Left, Right) from the bytes after the data that the header announces, which
// the reader ignores too; without such bytes, from the header's reserved bytes 8-14.
const uint8_t* Joypad_Bytes = nullptr;
size_t Joypad_Count = 0;

// The keys the main window maps to the joypad buttons, in bit order.
constexpr int16_t Button_Keys[8] = {90, 88, 65, 83, 38, 40, 37, 39};

void Hold_Buttons(uint8_t held)
{
    for (int bit = 0; bit < 8; ++bit) {
        const bool want = (held >> bit) & 1;
        const bool have = (NES_Hardware::Joypad_Buttons >> bit) & 1;
        if (want && !have) Emu::Form_KeyDown(Button_Keys[bit], 0);
        if (!want && have) Emu::Form_KeyUp(Button_Keys[bit], 0);
    }
}

int frames = 0;

// DoEvents runs after every pass and after every drawn frame. The pass that the
// loop begins at line 0 is the one that starts a frame (it goes on to line 8,
// where the frame is drawn): the joypad changes there, and the loop stops at the
// end of the pass that starts frame 30.
void Between_Passes()
{
    if (!Emu::Loop_Active() || Emu::Line_Counter != 0) return;  // the tile cache lets events run too
    ++frames;
    if (Joypad_Count > 0) Hold_Buttons(Joypad_Bytes[static_cast<size_t>(frames) % Joypad_Count]);
    if (frames >= Frames_Per_Input) Emu::Stop_Request = True16;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = Fuzz::Make_Scratch_Folder("ines");
    backend.Folder = folder;
    backend.On_Do_Events = Between_Passes;
    Toolkit::Install(&backend);
    CPU6502::Build_Opcode_Table();
    Emu::Palette_Key = "Kestrano";
    Emu::Limit_Speed = False16;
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
    const size_t announced = 16 + static_cast<size_t>(Declaraciones::Rom_Data_Size);
    Joypad_Bytes = size > announced ? data + announced : data + 8;
    Joypad_Count = size > announced ? size - announced : 7;
    Declaraciones::Map_Cartridge();
    Emu::Build_Tile_Cache();
    Set_Options(data[15]);  // a true read means a whole header
    Emu::Full_Redraw = True16;
    Hold_Buttons(0);
    frames = 0;
    try {
        Emu::Run_Emulation();
    } catch (const Fuzz::Program_Ended&) {
        // The cartridge's program hit an undefined opcode or decimal arithmetic.
    }
    Emu::Stop_Request = False16;
    Fuzz::Check_Machine_Invariants();
    return 0;
}
