// Writes the seeds of fuzz_state: for each cartridge of state_targets.h (the demo in the design's
// emulation, a small cartridge of each board in the full console), a state after twenty frames, as a
// file (first byte bit 0 clear) and as its uncompressed body (bit 0 set); the other bits of the first
// byte pick the cartridge.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "driver/state_file.h"
#include "frontend/toolkit.h"
#include "fuzz/state_targets.h"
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
    const std::string folder = argv[2];
    CPU6502::Build_Opcode_Table();
    Emu::Palette_Key = "Kestrano";
    Emu::Cycles_Per_Line = 40;
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = Emu::Use_Masks = True16;
    int boundaries = 0;
    Emu::Frame_Boundary_Hook = [&] {
        if (++boundaries == 20) Emu::Stop_Request = True16;
    };
    for (int target = 0; target < Fuzz::State_Target_Count; ++target) {
        const Fuzz::State_Target& t = Fuzz::State_Targets[target];
        std::string cartridge = argv[1];
        if (t.Mapper >= 0) {
            cartridge = folder + "/" + t.Name + ".nes";
            if (!Fuzz::Write_State_Target_Image(cartridge, t.Mapper)) return 1;
        }
        Full_Console::Selected = t.Mapper >= 0;
        Emu::Set_Rom_Path(cartridge);
        Emu::Load_Rom();
        if (Emu::Rom_Loaded == 0 || Full_Console::Active() != (t.Mapper >= 0)) return 1;
        boundaries = 0;
        Emu::Run_Emulation();
        const std::vector<uint8_t> file = Saved_State::Encode_Current();
        const uint8_t pick = static_cast<uint8_t>(target << 1);
        Write(folder + "/" + t.Name + ".state", pick, file);
        State_File::Contents contents;
        std::string reason;
        if (!State_File::Decode(file, contents, reason)) return 1;
        Write(folder + "/" + t.Name + ".body", pick | 1, State_File::Encode_Body(contents));
        if (t.Mapper == 0) {
            // The same console twenty frames on with a Zapper and the Famicom's pads plugged in.
            Full_Console::Devices = {.port = {Console::Port_Device::Joypad, Console::Port_Device::Zapper},
                                     .adapter = Console::Four_Players::Famicom};
            Full_Console::Zapper_X = 100;
            Full_Console::Zapper_Y = 120;
            Full_Console::Zapper_Trigger = Console::Trigger::Pulled;
            boundaries = 0;
            Emu::Run_Emulation();
            const std::vector<uint8_t> devices = Saved_State::Encode_Current();
            Write(folder + "/" + t.Name + "-devices.state", pick, devices);
            if (!State_File::Decode(devices, contents, reason)) return 1;
            Write(folder + "/" + t.Name + "-devices.body", pick | 1, State_File::Encode_Body(contents));
            Full_Console::Devices = {};
        }
        if (t.Mapper >= 0) std::remove(cartridge.c_str());
    }
    return 0;
}
