// Writes the seeds of fuzz_state: a state of the demo cartridge after a few frames, as a file (first
// byte 0) and as its uncompressed body (first byte 1).
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "driver/state_file.h"
#include "frontend/toolkit.h"
#include "video/tile_cache.h"

namespace {

void Write(const std::string& path, uint8_t first, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(first));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    CPU6502::Build_Opcode_Table();
    Emu::Palette_Key = "Kestrano";
    Emu::Cycles_Per_Line = 40;
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = Emu::Use_Masks = True16;
    Emu::Set_Rom_Path(argv[1]);
    Emu::Load_Rom();
    if (Emu::Rom_Loaded == 0) return 1;
    int boundaries = 0;
    Toolkit::Headless::On_DoEvents = [&] {
        if (Emu::Loop_Active() && Emu::Line_Counter == 0 && ++boundaries == 20) Emu::Stop_Request = True16;
    };
    Emu::Run_Emulation();
    const std::vector<uint8_t> file = Saved_State::Encode_Current();
    Write(std::string(argv[2]) + "/demo.state", 0, file);
    State_File::Contents contents;
    std::string reason;
    if (!State_File::Decode(file, contents, reason)) return 1;
    Write(std::string(argv[2]) + "/demo.body", 1, State_File::Encode_Body(contents));
    return 0;
}
