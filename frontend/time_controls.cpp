#include "frontend/time_controls.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "cartridge/cartridge.h"
#include "core/atomic_file.h"
#include "core/basic.h"
#include "core/quoted.h"
#include "console/machine.h"
#include "core/machine.h"
#include "driver/commands.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/cheats.h"
#include "driver/movie.h"
#include "driver/rewind.h"
#include "driver/run_flags.h"
#include "driver/saved_state.h"
#include "frontend/controls.h"
#include "frontend/main_form.h"
#include "frontend/toolkit.h"

namespace Time_Controls {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Frames_Per_Second = 60;
constexpr size_t Max_State_File = 64u << 20;
constexpr size_t Max_Movie_File = 256u << 20;

int Rewind_Seconds_Setting = 60;
int Rewind_Megabytes_Setting = 10;
Rewind::Ring Ring(static_cast<size_t>(60 * Frames_Per_Second), static_cast<size_t>(10) << 20);
bool Rewind_Held = false;
// Taking frames faster than real time: at most Capture_Rate a second of wall time (0: every frame),
// the next one not before Next_Capture.
double Capture_Rate = 0;
Clock::time_point Next_Capture;

double Fast_Factor = 4.0;
bool Fast_On = false;

bool Save_Pending = false;
bool Load_Pending = false;
std::vector<uint8_t> Undo_State;

// Frame advance: the loop is held at a boundary; Advance_Skip counts boundaries to let pass first
// (the first one after a fresh start comes after a single pass, not a whole frame).
bool Advance_Mode = false;
bool Advance_Held = false;
bool Advance_Step = false;
int Advance_Skip = 0;

enum class Movie_Mode { Off, Recording, Playing };
Movie_Mode Movie_State = Movie_Mode::Off;
Movie::Movie_File Movie_Data;
std::string Movie_Path;
long Movie_Frame = 0;
// A movie waits for the next boundary to start (and to apply its embedded state there).
bool Movie_Start_Pending = false;

void Status(const std::string& text)
{
    if (On_Status) On_Status(text);
}

void Fail_Box(const std::string& text) { Toolkit::MsgBox(text, Toolkit::vbExclamation, ""); }

void Show_Icon(Emu::Control& icon)
{
    for (Emu::Control* each : {&Emu::imgload, &Emu::imgstop, &Emu::imgpause, &Emu::imgplay})
        each->Visible = To_Bool16(each == &icon);
}

bool Loop_Running() { return Emu::Loop_Active() && Emu::Running != 0; }

void Apply_Speed()
{
    Emu::Speed_Factor = Fast_On ? Fast_Factor : 1.0;
}

void Do_Save()
{
    const std::string path = Slot_Path(Current_Slot);
    std::error_code ignored;
    std::filesystem::create_directories(States_Folder(), ignored);
    std::string reason;
    if (Saved_State::Save(path, reason))
        Status("State " + std::to_string(Current_Slot) + " saved");
    else
        Fail_Box("Cannot save the state to " + path + ": " + reason + ".");
}

bool Apply_With_Undo(const std::vector<uint8_t>& bytes, std::string& reason)
{
    std::vector<uint8_t> before = Saved_State::Encode_Current();
    if (!Saved_State::Apply(bytes, reason)) return false;
    Undo_State = std::move(before);
    return true;
}

void Do_Load()
{
    const std::string path = Slot_Path(Current_Slot);
    // Empty means no entry at all; anything else of that name (a folder, a FIFO, a dangling or
    // looping link) is read and refused with its reason.
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 && errno == ENOENT) {
        Status("Slot " + std::to_string(Current_Slot) + " is empty");
        return;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!Files::Read_Whole(path, Max_State_File, bytes, reason) || !Apply_With_Undo(bytes, reason)) {
        Fail_Box("Cannot load the state " + path + ": " + reason + ".");
        return;
    }
    Status("State " + std::to_string(Current_Slot) + " loaded");
}

