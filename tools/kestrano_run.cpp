// kestrano-run: runs a cartridge without a window, through the same load command
// and frame loop as the desktop program, for a given number of frames; then
// writes a screenshot and memory dumps on request.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "core/basic.h"
#include "core/quoted.h"
#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "driver/cheats.h"
#include "driver/commands.h"
#include "driver/debugger.h"
#include "driver/trace_log.h"
#include "console/machine.h"
#include "console/music_file.h"
#include "console/test_result.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/movie.h"
#include "driver/run_ahead.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "driver/state_file.h"
#include "frontend/controls.h"
#include "frontend/input_map.h"
#include "frontend/main_form.h"
#include "frontend/profile_file.h"
#include "frontend/sound_recorder.h"
#include "console/ntsc_filter.h"
#include "frontend/picture_shape.h"
#include "frontend/toolkit.h"
#include "video/surface.h"
#include "video/tile_cache.h"
#include "tools/device_options.h"

namespace {

constexpr int Exit_Bad_Arguments = 2;

const char* const Usage =
    "usage: kestrano-run CARTRIDGE.nes [options]\n"
    "  --frames N           frame boundaries to run (default 60)\n"
    "  --core tamsk|orbel   CPU-core timing: 40 or 100 cycles a line (default tamsk)\n"
    "  --palette NAME       vsexcite, lcd, bw, red, pallmoor, quenloft, dravish, kestrano (default)\n"
    "  --masks on|off       sprite transparency masks (default on)\n"
    "  --frameskip N        draw one frame in every N (default 0: every frame)\n"
    "  --press F:B,...      from frame F on hold buttons B: A, B, SELECT, START, UP, DOWN,\n"
    "                       LEFT, RIGHT, TURBOA, TURBOB joined by +, or NONE (e.g.\n"
    "                       10:START,12:NONE,30:A+RIGHT); each is pressed with its first key\n"
    "  --input-config FILE  the \"Input\" section of this settings file: the keys --press uses,\n"
    "                       and the turbo rate\n"
    "  --start-pc HEX       begin at this address after the reset instead of the reset vector\n"
    "  --screenshot F.png   the 256 x 240 screen at the end\n"
    "  --crop T,B,L,R       the screenshot without T lines at the top, B at the bottom, L and R columns\n"
    "                       at the sides (each 0-32), as the window's \"Picture Shape\" crops it\n"
    "  --filter NAME        the screenshot as the window's \"Filter\" shows it: none (the default,\n"
    "                       the raw screen), scanlines (twice the size, every other line at half\n"
    "                       brightness), ntsc (the composite decoding, two columns a pixel; needs\n"
    "                       --mode full)\n"
    "  --dump-ram FILE      $0000-$07FF, 2048 bytes\n"
    "  --dump-vram FILE     picture memory, 16384 bytes\n"
    "  --dump-oam FILE      sprite memory, 256 bytes\n"
    "  --trace FILE         one line per instruction before it runs\n"
    "  --load-state FILE    continue from a state file (checked first); --frames then counts the\n"
    "                       frames run after it, and --press frames are counted from it\n"
    "  --save-state FILE    a state file of the machine after the last frame\n"
    "  --record FILE        an input movie of what --press pressed over the frames run (from\n"
    "                       power-on, or from the --load-state state, which it then embeds)\n"
    "  --replay FILE        play an input movie instead of --press: its cartridge must match, its\n"
    "                       mode, core and frame skip are used, and --frames defaults to its length\n"
    "  --frame-hashes FILE  one line per frame: the frame number and a 64-bit FNV-1a hash of the\n"
    "                       picture's 0xRRGGBB pixels\n"
    "  --mode design|full   the design's emulation (default) or the full console; the full console\n"
    "                       takes every option but --core, --palette, --masks, --start-pc, --dump-vram\n"
    "                       and --dump-oam\n"
    "  --until-result       full console: run until a test cartridge reports its result in work RAM\n"
    "                       (pressing reset when it asks), at most --frames frames; print its text\n"
    "  --wav FILE           full console: the run's sound as a 16-bit mono WAV at 48,000 Hz, the\n"
    "                       samples the window plays (every channel, full volume, no rate control)\n"
    "  --sound on|off       full console: off skips the audio unit's output entirely (default on)\n"
    "  --warmup on|off      full console: on makes the picture unit ignore register writes until\n"
    "                       its first pre-render line, as the console does (default off)\n"
    "  --mmc3irq new|old    full console: the MMC3 interrupt of iNES 1.0 cartridges of mapper 4,\n"
    "                       the common revision's or the older one's (default new)\n"
    "  --region R           full console: auto (from the cartridge's header, else NTSC), ntsc, pal\n"
    "                       or dendy (default auto)\n"
    "  --labels FILE        names for addresses in --trace, --break and --watch: ld65's --dbgfile\n"
    "                       (.dbg), .nl (NAME.nes.N.nl for bank N) or .mlb; may be repeated\n"
    "  --break ADDR         full console: stop at the first execution of ADDR (hex, or a label), print\n"
    "                       its trace line and the registers; exit 5 when it is not reached\n"
    "  --watch ADDR         full console: print each write to ADDR with the PC and frame; may be\n"
    "                       repeated\n"
    "  --run-ahead N        show the picture N frames (0-4) ahead of the emulated state; screenshots\n"
    "                       and --frame-hashes take that picture (default 0)\n"
    "  --track N            a music file (NSF, NSFe): play its track N, counted from 1 (default: the\n"
    "                       file's first track); a music file runs on the full console unless --mode\n"
    "                       says otherwise\n"
    "  --music-info         a music file: print its title, artist, copyright, tracks and the track\n"
    "                       played\n"
    "  --cheat CODE         a cheat in force from power-on (repeatable): a Game Genie code of 6 or\n"
    "                       8 letters, ADDR:VALUE (hex; ROM $8000-$FFFF, or RAM $0000-$1FFF and\n"
    "                       $6000-$7FFF written at every frame boundary) or ADDR?COMPARE:VALUE (ROM);\n"
    "                       in force over a state's own cheats, and recorded by --record\n"
    "%s"
    "  --help\n"
    "Exit status: 0 after the frames ran; 2 for bad arguments, a refused cartridge, state or movie;\n"
    "3 when the program hit an undefined opcode or decimal arithmetic (full console: a jam opcode);\n"
    "with --until-result 0 for result 0, 4 for another result, 5 when none appeared; with --break 0\n"
    "when reached, 5 when not.\n";

// Joypad 1's actions: the buttons in bit order, then the turbo buttons (Movie::Button_Names). Each
// is pressed with the first key the input table binds to it, through the same key handling as the
// window's.
constexpr int Press_Buttons = 10;
constexpr uint16_t Turbo_Bits = 0x300;

struct Press {
    long Frame;
    uint16_t Held;  // bit n: Movie::Button_Names[n]
};

struct Options {
    std::string Cartridge;
    long Frames = 60;
    int16_t Cycles_Per_Line = 40;
    std::string Palette_Key = "Kestrano";
    int16_t Use_Masks = True16;
    int16_t Frame_Skip = 0;
    std::vector<Press> Presses;
    std::optional<int32_t> Start_PC;
    Picture_Shape::Shape Crop;
    Picture_Shape::Filter Filter = Picture_Shape::Filter::None;
    std::string Screenshot, Ram_File, Vram_File, Oam_File, Trace_File;
    std::string Load_State, Save_State, Frame_Hashes, Record, Replay, Input_Config;
    bool Frames_Given = false;
    bool Full_Console = false;
    bool Mode_Given = false;
    Movie::Movie_File Replay_Movie;  // read from Replay before the options are checked
    bool Until_Result = false;
    std::string Wav_File;
    bool Sound_Off = false;
    bool Sound_Given = false;
    bool Warm_Up = false;
    bool Warm_Up_Given = false;
    bool Old_Mmc3_Irq = false;
    bool Mmc3_Irq_Given = false;
    std::optional<::Full_Console::Region_Choice> Region;  // the full console's timing
    std::vector<std::string> Label_Files;
    std::string Break;                  // an address or a label; empty: none
    std::vector<std::string> Watches;
    std::vector<std::string> Design_Only;  // options given that only the design's mode takes
    std::vector<std::string> Cheats;  // --cheat, in order
    long Track = 0;                   // --track, from 1; 0: the music file's first track
    bool Music_Info = false;
    Device_Options::Options Devices;  // --port1, --port2, --adapter, --zapper, --press2..4, --microphone
};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrano-run: %s\n", message.c_str());
    std::exit(Exit_Bad_Arguments);
}

