#include "driver/emulation.h"

#include <algorithm>
#include <iterator>

#include "cartridge/cartridge.h"
#include "console/apu.h"
#include "console/board.h"
#include "console/hash.h"
#include "console/state_io.h"
#include "core/basic.h"
#include "core/interpreter.h"
#include "core/machine.h"
#include "driver/cheats.h"
#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "driver/snapshot.h"
#include "driver/state_file.h"
#include "frontend/controls.h"
#include "frontend/toolkit.h"
#include "video/background.h"
#include "video/sprites.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Emulation {

namespace {

constexpr size_t Max_Cartridge_File = 64u << 20;

// The design's presentation: the frame drawn on Pant[0] copied to the double-size Pant[1].
void Present()
{
    using namespace Emu;
    // Cells copied one by one tell the window what changed, unless the picture
    // was copied whole, not at all, or cleared whole this frame (the background
    // off leaves Full_Redraw set and clears outside the marked cells).
    if (Double_Buffer == 0 || Mode_2X == 0 || Dirty_Rectangles == 0 || Full_Redraw != 0) Presented_Unknown = true;
    if (Double_Buffer == 0) return;
    if (Mode_2X == 0) {
        BitBlt(Pant[1], 0, 0, 256, 240, Pant[0], 0, 0, SRCCOPY);
    } else if (Dirty_Rectangles != 0) {
        for (int c = 0; c <= 15; ++c) {
            for (int r = 0; r <= 14; ++r) {
                int16_t& cell = Dirty_Tiles[c + 18 * r];
                if (cell == 0) continue;
                StretchBlt(Pant[1], 32 * c, 32 * r, 32, 32, Pant[0], 16 * c, 16 * r, 16, 16, SRCCOPY);
                cell = 0;
                Presented_Tiles[c + 18 * r] = True16;
            }
        }
    } else {
        StretchBlt(Pant[1], 0, 0, 512, 480, Pant[0], 0, 0, 256, 240, SRCCOPY);
    }
}

bool Design_Mapper(int mapper) { return mapper == 0 || mapper == 64 || mapper == 65; }

std::function<void(const Trace_Line&)> Design_Trace;

void Design_Trace_Instruction()
{
    using namespace CPU6502;
    if (!Design_Trace) return;
    Trace_Line line;
    line.PC = static_cast<uint16_t>(PC);
    line.A = static_cast<uint8_t>(AC);
    line.X = static_cast<uint8_t>(XR);
    line.Y = static_cast<uint8_t>(YR);
    line.P = static_cast<uint8_t>(Pack_Status());
    line.S = static_cast<uint8_t>(SP);
    line.Cycle = static_cast<long long>(Trace_Cycle_Total);
    Design_Trace(line);
}

// The design's emulation: the interpreter runs eight scan lines a pass, the renderers draw the
// frame at the vertical blank's end, and Snapshot holds its state. Nothing here changes what they do.
class Design_Engine final : public Engine {
public:
    std::string Mode_Name() const override { return "design"; }
    std::string Display_Name() const override { return "Design"; }
    double Frame_Rate() const override { return 60.0; }
    bool Uses_Cpu_Core() const override { return true; }
    bool Makes_Sound() const override { return false; }

    bool Load_Cartridge() override
    {
        using namespace Declaraciones;
        if (Read_Rom_File(True16) == 0) {
            Toolkit::MsgBox("Error Opening (" + Rom_File_Name + "), please check this file!.", Toolkit::vbCritical,
                            "Sorry");
            return false;
        }
        if (Design_Mapper(Mapper_Number)) {
            Map_Cartridge();
            Emu::Build_Tile_Cache();
            Emu::Full_Redraw = True16;
            loaded_ = true;
            Keep_Rom();
            return true;
        }
        Toolkit::MsgBox("Kestrano only supports Mapper #0 Roms in this release!", Toolkit::vbOKOnly, "Not yet...");
        return false;
    }

    bool Can_Run(const std::vector<uint8_t>& file) const override
    {
        // The reader's own rule: the mapper from the header's two nibbles, data that follows a header.
        if (file.size() < 16 || file[0] != 'N' || file[1] != 'E' || file[2] != 'S' || file[3] != 0x1A) return false;
        return Design_Mapper((file[6] >> 4) | (file[7] & 0xF0));
    }