// Whether this boundary's frame goes into the history: all of them at real time; faster (Limit
// Speed off, fast-forward) only Capture_Rate a second, so the history covers the seconds seen.
bool Capture_Now()
{
    if (Capture_Rate <= 0 || (Emu::Limit_Speed != 0 && !Fast_On)) return true;
    const Clock::time_point now = Clock::now();
    if (now < Next_Capture) return false;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / Capture_Rate));
    Next_Capture = std::max(Next_Capture + interval, now);
    return true;
}

// The ring holds the seconds asked for at the emulation's own frame rate (60 frames a second, 50
// for a PAL or Dendy console), which a newly loaded cartridge may change.
size_t Rewind_Frames_Applied = 0;
void Apply_Rewind_Limits()
{
    const size_t frames = static_cast<size_t>(Rewind_Seconds_Setting) *
                          static_cast<size_t>(std::lround(Emulation::Current().Frame_Rate()));
    if (frames == Rewind_Frames_Applied) return;
    Rewind_Frames_Applied = frames;
    Ring.Set_Limits(frames, static_cast<size_t>(Rewind_Megabytes_Setting) << 20);
}

void Push_Rewind()
{
    if (Rewind_Seconds_Setting <= 0 || !Capture_Now()) return;
    Apply_Rewind_Limits();
    Ring.Push_Written([](Frame_Sink& sink) { return Emulation::Current().Write_Frame_State(sink); });
}

// Keeps the loop at this boundary while a hold asks for it, letting window events run and pacing
// the rewind; returns when the loop should go on (or stop, or start over).
bool Loop_Should_Leave_Hold()
{
    return Emu::Stop_Request != 0 || Emu::Start_Pending() || Emu::Rom_Loaded == 0;
}

void Rewind_Hold()
{
    Clock::time_point next = Clock::now();
    Emulation::Frame_State state;
    bool said = false;
    while (Rewind_Held && !Loop_Should_Leave_Hold()) {
        if (Ring.Step_Back(state.Bytes, state.Attachment)) {
            Emulation::Current().Restore_Frame_State(state);
        } else if (!said) {
            Status("No more frames to rewind");
            said = true;
        }
        const double factor = Fast_On ? (Fast_Factor > 0 ? Fast_Factor : 8.0) : 1.0;
        // 60 frames a second, 50 for a PAL or Dendy console.
        const double rate = std::round(Emulation::Current().Frame_Rate());
        next += std::chrono::nanoseconds(static_cast<int64_t>(1e9 / (rate * factor)));
        const Clock::time_point now = Clock::now();
        if (next < now - std::chrono::milliseconds(100)) next = now;
        Toolkit::Wait_Until(next);
    }
}

void Advance_Hold()
{
    Emu::Menu_Emu_Pause.Checked = True16;
    Show_Icon(Emu::imgpause);
    Advance_Held = true;
    struct Release {
        ~Release() { Advance_Held = false; }
    } release;
    while (Advance_Mode && !Advance_Step) {
        if (Emu::Start_Pending() || Emu::Rom_Loaded == 0) {
            Advance_Mode = false;
            break;
        }
        if (Emu::Stop_Request != 0) {
            Advance_Mode = false;
            // Pause pressed while held: the user sees a pause and means to go on. A load pauses
            // the loop itself (it clears Running first) and is let through.
            if (Emu::Running != 0) {
                Emu::Stop_Request = False16;
                Emu::Menu_Emu_Pause.Checked = False16;
                Show_Icon(Emu::imgplay);
            }
            return;
        }
        Toolkit::Wait_Until(Clock::now() + std::chrono::milliseconds(5));
    }
    Advance_Step = false;
    if (!Advance_Mode) {
        Emu::Menu_Emu_Pause.Checked = False16;
        Show_Icon(Emu::imgplay);
    }
}