std::optional<long> Parse_Number(const std::string& text, int base, long low, long high)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

std::vector<Press> Parse_Presses(const std::string& text)
{
    std::vector<Press> presses;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto colon = item.find(':');
        if (colon == std::string_view::npos) Fail("--press wants FRAME:BUTTONS, not \"" + std::string(item) + "\"");
        const auto frame = Parse_Number(std::string(item.substr(0, colon)), 10, 0, 100'000'000);
        const auto held = Movie::Parse_Button_Set(item.substr(colon + 1), Press_Buttons);
        if (!frame || !held) Fail("--press: cannot read \"" + std::string(item) + "\"");
        if (!presses.empty() && *frame < presses.back().Frame) Fail("--press: frames must not go back");
        presses.push_back({*frame, *held});
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return presses;
}

// The movie to replay, read once: it runs in the mode it was recorded in, which --mode, when
// given, must agree with.
void Read_Replay(Options& options)
{
    Movie::Movie_File& movie = options.Replay_Movie;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!Files::Read_Whole(options.Replay, 256u << 20, bytes, reason))
        Fail("cannot read " + options.Replay + ": " + reason);
    if (!Movie::Decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, movie, reason))
        Fail("cannot play " + options.Replay + ": " + reason);
    const bool full = movie.Mode == "full";
    if (options.Mode_Given && full != options.Full_Console)
        Fail("cannot play " + options.Replay + ": it was recorded in the " +
             (full ? "full console mode (leave out --mode design)" : "design's emulation (leave out --mode full)"));
    options.Full_Console = full;
    if (!full || movie.Region.empty()) return;
    // The full console replays under the settings it was recorded with; options that disagree are refused.
    const auto region = static_cast<::Full_Console::Region_Choice>(
        1 + (std::find(std::begin(Movie::Region_Names), std::end(Movie::Region_Names), movie.Region) -
             std::begin(Movie::Region_Names)));
    const auto on_off = [](bool on) { return std::string(on ? "on" : "off"); };
    if (options.Region && *options.Region != region)
        Fail("cannot play " + options.Replay + ": it was recorded with --region " + movie.Region);
    if (options.Warm_Up_Given && options.Warm_Up != movie.Warm_Up)
        Fail("cannot play " + options.Replay + ": it was recorded with --warmup " + on_off(movie.Warm_Up));
    if (options.Mmc3_Irq_Given && options.Old_Mmc3_Irq != movie.Old_Mmc3_Irq)
        Fail("cannot play " + options.Replay + ": it was recorded with --mmc3irq " +
             (movie.Old_Mmc3_Irq ? "old" : "new"));
    options.Region = region;
    options.Warm_Up = movie.Warm_Up;
    options.Old_Mmc3_Irq = movie.Old_Mmc3_Irq;
}

// Whether the file begins as an NSF or NSFe (a file that cannot be read is left to the load).
bool Starts_As_Music_File(const std::string& path)
{
    uint8_t head[5] = {};
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    return Console::Is_Music_File(std::span<const uint8_t>(head, got));
}

