#include "driver/saved_state.h"

#include "cartridge/cartridge.h"
#include "core/atomic_file.h"
#include "core/quoted.h"
#include "driver/cheats.h"
#include "driver/emulation.h"
#include "driver/state_file.h"

namespace Saved_State {

namespace {

constexpr const char* Program = "Kestrano 1.0";
constexpr size_t Max_File_Size = 64u << 20;

}  // namespace

std::string Cartridge_Sha256() { return Emulation::Current().Cartridge_Sha256(); }

std::vector<uint8_t> Encode_Current()
{
    const Emulation::Engine& emulation = Emulation::Current();
    State_File::Contents contents;
    contents.Info = {{"program", Program},
                     {"mode", emulation.Mode_Name()},
                     {"cartridge", Declaraciones::Rom_File_Name},
                     {"sha256", Cartridge_Sha256()}};
    // The cheats in force (a state made without them has no such line): loading it puts them back.
    const std::string cheats = Cheats::In_Force();
    if (!cheats.empty()) contents.Info["cheats"] = cheats;
    emulation.Write_State(contents);
    return State_File::Encode(contents);
}

bool Apply(const std::vector<uint8_t>& file, std::string& reason)
{
    State_File::Contents contents;
    if (!State_File::Decode(file, contents, reason)) return false;
    Emulation::Engine& emulation = Emulation::Current();
    const auto mode = contents.Info.find("mode");
    if (mode == contents.Info.end() || mode->second != emulation.Mode_Name()) {
        reason = Emulation::Other_Mode_Reason(mode == contents.Info.end() ? "" : mode->second, "saved");
        return false;
    }
    const auto hash = contents.Info.find("sha256");
    if (hash == contents.Info.end() || hash->second != Cartridge_Sha256()) {
        const auto name = contents.Info.find("cartridge");
        reason = "it belongs to another cartridge";
        if (name != contents.Info.end() && !name->second.empty()) reason += " (" + Printable(name->second) + ")";
        return false;
    }
    // The state brings the cheats it was made with, and none other; a line that holds something else
    // than codes refuses the file before anything changes.
    const auto cheats = contents.Info.find("cheats");
    const std::string_view in_force = cheats == contents.Info.end() ? std::string_view{} : cheats->second;
    std::vector<Cheats::Code> codes;
    if (!Cheats::Read_In_Force(in_force, codes, reason)) return false;
    if (!emulation.Read_State(contents, reason)) return false;
    Cheats::Put_In_Force(in_force, reason);
    return true;
}

bool Save(const std::string& path, std::string& reason)
{
    const std::vector<uint8_t> bytes = Encode_Current();
    return Files::Write_Atomically(path, bytes, reason);
}

bool Load(const std::string& path, std::string& reason)
{
    std::vector<uint8_t> bytes;
    if (!Files::Read_Whole(path, Max_File_Size, bytes, reason)) return false;
    return Apply(bytes, reason);
}

}  // namespace Saved_State