    void Unload() override { loaded_ = false; }
    bool Loaded() const override { return loaded_; }
    void Reset() override { CPU6502::Reset_CPU(); }

    void Run_Pass() override
    {
        using namespace Emu;
        Cycle_Carry = CPU6502::Run_Cycles(static_cast<int16_t>(Cycle_Carry + 8 * Cycles_Per_Line));
    }

    Pass_End Finish_Pass() override
    {
        using namespace Emu;
        using NES_Hardware::Ppu_Status;
        using NES_Hardware::Ppu_Status_Sprite_0;
        using NES_Hardware::Ppu_Status_Vblank;
        Line_Counter = static_cast<int16_t>(Line_Counter + 8);
        if (Line_Counter == 256) Line_Counter = 0;

        if (Line_Counter == 232) {
            Ppu_Status = static_cast<uint8_t>((Ppu_Status & (Ppu_Status_Vblank | Ppu_Status_Sprite_0)) | Ppu_Status_Vblank);
            if ((NES_Hardware::Ppu_Control & NES_Hardware::Ppu_Control_Nmi) != 0) CPU6502::Enter_NMI();
        }
        if (Line_Counter == 8) {
            Ppu_Status = static_cast<uint8_t>(Ppu_Status & ~Ppu_Status_Vblank);
            Frame_Counter = static_cast<int16_t>(Frame_Counter + 1);
            if (Frame_Counter >= Frame_Skip && Drawing) {
                Frame_Counter = 0;
                Draw_Background();
                Draw_Sprites();
                Present();
                return Pass_End::Frame_Drawn;
            }
            return Pass_End::Frame_Boundary;
        }
        if (Line_Counter == 248 && NES_Hardware::Sprite_Memory[0] != 0)
            Ppu_Status = static_cast<uint8_t>(Ppu_Status | Ppu_Status_Sprite_0);
        return Pass_End::Within_Frame;
    }

    void Show_Picture() override {}
    bool Presents_Double_Size() const override { return true; }

    void Design_Palette_Chosen(const std::string& label) override
    {
        using namespace Emu;
        lblpal.Caption = label;
        // Redraw the loaded cartridge's tiles now, so that the choice shows at once.
        if (Rom_Loaded != 0) {
            Build_Tile_Cache();
            Full_Redraw = True16;
        }
        if (Running != 0) {
            Setup_Screens();
            Menu_Emu_Reset_Click();
        }
    }

    Console::Apu* Audio_Unit() override { return nullptr; }

    uint8_t& Joypad(int joypad) override
    {
        // The design reads one joypad; the second's byte is the one the input table keeps for both.
        return joypad == 0 ? NES_Hardware::Joypad_Buttons : Full_Console::Pad_2_Buttons;
    }

    void Write_State(State_File::Contents& contents) const override
    {
        Snapshot::Design_State state;
        Snapshot::Take(state);
        std::vector<uint8_t> machine;
        Console::State_Writer out(machine);
        Snapshot::Write(state, out);
        contents.Sections["DSGN"] = std::move(machine);
        contents.Sections["PICT"] = State_File::Preview_From(state.Screen);
    }

    bool Read_State(const State_File::Contents& contents, std::string& reason) override
    {
        const auto machine = contents.Sections.find("DSGN");
        if (machine == contents.Sections.end()) {
            reason = "it has no machine section";
            return false;
        }
        Snapshot::Design_State state;
        Console::State_Reader in(machine->second);
        if (!Snapshot::Read(in, state, reason)) return false;
        Snapshot::Restore(state);
        Apply_Rom_Patch();
        return true;
    }

    using Engine::Take_Frame_State;
    void Take_Frame_State(Frame_State& frame) const override
    {
        struct Into_Bytes final : Frame_Sink {
            std::vector<uint8_t>& Out;
            explicit Into_Bytes(std::vector<uint8_t>& out) : Out(out) {}
            void Begin(size_t size) override
            {
                Out.clear();
                Out.reserve(size);
            }
            void Bytes(const void* data, size_t size) override
            {
                const auto* from = static_cast<const uint8_t*>(data);
                Out.insert(Out.end(), from, from + size);
            }
        } into(frame.Bytes);
        frame.Attachment = Snapshot::Write_Compact(into);
    }