Options Parse_Arguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(Usage, Device_Options::Usage);
            std::exit(0);
        }
        if (arg.rfind("--", 0) != 0) {
            if (!options.Cartridge.empty()) Fail("more than one cartridge given");
            options.Cartridge = arg;
            continue;
        }
        if (arg == "--until-result") {
            options.Until_Result = true;
            continue;
        }
        if (arg == "--music-info") {
            options.Music_Info = true;
            continue;
        }
        std::string value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else {
            if (i + 1 >= argc) Fail(arg + " needs a value (see --help)");
            value = argv[++i];
        }

        if (arg == "--core" || arg == "--palette" || arg == "--masks" || arg == "--start-pc" || arg == "--dump-vram" ||
            arg == "--dump-oam")
            options.Design_Only.push_back(arg);

        if (arg == "--mode") {
            if (value != "design" && value != "full") Fail("--mode is design or full");
            options.Full_Console = value == "full";
            options.Mode_Given = true;
        } else if (arg == "--wav") {
            if (value.empty()) Fail("--wav wants a file name");
            options.Wav_File = value;
        } else if (arg == "--region") {
            constexpr const char* names[] = {"auto", "ntsc", "pal", "dendy"};
            for (int k = 0; k < 4; ++k)
                if (value == names[k]) options.Region = static_cast<::Full_Console::Region_Choice>(k);
            if (!options.Region) Fail("--region is auto, ntsc, pal or dendy");
        } else if (arg == "--sound") {
            if (value != "on" && value != "off") Fail("--sound is on or off");
            options.Sound_Off = value == "off";
            options.Sound_Given = true;
        } else if (arg == "--run-ahead") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '0' + Run_Ahead::Max_Frames)
                Fail("--run-ahead wants a whole number from 0 to 4");
            Run_Ahead::Frames = value[0] - '0';
        } else if (arg == "--warmup") {
            if (value != "on" && value != "off") Fail("--warmup is on or off");
            options.Warm_Up = value == "on";
            options.Warm_Up_Given = true;
        } else if (arg == "--mmc3irq") {
            if (value != "new" && value != "old") Fail("--mmc3irq is new or old");
            options.Old_Mmc3_Irq = value == "old";
            options.Mmc3_Irq_Given = true;
        } else if (arg == "--frames") {
            const auto n = Parse_Number(value, 10, 1, 100'000'000);
            if (!n) Fail("--frames wants a whole number of at least 1");
            options.Frames = *n;
            options.Frames_Given = true;
        } else if (arg == "--core") {
            if (value == "tamsk")
                options.Cycles_Per_Line = 40;
            else if (value == "orbel")
                options.Cycles_Per_Line = 100;
            else
                Fail("--core is tamsk or orbel");
        } else if (arg == "--palette") {
            const Emu::Palette* choice = nullptr;
            for (const auto& each : Emu::Palette_Table)
                if (each.Setting == value) choice = &each;
            if (!choice) Fail("unknown palette \"" + value + "\" (see --help)");
            options.Palette_Key = choice->Key;
        } else if (arg == "--masks") {
            if (value != "on" && value != "off") Fail("--masks is on or off");
            options.Use_Masks = To_Bool16(value == "on");
        } else if (arg == "--frameskip") {
            const auto n = Parse_Number(value, 10, -32768, 32767);
            if (!n) Fail("--frameskip wants a whole number");
            options.Frame_Skip = static_cast<int16_t>(*n);
        } else if (arg == "--press") {
            options.Presses = Parse_Presses(value);
        } else if (arg == "--start-pc") {
            if (value.rfind("$", 0) == 0) value.erase(0, 1);
            const auto pc = Parse_Number(value, 16, 0, 0xFFFF);
            if (!pc) Fail("--start-pc wants a hexadecimal address 0000-FFFF");
            options.Start_PC = static_cast<int32_t>(*pc);
        } else if (arg == "--screenshot") {
            options.Screenshot = value;
        } else if (arg == "--crop") {
            options.Crop = Picture_Shape::Parse_Crop(value);
            if (Picture_Shape::Is_Plain(options.Crop) && value != "0,0,0,0")
                Fail("--crop wants four whole numbers from 0 to 32: top,bottom,left,right");
        } else if (arg == "--filter") {
            if (value == "none")
                options.Filter = Picture_Shape::Filter::None;
            else if (value == "scanlines")
                options.Filter = Picture_Shape::Filter::Scanlines;
            else if (value == "ntsc")
                options.Filter = Picture_Shape::Filter::Ntsc;
            else
                Fail("--filter is none, scanlines or ntsc");
        } else if (arg == "--dump-ram") {
            options.Ram_File = value;
        } else if (arg == "--dump-vram") {
            options.Vram_File = value;
        } else if (arg == "--dump-oam") {
            options.Oam_File = value;
        } else if (arg == "--trace") {
            options.Trace_File = value;
        } else if (arg == "--load-state") {
            options.Load_State = value;
        } else if (arg == "--save-state") {
            options.Save_State = value;
        } else if (arg == "--record") {
            options.Record = value;
        } else if (arg == "--replay") {
            options.Replay = value;
        } else if (arg == "--frame-hashes") {
            options.Frame_Hashes = value;
        } else if (arg == "--input-config") {
            options.Input_Config = value;
        } else if (arg == "--cheat") {
            std::string reason;
            if (!Cheats::Parse(value, reason)) Fail("--cheat \"" + value + "\": " + reason);
            options.Cheats.push_back(value);
        } else if (arg == "--labels") {
            options.Label_Files.push_back(value);
        } else if (arg == "--break") {
            if (value.empty()) Fail("--break wants an address or a label");
            options.Break = value;
        } else if (arg == "--track") {
            const auto n = Parse_Number(value, 10, 1, 255);
            if (!n) Fail("--track wants a whole number from 1 to 255");
            options.Track = *n;
        } else if (arg == "--watch") {
            if (value.empty()) Fail("--watch wants an address or a label");
            options.Watches.push_back(value);
        } else if (!Device_Options::Take(arg, value, options.Devices, [](const std::string& why) { Fail(why); })) {
            Fail("unknown option " + arg + " (see --help)");
        }
    }
    if (options.Cartridge.empty()) Fail("no cartridge given (see --help)");
    if (!options.Replay.empty()) Read_Replay(options);
    // Only the full console plays music files: it is their mode unless one is given.
    if (!options.Mode_Given && Starts_As_Music_File(options.Cartridge)) options.Full_Console = true;
    if ((options.Track || options.Music_Info) && !options.Full_Console)
        Fail(std::string(options.Track ? "--track" : "--music-info") + " needs --mode full");
    if (options.Full_Console && !options.Design_Only.empty())
        Fail(options.Design_Only.front() + " is not available in the full console mode");
    if (options.Until_Result && !options.Full_Console) Fail("--until-result needs --mode full");
    if (!options.Wav_File.empty() && !options.Full_Console) Fail("--wav needs --mode full");
    if (options.Sound_Given && !options.Full_Console) Fail("--sound needs --mode full");
    if (options.Filter == Picture_Shape::Filter::Ntsc && !options.Full_Console)
        Fail("--filter ntsc needs --mode full (the picture unit's own pixels)");
    if (options.Warm_Up_Given && !options.Full_Console) Fail("--warmup needs --mode full");
    if (options.Mmc3_Irq_Given && !options.Full_Console) Fail("--mmc3irq needs --mode full");
    if (!options.Cheats.empty() && !options.Replay.empty())
        Fail("--cheat cannot join --replay: the movie brings the cheats it was recorded with");
    if (options.Devices.Any() && !options.Full_Console)
        Fail("--port1, --port2, --adapter, --zapper, --press2 to --press4 and --microphone need --mode full");
    if (options.Devices.Input_Beyond_Joypad_1() && !options.Record.empty())
        Fail("--record records joypad 1 only: leave out --zapper, --press2 to --press4 and --microphone");
    if (options.Region && !options.Full_Console) Fail("--region needs --mode full");
    if (!options.Break.empty() && !options.Full_Console) Fail("--break needs --mode full");
    if (!options.Watches.empty() && !options.Full_Console) Fail("--watch needs --mode full");
    // The frames run ahead are undone again: a stop or a write seen there never happened.
    if ((!options.Break.empty() || !options.Watches.empty()) && Run_Ahead::Frames > 0)
        Fail("--break and --watch cannot be used with --run-ahead");
    if (!options.Wav_File.empty() && options.Sound_Off) Fail("--wav and --sound off cannot be used together");
    if (!options.Replay.empty() && !options.Presses.empty()) Fail("--replay and --press cannot be used together");
    if (!options.Replay.empty() && !options.Load_State.empty())
        Fail("--replay starts where its movie starts; --load-state cannot be added");
    if (!options.Record.empty())
        for (const Press& press : options.Presses)
            if (press.Held & Turbo_Bits) Fail("--record cannot record the turbo buttons: press A or B on the frames");
    return options;
}