void Movie_Boundary()
{
    if (Movie_Start_Pending) {
        Movie_Start_Pending = false;
        Movie_Frame = 0;
        if (Movie_State == Movie_Mode::Playing && !Movie_Data.Start_State.empty()) {
            std::string reason;
            if (!Saved_State::Apply(Movie_Data.Start_State, reason)) {
                Fail_Box("Cannot play the movie " + Movie_Path + ": " + reason + ".");
                Stop_Movie();
                return;
            }
            // The cheats it was recorded with (those of its state, unless the file was edited).
            Cheats::Put_In_Force(Movie_Data.Cheats, reason);
        }
        if (Movie_State == Movie_Mode::Recording) {
            Movie_Data.Start_State = Saved_State::Encode_Current();
            Movie_Data.Cheats = Cheats::In_Force();
            Emu::Joypad_Latch = NES_Hardware::Joypad_Buttons;
            Emu::Joypad_Latched = true;
        }
    } else {
        ++Movie_Frame;
    }
    if (Movie_State == Movie_Mode::Recording) {
        NES_Hardware::Joypad_Buttons = Emu::Joypad_Latch;
        Movie::Append_Frame(Movie_Data, NES_Hardware::Joypad_Buttons);
    } else if (Movie_State == Movie_Mode::Playing) {
        if (Movie_Frame >= Movie::Total_Frames(Movie_Data)) {
            Stop_Movie();
            Status("Movie finished");
            return;
        }
        NES_Hardware::Joypad_Buttons = Movie::Buttons_At(Movie_Data, Movie_Frame);
    }
}

bool Write_Movie(std::string& reason)
{
    const std::string text = Movie::Encode(Movie_Data);
    return Files::Write_Atomically(Movie_Path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                        reason);
}

}  // namespace

std::string States_Folder()
{
    if (!States_Folder_Override.empty()) return States_Folder_Override;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return std::string(data_home) + "/kestrano/states";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share/kestrano/states";
}

std::string Slot_Path(int slot)
{
    return States_Folder() + "/" + Saved_State::Cartridge_Sha256() + "-" + std::to_string(slot) + ".state";
}

void Select_Slot(int slot)
{
    if (slot < 0 || slot >= Slot_Count) return;
    Current_Slot = slot;
    std::time_t written = 0;
    const std::string name = "Slot " + std::to_string(slot);
    Status(Slot_Used(slot, &written) ? name : Slot_Unreadable(slot) ? name + " (cannot be read)" : name + " (empty)");
}