    // Straight from the machine: no state and no buffer between it and the ring.
    std::shared_ptr<const void> Write_Frame_State(Frame_Sink& sink) const override
    {
        return Snapshot::Write_Compact(sink);
    }

    void Restore_Frame_State(const Frame_State& frame) override
    {
        if (frame.Bytes.empty() || !frame.Attachment) return;
        Snapshot::Design_State state;
        Snapshot::From_Compact_Bytes(frame.Bytes,
                                     std::static_pointer_cast<const std::vector<uint32_t>>(frame.Attachment), state);
        Snapshot::Restore(state);
        Apply_Rom_Patch();
    }

    // The SHA-256 of the 16-byte header and the data the header announces (for a file of exactly
    // that size, the file's own SHA-256).
    std::string Cartridge_Sha256() const override
    {
        using namespace Declaraciones;
        std::vector<uint8_t> image(reinterpret_cast<const uint8_t*>(&Rom_Header),
                                   reinterpret_cast<const uint8_t*>(&Rom_Header) + sizeof Rom_Header);
        const size_t size = std::min(static_cast<size_t>(std::max(Rom_Data_Size, 0)), Rom_Data.size());
        image.insert(image.end(), Rom_Data.begin(), Rom_Data.begin() + static_cast<std::ptrdiff_t>(size));
        return Console::Sha256_Hex(image);
    }

    Memory_View Memory(std::string_view name) override
    {
        // The design keeps its memories as cells of 0 to 255; its bus decodes nothing on a plain look.
        const auto cells = [](const int16_t* memory, uint32_t size, uint32_t base = 0) {
            return Memory_View{size, [memory, base](uint32_t a) { return static_cast<uint8_t>(memory[base + a]); }};
        };
        if (name == "cpu") return cells(CPU6502::Cpu_Memory, 0x10000);
        if (name == "ram") return cells(CPU6502::Cpu_Memory, 0x800);
        if (name == "ppu") return cells(NES_Hardware::Video_Memory, 0x4000);
        if (name == "palette") return cells(NES_Hardware::Video_Memory, 32, 0x3F00);
        if (name == "oam") return cells(NES_Hardware::Sprite_Memory, 256);
        return {};
    }

    // The design keeps its memories as 16-bit cells, which a front end cannot map as bytes.
    std::span<uint8_t> Memory_Bytes(std::string_view) override { return {}; }

    void Set_Trace(std::function<void(const Trace_Line&)> trace) override
    {
        Design_Trace = std::move(trace);
        CPU6502::Trace_Hook = Design_Trace ? Design_Trace_Instruction : nullptr;
    }

    bool Halted() const override { return false; }
    uint16_t Halt_Address() const override { return 0; }
    void Save_Battery() override {}

    // The design's program ROM is memory that the program never writes (its stores to cartridge
    // space are lost), so a read patch is the patched bytes in place, made from the cartridge's own.
    void Set_Rom_Patch(Rom_Patch patch) override
    {
        rom_patch_ = std::move(patch);
        Apply_Rom_Patch();
    }
    void Poke_Ram(uint16_t address, uint8_t value) override
    {
        // The design's console has no work RAM at $6000: its cartridge space is read-only.
        if (loaded_ && address < 0x2000) CPU6502::Cpu_Memory[address & 0x7FF] = value;
    }
    bool Poke(std::string_view memory, uint32_t address, uint8_t value) override
    {
        if (!loaded_) return false;
        if ((memory == "cpu" || memory == "ram") && address < 0x2000) {
            Poke_Ram(static_cast<uint16_t>(address), value);
            return true;
        }
        const auto cell = [value](int16_t* at) {
            *at = value;
            return true;
        };
        if (memory == "ppu" && address < 0x4000) return cell(&NES_Hardware::Video_Memory[address]);
        if (memory == "palette" && address < 32) return cell(&NES_Hardware::Video_Memory[0x3F00 + address]);
        if (memory == "oam" && address < 256) return cell(&NES_Hardware::Sprite_Memory[address]);
        return false;
    }

private:
    static constexpr uint32_t Rom_Start = 0x8000;