std::FILE* Trace_Output = nullptr;
// --labels: the names a trace line ends with, as the debug target maps the banks now (none: the
// processor's addresses only).
Debug::Labels Labels;
Debug::Target* Label_Target = nullptr;

void Print_Trace_Line(std::FILE* out, const Emulation::Trace_Line& line)
{
    const std::string name = Labels.Empty() ? std::string() : Labels.Name(line.PC, Label_Target);
    std::fprintf(out, "%s\n", Debug::Trace_Text(line, name).c_str());
}

void Trace_Instruction(const Emulation::Trace_Line& line) { Print_Trace_Line(Trace_Output, line); }

// An address given as hexadecimal ($ optional) or as a label's name.
uint16_t Address_Argument(const std::string& option, const std::string& text, Debug::Target* target)
{
    std::string digits = text.rfind("$", 0) == 0 ? text.substr(1) : text;
    if (const auto address = Parse_Number(digits, 16, 0, 0xFFFF)) return static_cast<uint16_t>(*address);
    if (const auto named = Labels.Address_Of(text, target)) return *named;
    Fail(option + ": \"" + text + "\" is neither an address nor a label of --labels");
}

// Presses or lets go of a joypad 1 action with the first key the input table binds to it; an action
// without a key (the turbo buttons by default) is held as a key of its own would be.
void Press_Action(int action, bool down)
{
    for (int slot = 0; slot < Input::Slots; ++slot) {
        const Input::Binding& binding = Input::Bound(action, slot);
        if (binding.Type != Input::Binding::Key) continue;
        if (down)
            Input::Joypad_Key_Down(binding.Key_Code, 0);
        else
            Input::Joypad_Key_Up(binding.Key_Code, 0);
        return;
    }
    Input::Hold(action, down);
}

// Holds exactly the buttons in `held`, through the keys the input table binds to them.
void Hold_Buttons(uint16_t held)
{
    static uint16_t turbo_keys_held = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const int action = bit < 8 ? Input::Joypad_Button(0, bit) : Input::Turbo_Button(0, bit - 8);
        const bool want = (held >> bit) & 1;
        // A button that a turbo button drives flickers; its key is what counts then.
        const bool turbo_involved = bit < 2 && (((held | turbo_keys_held) >> (8 + bit)) & 1);
        bool have = false;
        if (bit >= 8)
            have = (turbo_keys_held >> bit) & 1;
        else if (turbo_involved)
            have = Input::Held(action);
        else
            have = (NES_Hardware::Joypad_Buttons >> bit) & 1;
        if (want && !have) Press_Action(action, true);
        if (!want && have) Press_Action(action, false);
        if (bit >= 8) turbo_keys_held = static_cast<uint16_t>(want ? turbo_keys_held | (1 << bit) : turbo_keys_held & ~(1 << bit));
    }
}

