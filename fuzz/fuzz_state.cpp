// Input: a state file for the demo cartridge. First byte even: the rest is the file as it is. Odd:
// the rest is a body of sections, framed, compressed and checksummed here, so that the fuzzer reaches
// the section and value checks behind the checksum. A refused state must leave the machine exactly as
// it was; an accepted one is run for a frame.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cartridge/cartridge.h"
#include "core/opcodes.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "driver/snapshot.h"
#include "driver/state_file.h"
#include "fuzz/fuzz_backend.h"
#include "video/tile_cache.h"

namespace {

Fuzz::Backend backend;
int do_events = 0;
constexpr int Do_Events_Per_Input = 35;  // a frame and on to the next boundary
Snapshot::Design_State baseline;
std::vector<uint8_t> baseline_bytes;

std::vector<uint8_t> Bytes_Of(const Snapshot::Design_State& state)
{
    std::vector<uint8_t> bytes;
    Console::State_Writer out(bytes);
    Snapshot::Write(state, out);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    backend.Folder = Fuzz::Make_Scratch_Folder("state");
    backend.On_Do_Events = [] {
        if (++do_events >= Do_Events_Per_Input) Emu::Stop_Request = True16;
    };
    Toolkit::Install(&backend);
    CPU6502::Build_Opcode_Table();
    Emu::Palette_Key = "Kestrano";
    Emu::Cycles_Per_Line = 40;
    Emu::Double_Buffer = Emu::Mode_2X = Emu::Dirty_Rectangles = Emu::Use_Masks = True16;
    Emu::Set_Rom_Path(KESTRANO_DEMO_NES);
    Emu::Load_Rom();
    if (Emu::Rom_Loaded == 0) std::abort();
    Snapshot::Take(baseline);
    baseline_bytes = Bytes_Of(baseline);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    Snapshot::Restore(baseline);
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) file = State_File::Wrap_Body(file);

    std::string reason;
    if (!Saved_State::Apply(file, reason)) {
        if (reason.empty()) std::abort();
        Snapshot::Design_State after;
        Snapshot::Take(after);
        if (Bytes_Of(after) != baseline_bytes) std::abort();  // a refused state changed the machine
        return 0;
    }
    do_events = 0;
    try {
        Emu::Frame_Skip = 0;
        Emu::Run_Emulation();
    } catch (const Fuzz::Program_Ended&) {
        // The restored program hit an undefined opcode or decimal arithmetic.
    }
    Fuzz::Check_Machine_Invariants();
    return 0;
}