bool Slot_Used(int slot, std::time_t* written)
{
    if (Emu::Rom_Loaded == 0) return false;
    struct stat info {};
    if (stat(Slot_Path(slot).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (written) *written = info.st_mtime;
    return true;
}

bool Slot_Unreadable(int slot)
{
    if (Emu::Rom_Loaded == 0 || Slot_Used(slot)) return false;
    struct stat entry {};
    return lstat(Slot_Path(slot).c_str(), &entry) == 0;
}

void Save_State()
{
    if (Emu::Rom_Loaded == 0) return;
    if (Loop_Running())
        Save_Pending = true;
    else
        Do_Save();
}

void Load_State()
{
    if (Emu::Rom_Loaded == 0) return;
    if (Loop_Running()) {
        Load_Pending = true;
        return;
    }
    Do_Load();
}

void Undo_Load_State()
{
    if (Undo_State.empty() || Emu::Rom_Loaded == 0) return;
    std::vector<uint8_t> undo = std::move(Undo_State);
    Undo_State.clear();
    std::string reason;
    if (Saved_State::Apply(undo, reason))
        Status("Load undone");
    else
        Fail_Box("Cannot undo the load: " + reason + ".");
}

bool Can_Undo_Load() { return !Undo_State.empty(); }

void Set_Rewind_Seconds(int seconds)
{
    Rewind_Seconds_Setting = seconds < 0 ? 0 : seconds > 600 ? 600 : seconds;
    Rewind_Frames_Applied = ~size_t{0};
    Apply_Rewind_Limits();
}

void Set_Rewind_Megabytes(int megabytes)
{
    Rewind_Megabytes_Setting = megabytes < 1 ? 1 : megabytes > Max_Rewind_Megabytes ? Max_Rewind_Megabytes : megabytes;
    Set_Rewind_Seconds(Rewind_Seconds_Setting);
}

void Set_Capture_Rate(double frames_per_second)
{
    Capture_Rate = frames_per_second;
    Next_Capture = Clock::time_point();
}

int Rewind_Seconds() { return Rewind_Seconds_Setting; }
int Rewind_Megabytes() { return Rewind_Megabytes_Setting; }
void Set_Rewinding(bool held) { Rewind_Held = held && Rewind_Seconds_Setting > 0; }
bool Rewinding() { return Rewind_Held; }
size_t Rewind_Frames() { return Ring.Frames(); }
size_t Rewind_Bytes() { return Ring.Bytes(); }

void Set_Fast_Forward_Factor(double factor)
{
    Fast_Factor = factor < 0 ? 0 : factor;
    Apply_Speed();
}

double Fast_Forward_Factor() { return Fast_Factor; }

void Set_Fast_Forward(bool on)
{
    Fast_On = on;
    Apply_Speed();
}

bool Fast_Forwarding() { return Fast_On; }

void Frame_Advance()
{
    if (Emu::Rom_Loaded == 0) return;
    if (Advance_Mode && Emu::Loop_Active()) {
        Advance_Step = true;
        return;
    }
    // Only from a pause: the loop starts afresh and holds at its first whole frame.
    if (Emu::Running != 0 || Emu::Menu_Emu_Pause.Checked == 0) return;
    Advance_Mode = true;
    Advance_Step = false;
    Advance_Skip = 1;
    Emu::Menu_Emu_Pause_Click();
}

bool Advancing() { return Advance_Mode; }
bool Held_At_Frame() { return Advance_Held; }

bool Record_Movie(const std::string& path, std::string& reason)
{
    if (Emu::Rom_Loaded == 0) {
        reason = "no cartridge is loaded";
        return false;
    }
    // A movie holds joypad 1: a Zapper or four players would not play back.
    if (Full_Console::Active() && !Full_Console::Devices.Normalized().Plain()) {
        reason = "a movie holds joypad 1 only: choose the joypads and \"Two Joypads\" in \"Input Devices (Full Console)\" first";
        return false;
    }
    Stop_Movie();
    Movie_Data = {};
    Movie_Data.Cartridge = Declaraciones::Rom_File_Name;
    Movie_Data.Sha256 = Saved_State::Cartridge_Sha256();
    Movie_Data.Mode = Emulation::Current().Mode_Name();
    Movie_Data.Core = Emu::Cycles_Per_Line == 100 ? "orbel" : "tamsk";
    Movie_Data.Frame_Skip = Emu::Frame_Skip > 0 ? Emu::Frame_Skip : 0;
    if (const Console::Machine* console = Full_Console::Machine()) {
        const Console::Machine::State_Settings settings = console->Settings();
        Movie_Data.Region = Movie::Region_Names[static_cast<int>(settings.region)];
        Movie_Data.Warm_Up = settings.warm_up;
        Movie_Data.Old_Mmc3_Irq = settings.old_mmc3_irq;
    }
    Movie_Path = path;
    // The file is written now (empty of frames) so that an unwritable place shows at once.
    Movie_Data.Start_State = Saved_State::Encode_Current();
    if (!Write_Movie(reason)) return false;
    Movie_Data.Start_State.clear();
    // Recording (and playing) starts at the next frame boundary; from a pause, that is the first one
    // after the user goes on.
    Movie_State = Movie_Mode::Recording;
    Movie_Start_Pending = true;
    Status("Recording movie");
    return true;
}

namespace {
std::string Region_Shown(std::string_view region)
{
    return region == "pal" ? "PAL" : region == "dendy" ? "Dendy" : "NTSC";
}
}  // namespace

bool Play_Movie(const std::string& path, std::string& reason)
{
    if (Emu::Rom_Loaded == 0) {
        reason = "no cartridge is loaded";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!Files::Read_Whole(path, Max_Movie_File, bytes, reason)) return false;
    Movie::Movie_File movie;
    if (!Movie::Decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, movie, reason)) return false;
    if (movie.Sha256 != Saved_State::Cartridge_Sha256()) {
        reason = "it was recorded with another cartridge";
        if (!movie.Cartridge.empty()) reason += " (" + Printable(movie.Cartridge) + ")";
        return false;
    }
    if (movie.Mode != Emulation::Current().Mode_Name()) {
        reason = Emulation::Other_Mode_Reason(movie.Mode, "recorded");
        return false;
    }
    const std::string core = Emu::Cycles_Per_Line == 100 ? "orbel" : "tamsk";
    if (Emulation::Current().Uses_Cpu_Core() && movie.Core != core) {
        reason = "it was recorded with the " + std::string(movie.Core == "orbel" ? "Orbel" : "Tamsk") +
                 " core; choose that core first";
        return false;
    }
    if (const Console::Machine* console = movie.Region.empty() ? nullptr : Full_Console::Machine()) {
        // The window cannot change these under a running console; the user chooses and reloads.
        const Console::Machine::State_Settings settings = console->Settings();
        const std::string_view region = Movie::Region_Names[static_cast<int>(settings.region)];
        if (movie.Region != region) {
            reason = "it was recorded under " + Region_Shown(movie.Region) + " timing and the console runs " +
                     Region_Shown(region) + "; choose that region and load the cartridge again";
            return false;
        }
        if (movie.Warm_Up != settings.warm_up || movie.Old_Mmc3_Irq != settings.old_mmc3_irq) {
            reason = std::string("it was recorded with the console's warm-up ") + (movie.Warm_Up ? "on" : "off") +
                     " and the " + (movie.Old_Mmc3_Irq ? "older" : "newer") +
                     " MMC3 interrupt; choose those and load the cartridge again";
            return false;
        }
    }
    if (movie.Start_State.empty()) {
        reason = "it starts from a power-on, which the window cannot reproduce; play it with kestrano-run";
        return false;
    }
    Stop_Movie();
    Movie_Data = std::move(movie);
    Movie_Path = path;
    Movie_State = Movie_Mode::Playing;
    Emu::Joypad_Keys_Ignored = true;
    Movie_Start_Pending = true;
    Status(Movie_Data.Cheats.empty() ? "Playing movie" : "Playing movie with cheats: " + Movie_Data.Cheats);
    return true;
}

void Stop_Movie()
{
    if (Movie_State == Movie_Mode::Recording) {
        std::string reason;
        if (!Write_Movie(reason)) Fail_Box("Cannot write the movie " + Movie_Path + ": " + reason + ".");
        else Status("Movie saved");
    }
    Movie_State = Movie_Mode::Off;
    Movie_Start_Pending = false;
    Emu::Joypad_Keys_Ignored = false;
    if (Emu::Joypad_Latched) NES_Hardware::Joypad_Buttons = Emu::Joypad_Latch;
    Emu::Joypad_Latched = false;
}

bool Recording() { return Movie_State == Movie_Mode::Recording; }
bool Playing() { return Movie_State == Movie_Mode::Playing; }

void Install()
{
    Emu::Frame_Boundary_Hook = At_Boundary;
    Apply_Speed();
}

void Cartridge_Changed()
{
    Stop_Movie();
    Ring.Clear();
    Undo_State.clear();
    Save_Pending = Load_Pending = false;
    Advance_Mode = false;
    Rewind_Held = false;
}

void At_Boundary()
{
    if (Save_Pending) {
        Save_Pending = false;
        Do_Save();
    }
    if (Load_Pending) {
        Load_Pending = false;
        Do_Load();
    }
    if (Movie_State != Movie_Mode::Off) Movie_Boundary();
    if (Rewind_Held) {
        Rewind_Hold();
        return;
    }
    Push_Rewind();
    if (Advance_Mode) {
        if (Advance_Skip > 0) {
            --Advance_Skip;
            return;
        }
        Advance_Hold();
    }
}

}  // namespace Time_Controls