bool Write_Bytes(const std::string& file, const int16_t* cells, size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(cells[i]);
    std::string ignored;
    return Files::Write_Atomically(file, bytes, ignored);
}

uint64_t Picture_Hash(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (p >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

bool Write_Png(const std::string& file, const Emu::Surface& surface, int width, int height)
{
    // Made in memory, then written by the program's one writer.
    char* encoded = nullptr;
    size_t encoded_size = 0;
    std::FILE* out = open_memstream(&encoded, &encoded_size);
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    bool written = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t color = Emu::Point(surface, x, y);
                row[3 * x] = static_cast<png_byte>(color >> 16);
                row[3 * x + 1] = static_cast<png_byte>(color >> 8);
                row[3 * x + 2] = static_cast<png_byte>(color);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(out) == 0;
    std::string ignored;
    written = closed && written &&
              Files::Write_Atomically(file, {reinterpret_cast<const uint8_t*>(encoded), encoded_size}, ignored);
    std::free(encoded);
    return written;
}

// The cheats in force at frame 0 (after a state it starts from), which a recorded movie names.
std::string Cheats_At_Start;

std::string Joined(const std::vector<std::string>& texts)
{
    std::string line;
    for (const std::string& text : texts) line += (line.empty() ? "" : " ") + text;
    return line;
}

// A movie to replay becomes the run's presses, core, frame skip and (when it embeds one) its state.
void Take_Movie(Options& options, Movie::Movie_File& movie)
{
    movie = std::move(options.Replay_Movie);
    options.Cycles_Per_Line = movie.Core == "orbel" ? 100 : 40;
    options.Frame_Skip = static_cast<int16_t>(movie.Frame_Skip);
    // The cheats it was recorded with are in force again, and the run says so.
    for (std::string_view rest = movie.Cheats; !rest.empty();) {
        const size_t end = rest.find(' ');
        if (end != 0) options.Cheats.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (!movie.Cheats.empty()) std::fprintf(stderr, "kestrano-run: the movie plays with cheats: %s\n", movie.Cheats.c_str());
    long start = 0;
    for (const Movie::Run& run : movie.Runs) {
        options.Presses.push_back({start, static_cast<uint16_t>(run.Pad[0])});
        start += run.Frames;
    }
    if (!options.Frames_Given) options.Frames = std::max(1L, start);
}

// The movie of a run: the buttons held after each frame boundary, from frame 0 to the last frame.
bool Write_Movie(const Options& options, const std::vector<uint8_t>& start_state, const std::string& sha256)
{
    Movie::Movie_File movie;
    movie.Cartridge = options.Cartridge.substr(options.Cartridge.find_last_of('/') + 1);
    movie.Sha256 = sha256;
    movie.Mode = options.Full_Console ? "full" : "design";
    movie.Core = options.Cycles_Per_Line == 100 ? "orbel" : "tamsk";
    movie.Frame_Skip = std::max<int>(0, options.Frame_Skip);
    movie.Start_State = start_state;
    movie.Cheats = Cheats_At_Start;
    if (const Console::Machine* console = ::Full_Console::Machine()) {
        const Console::Machine::State_Settings settings = console->Settings();
        movie.Region = Movie::Region_Names[static_cast<int>(settings.region)];
        movie.Warm_Up = settings.warm_up;
        movie.Old_Mmc3_Irq = settings.old_mmc3_irq;
    }
    size_t next = 0;
    uint8_t held = 0;
    for (long frame = 0; frame < options.Frames; ++frame) {
        while (next < options.Presses.size() && options.Presses[next].Frame <= frame)
            held = static_cast<uint8_t>(options.Presses[next++].Held);
        Movie::Append_Frame(movie, held);
    }
    const std::string text = Movie::Encode(movie);
    std::string reason;
    return Files::Write_Atomically(options.Record, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                        reason);
}

// A memory of the emulation as it is, byte for byte.
bool Write_Memory(const std::string& file, const Emulation::Memory_View& view)
{
    std::vector<int16_t> cells(view.Size);
    for (uint32_t a = 0; a < view.Size; ++a) cells[a] = view.Read(a);
    return Write_Bytes(file, cells.data(), cells.size());
}

constexpr int Exit_Jammed = 3;
constexpr int Exit_Failed_Result = 4;
constexpr int Exit_No_Result = 5;

}  // namespace

int main(int argc, char** argv)
{
    Options options = Parse_Arguments(argc, argv);
    // The full console runs through the same load command and frame loop; only the load builds a
    // console instead of mapping the cartridge into the design's machine.
    Emulation::Select(options.Full_Console ? Emulation::Full_Console() : Emulation::Design());
    ::Full_Console::Warm_Up = options.Warm_Up;
    ::Full_Console::Old_Mmc3_Irq = options.Old_Mmc3_Irq;
    ::Full_Console::Region_Setting = options.Region.value_or(::Full_Console::Region_Choice::Auto);
    Movie::Movie_File replay;
    if (!options.Replay.empty()) Take_Movie(options, replay);

    if (!options.Input_Config.empty()) {
        if (!std::filesystem::is_regular_file(options.Input_Config)) Fail("cannot read " + options.Input_Config);
        Input::Load_Settings([&options](const std::string& key) {
            char buffer[80];
            const int32_t count = Profile_File::Get_Private_Profile_String("Input", key, "", buffer, sizeof buffer,
                                                                           options.Input_Config);
            return std::string(buffer, static_cast<size_t>(std::max(0, count)));
        });
    }
    Device_Options::Plug(options.Devices);
    // A replayed movie sets the buttons itself; the turbo buttons step once a frame.
    Emu::Input_Poll_Hook = Input::Frame_Tick;

    CPU6502::Build_Opcode_Table();
    Emu::Double_Buffer = True16;
    Emu::Mode_2X = True16;
    Emu::Dirty_Rectangles = True16;
    Emu::Cycles_Per_Line = options.Cycles_Per_Line;
    Emu::Palette_Key = options.Palette_Key;
    Emu::Use_Masks = options.Use_Masks;
    Emu::Frame_Skip = options.Frame_Skip;

    for (const std::string& file : options.Label_Files) {
        std::string reason;
        if (!Labels.Load(file, reason)) Fail(reason);
    }
    Label_Target = Emulation::Selected().Debug_Target();

    if (!options.Trace_File.empty()) {
        Trace_Output = std::fopen(options.Trace_File.c_str(), "w");
        if (!Trace_Output) Fail("cannot write " + options.Trace_File);
        CPU6502::Trace_Cycle_Total = 0;
        Emulation::Selected().Set_Trace(Trace_Instruction);
        // The interpreter's stops show a message and end the process at once:
        // keep the trace up to the instruction that stopped it.
        Toolkit::Headless::On_MsgBox = [](const Toolkit::Headless::Message&) { std::fflush(Trace_Output); };
    }

    // The cheats are in force in either emulation from the load on.
    for (const std::string& cheat : options.Cheats) {
        std::string reason;
        Cheats::Add(cheat, "", reason);
    }
    Cheats_At_Start = Cheats::In_Force();

    // --wav and --sound off act on the console's audio unit from its start; the recording takes the
    // samples of every frame run, where the window queues them.
    Sound::Wav_Recorder recorder;
    if (!options.Wav_File.empty() || options.Sound_Off) {
        Emulation::On_Loaded = [&options, &recorder](Emulation::Engine& emulation) {
            Console::Apu* unit = emulation.Audio_Unit();
            if (!unit) return;
            std::string reason;
            if (options.Sound_Off)
                Sound::Silence(*unit);
            else if (!recorder.Open(options.Wav_File, *unit, reason))
                Fail(reason);
        };
        if (!options.Wav_File.empty())
            Emulation::After_Frame = [&recorder](Emulation::Engine& emulation) {
                if (Console::Apu* unit = emulation.Audio_Unit()) recorder.Frame(*unit);
            };
    }

    // --track and --music-info: the track chosen as soon as the file is in place, before the
    // recording starts.
    if (options.Track || options.Music_Info) {
        const std::function<void(Emulation::Engine&)> loaded = Emulation::On_Loaded;
        Emulation::On_Loaded = [&options, loaded](Emulation::Engine& emulation) {
            const Console::Music_File* music = ::Full_Console::Music();
            if (!music) Fail(options.Cartridge + " is not a music file (NSF or NSFe)");
            if (options.Track > music->track_count)
                Fail("--track " + std::to_string(options.Track) + ": the file has " +
                     std::to_string(music->track_count) + " tracks");
            if (options.Track) ::Full_Console::Select_Music_Track(static_cast<int>(options.Track - 1));
            if (options.Music_Info) {
                const int track = ::Full_Console::Music_Track();
                std::printf("title: %s\nartist: %s\ncopyright: %s\n", Printable(music->title).c_str(),
                            Printable(music->artist).c_str(), Printable(music->copyright).c_str());
                if (!music->ripper.empty()) std::printf("ripper: %s\n", Printable(music->ripper).c_str());
                std::printf("tracks: %d\ntrack: %d", music->track_count, track + 1);
                const std::string title = music->Track_Title(track);
                std::printf("%s%s\n", title.empty() ? "" : " ", Printable(title).c_str());
            }
            if (loaded) loaded(emulation);
        };
    }

    // A cartridge the design's emulation refuses and the full console runs: say how to run it.
    Emulation::Offer_Full_Console = [] {
        std::fprintf(stderr, "kestrano-run: the full console runs this cartridge: add --mode full\n");
        return false;
    };

    // --break and --watch: the debugger on the full console, its breakpoints set once the cartridge
    // is in place (a label names the address of its bank as then mapped).
    std::unique_ptr<Debug::Debugger> debugger;
    std::optional<uint16_t> break_address;
    if (!options.Break.empty() || !options.Watches.empty()) {
        debugger = std::make_unique<Debug::Debugger>(*Label_Target);
        debugger->Names() = Labels;
        const std::function<void(Emulation::Engine&)> loaded = Emulation::On_Loaded;
        Emulation::On_Loaded = [&, loaded](Emulation::Engine& emulation) {
            if (loaded) loaded(emulation);
            std::string reason;
            if (!options.Break.empty()) {
                break_address = Address_Argument("--break", options.Break, Label_Target);
                Debug::Breakpoint at;
                at.First = at.Last = *break_address;
                if (!debugger->Add_Breakpoint(at, reason)) Fail("--break: " + reason);
            }
            for (const std::string& watch : options.Watches) {
                Debug::Breakpoint write;
                write.Kinds = Debug::Kind::Write;
                write.First = write.Last = Address_Argument("--watch", watch, Label_Target);
                write.Stops = false;
                if (!debugger->Add_Breakpoint(write, reason)) Fail("--watch: " + reason);
            }
        };
    }

    // The Load ROM window answers with the cartridge from the command line.
    Toolkit::Headless::On_Show_OpenROM = [&options] {
        Emu::Set_Rom_Path(options.Cartridge);
        return std::string("SI");
    };

    size_t next_press = 0;
    Device_Options::At_Frame(options.Devices, 0);
    while (next_press < options.Presses.size() && options.Presses[next_press].Frame == 0)
        Hold_Buttons(options.Presses[next_press++].Held);

    // --start-pc: between the mapping of the cartridge (which resets the processor and enables Start)
    // and the loop's entry (which disables Start) the load command lets events run once, while the
    // tile cache is built; an event handled there finds the machine reset and not yet run, so that is
    // where the start address is set.
    bool start_pc_set = false;
    Toolkit::Headless::On_DoEvents = [&] {
        if (!Emu::Loop_Active()) {
            if (options.Start_PC && !start_pc_set && Emu::Rom_Loaded != 0 && Emu::Menu_Emu_Start.Enabled != 0) {
                CPU6502::PC = *options.Start_PC;
                start_pc_set = true;
            }
            return;
        }
        if (options.Start_PC && !start_pc_set) {
            std::fprintf(stderr, "kestrano-run: the start address could not be set before the first instruction\n");
            std::exit(Exit_Bad_Arguments);
        }
    };

    // State files: a state to continue from is read and checked before anything runs; it is applied
    // at the first frame boundary, where the loop is between two frames as it was when the state was
    // taken, and the frames and presses are counted from there.
    std::vector<uint8_t> state_to_load;
    if (!options.Load_State.empty()) {
        std::string reason;
        if (!Files::Read_Whole(options.Load_State, 64u << 20, state_to_load, reason))
            Fail("cannot read " + options.Load_State + ": " + reason);
    }
    std::FILE* hashes = nullptr;
    if (!options.Frame_Hashes.empty()) {
        hashes = std::fopen(options.Frame_Hashes.c_str(), "w");
        if (!hashes) Fail("cannot write " + options.Frame_Hashes);
    }
    if (!replay.Start_State.empty()) state_to_load = replay.Start_State;
    // A --load-state file is applied (and checked) whatever it holds: an empty one is refused.
    bool state_applied = options.Load_State.empty() && replay.Start_State.empty();
    const std::string state_source = options.Replay.empty() ? options.Load_State : options.Replay;
    bool replay_checked = options.Replay.empty();

    // The user's hand at every frame boundary, where the window's time controls act as well: the
    // buttons for the next frame are set, the picture hashed, and the run stopped after the last frame.
    long boundaries = 0;
    // --until-result: the test cartridge's report, looked at after every frame.
    Console::Test_Result result;
    Console::Reset_Request reset_request;
    const auto follow_result = [&] {
        Emulation::Engine& emulation = Emulation::Current();
        result = Console::Read_Test_Result(emulation.Memory("cpu").Read);
        if (result.state == Console::Test_Result::State::Done)
            Emu::Stop_Request = True16;
        else if (reset_request.Press_Now(result))
            emulation.Reset();
    };
    bool jammed = false;
    if (debugger)
        debugger->On_Hit = [&boundaries](const Debug::Breakpoint&, const Debug::Stop& hit) {
            const std::string where = Labels.Name(hit.PC, Label_Target);
            const std::string what = Labels.Name(hit.Address, Label_Target);
            std::printf("watch $%04X%s%s = $%02X  PC:%04X%s%s  frame %ld\n", hit.Address, what.empty() ? "" : " ",
                        what.c_str(), hit.Value, hit.PC, where.empty() ? "" : " ", where.c_str(), boundaries + 1);
        };
    bool broke = false;
    const auto report_break = [&] {
        broke = true;
        const Debug::Registers r = Label_Target->Get_Registers();
        Print_Trace_Line(stdout, {r.PC, r.A, r.X, r.Y, r.P, r.S, static_cast<long long>(Label_Target->Cycle())});
        char flags[9];
        for (int bit = 7; bit >= 0; --bit)
            flags[7 - bit] = (r.P >> bit & 1) ? "CZIDB-VN"[bit] : static_cast<char>(std::tolower("CZIDB-VN"[bit]));
        flags[8] = '\0';
        int line = 0, dot = 0;
        Label_Target->Beam(line, dot);
        const Debug::Line instruction =
            Debug::Disassemble_One(r.PC, [](uint16_t at) { return Label_Target->Peek(at); },
                                   [](uint16_t at) { return Labels.Name(at, Label_Target); });
        std::printf("PC:%04X A:%02X X:%02X Y:%02X P:%02X %s SP:%02X  %s  frame %ld line %d dot %d\n", r.PC, r.A, r.X,
                    r.Y, r.P, flags, r.S, instruction.Text.c_str(), boundaries + 1, line, dot);
    };
    // A break stops the machine within its frame (the frame counted is the one under way).
    Emulation::On_Debugger_Stop = [&] {
        if (broke) return;
        report_break();
        Emu::Stop_Request = True16;
    };
    // The picture is hashed as shown, once run-ahead has put its frames ahead on the screen.
    bool hash_due = false;
    Emu::Picture_Shown_Hook = [&] {
        if (!hash_due) return;
        hash_due = false;
        std::fprintf(hashes, "%ld %016llx\n", boundaries,
                     static_cast<unsigned long long>(Picture_Hash(Emulation::Current().Picture())));
    };
    Emu::Frame_Boundary_Hook = [&] {
        if (!replay_checked) {
            replay_checked = true;
            if (replay.Sha256 != Saved_State::Cartridge_Sha256())
                Fail("cannot play " + options.Replay + ": it was recorded with another cartridge" +
                     (replay.Cartridge.empty() ? "" : " (" + Printable(replay.Cartridge) + ")"));
        }
        if (!state_applied) {
            state_applied = true;
            std::string reason;
            if (!Saved_State::Apply(state_to_load, reason)) Fail("cannot load " + state_source + ": " + reason);
            // The state brings its own cheats; those of the command line (or the movie) win.
            if (!options.Cheats.empty()) Cheats::Put_In_Force(Joined(options.Cheats), reason);
            Cheats_At_Start = Cheats::In_Force();
            // This boundary is frame 0 of the continued run.
            next_press = 0;
            Device_Options::At_Frame(options.Devices, 0);
            while (next_press < options.Presses.size() && options.Presses[next_press].Frame <= 0)
                Hold_Buttons(options.Presses[next_press++].Held);
            return;
        }
        ++boundaries;
        Device_Options::At_Frame(options.Devices, boundaries);
        while (next_press < options.Presses.size() && options.Presses[next_press].Frame <= boundaries)
            Hold_Buttons(options.Presses[next_press++].Held);
        hash_due = hashes != nullptr;
        if (boundaries >= options.Frames) Emu::Stop_Request = True16;
        if (Emulation::Current().Halted()) {
            jammed = true;
            Emu::Stop_Request = True16;
        } else if (options.Until_Result) {
            follow_result();
        }
    };
    // A jam is this run's outcome, not a message for a user.
    if (options.Full_Console) Toolkit::Headless::On_MsgBox = [&](const Toolkit::Headless::Message&) {
        if (Trace_Output) std::fflush(Trace_Output);
    };

    Emu::Menu_File_Open_Click();
    Emu::Frame_Boundary_Hook = nullptr;
    Emulation::On_Debugger_Stop = nullptr;
    Emu::Picture_Shown_Hook = nullptr;
    Emu::Input_Poll_Hook = nullptr;

    int status = 0;
    if (jammed) {
        Emulation::Engine& emulation = Emulation::Current();
        std::fprintf(stderr, "kestrano-run: the processor jammed on opcode $%02X at $%04X\n",
                     emulation.Memory("cpu").Read(emulation.Halt_Address()), emulation.Halt_Address());
        Toolkit::Headless::Messages.clear();
        status = Exit_Jammed;
    }
    if (options.Until_Result) {
        if (!result.text.empty()) std::printf("%s\n", result.text.c_str());
        if (result.state == Console::Test_Result::State::Done) {
            if (result.code != 0) std::printf("result %d\n", result.code);
            if (status == 0) status = result.code == 0 ? 0 : Exit_Failed_Result;
        } else {
            std::printf("no result after %ld frames\n", options.Frames);
            if (status == 0) status = Exit_No_Result;
        }
    }

    if (break_address && !broke) {
        std::printf("break $%04X not reached in %ld frames\n", *break_address, boundaries);
        if (status == 0) status = Exit_No_Result;
    }

    if (Emu::Rom_Loaded == 0 || !Toolkit::Headless::Messages.empty() || (boundaries == 0 && !broke)) {
        std::fprintf(stderr, "kestrano-run: %s was not run\n", options.Cartridge.c_str());
        return Exit_Bad_Arguments;
    }

    if (!options.Wav_File.empty()) {
        std::string reason;
        if (!recorder.Close(reason)) Fail(reason);
    }
    if (Trace_Output && std::fclose(Trace_Output) != 0) Fail("cannot write " + options.Trace_File);
    if (hashes && std::fclose(hashes) != 0) Fail("cannot write " + options.Frame_Hashes);
    if (!options.Record.empty() && !Write_Movie(options, state_to_load, Saved_State::Cartridge_Sha256()))
        Fail("cannot write " + options.Record);
    if (!options.Save_State.empty()) {
        std::string reason;
        if (!Saved_State::Save(options.Save_State, reason)) Fail("cannot write " + options.Save_State + ": " + reason);
    }
    Emulation::Current().Set_Trace({});
    debugger.reset();

    if (!options.Screenshot.empty()) {
        const Picture_Shape::Shape& crop = options.Crop;
        const int width = Picture_Shape::Cropped_Width(crop);
        const int height = Picture_Shape::Cropped_Height(crop);
        Emu::Surface shown(width, height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                shown.Pixels[static_cast<size_t>(y) * width + x] = Emu::Point(Emu::Pant[0], crop.Left + x, crop.Top + y);
        if (options.Filter == Picture_Shape::Filter::Scanlines) {
            // As the window shows it at twice the size.
            Emu::Surface doubled(2 * width, 2 * height, 0);
            for (int y = 0; y < 2 * height; ++y)
                for (int x = 0; x < 2 * width; ++x) {
                    const uint32_t c = shown.Pixels[static_cast<size_t>(y / 2) * width + x / 2];
                    doubled.Pixels[static_cast<size_t>(y) * 2 * width + x] = (y & 1) != 0 ? (c >> 1) & 0x7F7F7Fu : c;
                }
            shown = doubled;
        } else if (options.Filter == Picture_Shape::Filter::Ntsc) {
            const uint16_t* pixels = Emulation::Current().Shown_Pixels();
            if (pixels == nullptr) Fail("--filter ntsc: the emulation shows no picture unit pixels");
            const Console::Ntsc_Filter filter;
            std::vector<uint32_t> decoded(static_cast<size_t>(Console::Ntsc_Filter::Width) * Console::Ntsc_Filter::Height);
            filter.Render(pixels, Console::Ntsc_Filter::Frame_Phase(options.Frames), decoded.data());
            constexpr int Columns = Console::Ntsc_Filter::Columns_Per_Pixel;
            Emu::Surface wide(Columns * width, height, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < Columns * width; ++x)
                    wide.Pixels[static_cast<size_t>(y) * Columns * width + x] =
                        decoded[static_cast<size_t>(crop.Top + y) * Console::Ntsc_Filter::Width + Columns * crop.Left + x];
            shown = wide;
        }
        if (!Write_Png(options.Screenshot, shown, shown.Width, shown.Height)) Fail("cannot write " + options.Screenshot);
    }
    if (!options.Ram_File.empty() &&
        !Write_Memory(options.Ram_File, Emulation::Current().Memory("ram")))
        Fail("cannot write " + options.Ram_File);
    if (!options.Vram_File.empty() && !Write_Bytes(options.Vram_File, NES_Hardware::Video_Memory, 16384))
        Fail("cannot write " + options.Vram_File);
    if (!options.Oam_File.empty() && !Write_Bytes(options.Oam_File, NES_Hardware::Sprite_Memory, 256))
        Fail("cannot write " + options.Oam_File);
    return status;
}
