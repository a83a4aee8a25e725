#pragma once
// One face for both emulations: the design's (the interpreter, the renderers and the design's
// snapshot) and the full console (console/, through driver/full_console). The frame loop, save
// states, rewind, movies, sound, the runner and the windows hold only this interface; which
// emulation is inside is known to the two adapters and to nobody else, so that a feature written
// once a frame against it works in both.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/frame_sink.h"

namespace Console {
class Apu;
}
namespace State_File {
struct Contents;
}
namespace Debug {
class Target;
}

namespace Emulation {

// Where the loop is after a pass's window events (see Engine::Finish_Pass). Stopped: a debugger
// stopped the machine before the frame's end; the loop does nothing of a frame's end and pauses.
enum class Pass_End { Within_Frame, Frame_Boundary, Frame_Drawn, Stopped };

// A state for the rewind ring: its bytes and an attachment shared between frames (kept by reference).
struct Frame_State {
    std::vector<uint8_t> Bytes;
    std::shared_ptr<const void> Attachment;
};

// A read-only view of one of an emulation's memories: its size, and a read without side effects.
struct Memory_View {
    uint32_t Size = 0;  // 0: the emulation has no memory of that name
    std::function<uint8_t(uint32_t address)> Read;
};

// One instruction as a trace shows it: the registers before it runs and the cycles so far.
struct Trace_Line {
    uint16_t PC = 0;
    uint8_t A = 0, X = 0, Y = 0, P = 0, S = 0;
    long long Cycle = 0;
};

class Engine {
public:
    virtual ~Engine() = default;

    // "design" or "full": as settings, state files and movies name the mode.
    virtual std::string Mode_Name() const = 0;
    // For people: the status row's "Design" or "Full Console".
    virtual std::string Display_Name() const = 0;
    // Frames a second at the speed limit's factor 1.
    virtual double Frame_Rate() const = 0;
    // The "CPU Core" choice (cycles a scan line) decides its timing.
    virtual bool Uses_Cpu_Core() const = 0;
    // It has an audio unit once a cartridge runs (the sound menu applies to it).
    virtual bool Makes_Sound() const = 0;

    // The cartridge of the cartridge record (Declaraciones::Rom_Folder and Rom_File_Name): true
    // once it is in place and ready to run; a refusal has shown its message and changed nothing.
    virtual bool Load_Cartridge() = 0;
    // Whether this emulation would run the cartridge file's bytes (no message is shown).
    virtual bool Can_Run(const std::vector<uint8_t>& file) const = 0;
    // Lets go of the cartridge (another emulation is about to run one); idle without one.
    virtual void Unload() = 0;
    virtual bool Loaded() const = 0;
    // The reset button (the design: the processor's reset, as its Reset entry does).
    virtual void Reset() = 0;

    // The frame loop's unit of work: the design's pass of eight scan lines, the full console's
    // whole frame. Run_Pass does the emulated work; the loop then lets window events run and calls
    // Finish_Pass, which says whether the pass ended a frame (and drew it, with the design's own
    // presentation, so that the loop lets events run once more before the boundary).
    virtual void Run_Pass() = 0;
    virtual Pass_End Finish_Pass() = 0;
    // A whole frame at once, up to the next frame boundary, without window events (tools, a later
    // run-ahead); with draw false the screen keeps its picture (the frame skip's count goes on).
    void Run_Frame(bool draw = true);
    // Whether the frame loop's frames draw; run-ahead turns it off and shows its own picture.
    void Set_Drawing(bool draw) { Drawing = draw; }

    // The picture as shown: 256 x 240 pixels of 0xRRGGBB.
    std::vector<uint32_t> Picture() const;
    // The screen shows the emulation's latest picture (after its colours changed, a state loaded).
    virtual void Show_Picture() = 0;
    // The picture unit's own pixels of the picture shown (256 x 240, colour | emphasis << 6), for a
    // filter that starts from the console's signal; nullptr where the emulation draws colours only.
    virtual const uint16_t* Shown_Pixels() const { return nullptr; }
    // The double-size presentation surface (Pant[1]) holds the picture while the loop runs.
    virtual bool Presents_Double_Size() const = 0;
    // The design's palette menu chose `label`: the design redraws with it, the console keeps its own.
    virtual void Design_Palette_Chosen(const std::string& label) = 0;

    // The audio unit that makes this emulation's sound, or nullptr for a silent one. Its samples of
    // the frame are taken with Audio_Samples.
    virtual Console::Apu* Audio_Unit() = 0;
    size_t Audio_Samples(int16_t* out, size_t max);

    // The buttons of joypad 0 or 1 (bit order A, B, Select, Start, Up, Down, Left, Right).
    virtual uint8_t& Joypad(int joypad) = 0;