    void Keep_Rom()
    {
        cartridge_rom_.assign(CPU6502::Cpu_Memory + Rom_Start, CPU6502::Cpu_Memory + 0x10000);
        rom_patched_ = false;
        Apply_Rom_Patch();
    }
    // Idle while no patch was ever set for this cartridge, so that the design runs as it always did.
    void Apply_Rom_Patch()
    {
        if (!loaded_ || cartridge_rom_.size() != 0x10000 - Rom_Start || (!rom_patch_ && !rom_patched_)) return;
        for (uint32_t a = Rom_Start; a < 0x10000; ++a) {
            const int16_t own = cartridge_rom_[a - Rom_Start];
            CPU6502::Cpu_Memory[a] =
                rom_patch_ ? rom_patch_(static_cast<uint16_t>(a), static_cast<uint8_t>(own)) : own;
        }
        rom_patched_ = rom_patched_ || static_cast<bool>(rom_patch_);
    }

    bool loaded_ = false;
    Rom_Patch rom_patch_;
    std::vector<int16_t> cartridge_rom_;  // $8000-$FFFF as the cartridge maps it
    bool rom_patched_ = false;  // a patch was set since the load: a restored state gets the patch of now
};

}  // namespace

void Engine::Run_Frame(bool draw)
{
    const bool drawing = Drawing;
    Drawing = draw;
    for (;;) {
        Run_Pass();
        if (Finish_Pass() != Pass_End::Within_Frame) break;
    }
    Drawing = drawing;
    Cheats::At_Frame_Boundary(*this);
    if (After_Frame) After_Frame(*this);
}

std::vector<uint32_t> Engine::Picture() const { return Snapshot::Picture(); }

std::shared_ptr<const void> Engine::Write_Frame_State(Frame_Sink& sink) const
{
    Take_Frame_State(written_);
    sink.Begin(written_.Bytes.size());
    sink.Bytes(written_.Bytes.data(), written_.Bytes.size());
    return written_.Attachment;
}

size_t Engine::Audio_Samples(int16_t* out, size_t max)
{
    Console::Apu* unit = Audio_Unit();
    return unit ? unit->Take_Samples(out, max) : 0;
}

Engine& Design()
{
    static Design_Engine engine;
    return engine;
}

Engine& Current() { return Full_Console::Active() ? Full_Console() : Design(); }
Engine& Selected() { return Full_Console::Selected ? Full_Console() : Design(); }

void Select(Engine& engine) { Full_Console::Selected = &engine == &Full_Console(); }

Engine* By_Name(std::string_view mode)
{
    if (mode == "design") return &Design();
    if (mode == "full") return &Full_Console();
    return nullptr;
}

std::string Other_Mode_Reason(const std::string& made_in, const std::string& verb)
{
    const std::string running = Current().Mode_Name();
    if (made_in != "full" && made_in != "design") return "it does not say which emulation made it";
    return running == "design" ? "it was " + verb + " in the full console mode"
                               : "it was " + verb + " in the design's emulation, not the full console mode";
}

bool Load_Selected()
{
    Engine& chosen = Selected();
    Engine* loaded = chosen.Load_Cartridge() ? &chosen : nullptr;
    if (!loaded && &chosen == &Design() && Offer_Full_Console) {
        // The design refused a board the full console runs: the offer follows its message.
        const std::optional<std::vector<uint8_t>> file = Declaraciones::Read_Cartridge_Bytes(Max_Cartridge_File);
        if (file && !Design().Can_Run(*file) && Full_Console().Can_Run(*file) && Offer_Full_Console() &&
            Full_Console().Load_Cartridge())
            loaded = &Full_Console();
    }
    if (!loaded) return false;
    Engine& other = loaded == &Design() ? Full_Console() : Design();
    other.Unload();
    Emu::lblmode.Caption = loaded->Display_Name();
    if (On_Loaded) On_Loaded(*loaded);
    if (On_Changed) On_Changed();
    return true;
}

}  // namespace Emulation