    // The machine as state-file sections, and back: Read_State checks everything before it
    // changes anything; false with a reason otherwise.
    virtual void Write_State(State_File::Contents& contents) const = 0;
    virtual bool Read_State(const State_File::Contents& contents, std::string& reason) = 0;
    // The rewind ring's form, never leaving the process; the second form fills a state taken
    // before, reusing its room (so that taking a frame at every boundary allocates nothing).
    Frame_State Take_Frame_State() const
    {
        Frame_State state;
        Take_Frame_State(state);
        return state;
    }
    virtual void Take_Frame_State(Frame_State& state) const = 0;
    virtual void Restore_Frame_State(const Frame_State& state) = 0;
    // The bytes of Take_Frame_State written into sink (the rewind ring's newest frame), returning
    // the attachment; by default taken into a buffer of the engine's first, then handed over.
    virtual std::shared_ptr<const void> Write_Frame_State(Frame_Sink& sink) const;

    // The loaded cartridge's identity: the SHA-256 of what the emulation runs.
    virtual std::string Cartridge_Sha256() const = 0;

    // Read-only views by name: "cpu" (the processor's bus, 64 KiB, read without side effects),
    // "ppu" (the picture unit's bus, 16 KiB), "oam" (256), "palette" (32), "ram" (the work RAM,
    // 2 KiB). An unknown name gives a view of size 0. The full console also has "prg" (the whole
    // program ROM), "chr" (the pattern tables as mapped now, 8 KiB) and "ppu registers" (9: $2000,
    // $2001, the address v and the latch t, each low byte first, the fine X scroll, the write toggle,
    // and which 1 KiB of name-table memory each of the four tables shows, two bits each, 0xFF when
    // the board maps them otherwise).
    virtual Memory_View Memory(std::string_view name) = 0;
    // A memory editor's write of one byte of a view above, without side effects on the chips around
    // it; false where that byte cannot be edited (ROM, registers, an unknown view).
    virtual bool Poke(std::string_view memory, uint32_t address, uint8_t value)
    {
        (void)memory, (void)address, (void)value;
        return false;
    }

    // The memories themselves, to read and write in place (a front end's memory map and save
    // memory): "ram" (the work RAM, 2 KiB), "battery" (the cartridge's battery-backed RAM), "name
    // tables" (the name-table memory). Empty where the emulation keeps no such bytes.
    virtual std::span<uint8_t> Memory_Bytes(std::string_view name) = 0;

    // An instruction trace while set (empty: none); kept across loads.
    virtual void Set_Trace(std::function<void(const Trace_Line&)> trace) = 0;
    // The program stopped the processor for good (the console's jam opcodes); where.
    virtual bool Halted() const = 0;
    virtual uint16_t Halt_Address() const = 0;

    // The debugger's reach into this emulation (driver/debugger.h), or nullptr when it has none.
    virtual Debug::Target* Debug_Target() { return nullptr; }

    // Writes what must outlive the program (battery RAM) now.
    virtual void Save_Battery() = 0;

    // Cheats (driver/cheats.h drives these two). While set, every processor read of the program
    // ROM ($8000-$FFFF) gives patch(address, the cartridge's value); empty: none, at no cost. Kept
    // across loads and state loads.
    using Rom_Patch = std::function<uint8_t(uint16_t address, uint8_t value)>;
    virtual void Set_Rom_Patch(Rom_Patch patch) = 0;
    // Writes the work RAM at address (below $2000, mirrored every 2 KiB; or the cartridge's at
    // $6000-$7FFF where the emulation has one) as a program's store would; idle without a cartridge
    // and at any other address.
    virtual void Poke_Ram(uint16_t address, uint8_t value) = 0;

protected:
    // False inside Run_Frame(false) and while run-ahead draws: a frame the frame skip would draw is
    // not drawn.
    bool Drawing = true;

private:
    mutable Frame_State written_;  // the buffer of Write_Frame_State's default, reused
};

Engine& Design();
Engine& Full_Console();
// The emulation of the loaded cartridge (the design's before any load), and the one the next load
// starts: the menu's choice, the command line's --mode.
Engine& Current();
Engine& Selected();
void Select(Engine& engine);
// "design" or "full"; nullptr for any other name.
Engine* By_Name(std::string_view mode);

// The load command's step: the selected emulation loads the cartridge record's file; once it is
// in place the other one lets go of its cartridge and the loaded one becomes current. False when
// refused (nothing changed).
bool Load_Selected();

// Why a state file or movie made in mode `made_in` does not fit the emulation that runs (verb:
// "saved", "recorded").
std::string Other_Mode_Reason(const std::string& made_in, const std::string& verb);

// Called when a load has put a cartridge in place, before it runs (the runner's trace and recorder).
inline std::function<void(Engine&)> On_Loaded;
// Called after every frame of either emulation (sound output, the runner's recorder hang here).
inline std::function<void(Engine&)> After_Frame;
// Called when the design refuses a cartridge that the full console would run, after the design's
// own message: returns true to play it there (the window's offer). Empty: the refusal stands.
inline std::function<bool()> Offer_Full_Console;
// Called whenever the current emulation changes (the window's menu marks and status row).
inline std::function<void()> On_Changed;
// Called when a debugger has stopped the machine within a pass, before the loop pauses there (the
// window's debugger shows the stop, the runner reports its break). Empty: the loop just pauses.
inline std::function<void()> On_Debugger_Stop;

}  // namespace Emulation
