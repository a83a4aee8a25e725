#include "driver/frame_loop.h"

#include <chrono>

#include "core/basic.h"
#include "core/machine.h"
#include "driver/cheats.h"
#include "driver/commands.h"
#include "driver/emulation.h"
#include "driver/run_ahead.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/toolkit.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Emu {

namespace {

// Single activation: commands that start the loop while it is suspended in one
// of its DoEvents calls leave a request here instead of nesting another loop.
bool Loop_Exists = false;
bool Restart_Requested = false;

// The speed limit's schedule: frame boundaries since Schedule_Start, each due
// one sixtieth of a second after the previous one.
using Clock = std::chrono::steady_clock;
Clock::time_point Schedule_Start;
int64_t Scheduled_Frames = 0;
// The factor the current schedule was made for: a change of Speed_Factor starts a new schedule.
double Scheduled_Factor = 1.0;
constexpr auto Max_Lag = std::chrono::milliseconds(100);

void Enter_Loop()
{
    Menu_Emu_Start.Enabled = False16;
    Menu_Emu_Reset.Enabled = True16;
    Menu_Emu_Pause.Enabled = True16;
    Menu_Emu_Pause.Checked = False16;
    Stop_Request = False16;
    Running = True16;
    Line_Counter = 0;
    Frame_Counter = 0;
    Cycle_Carry = 0;
    Setup_Screens();
    if (Limit_Speed != 0) {
        Schedule_Start = Clock::now();
        Scheduled_Frames = 0;
        Scheduled_Factor = Speed_Factor;
    }
}

// After every call that lets window events run: a start asked for meanwhile
// begins the loop afresh, and the rest of the current pass is dropped.
bool Restarted()
{
    if (!Restart_Requested) return false;
    Restart_Requested = false;
    Enter_Loop();
    return true;
}

void Wait_For_Next_Frame()
{
    const Clock::time_point now = Clock::now();
    if (Speed_Factor != Scheduled_Factor) {
        Scheduled_Factor = Speed_Factor;
        Schedule_Start = now;
        Scheduled_Frames = 0;
    }
    if (Speed_Factor <= 0) {
        Toolkit::DoEvents();
        return;
    }
    if (Speed_Factor == 1.0 && Display_Wait_Hook && Display_Wait_Hook()) {
        // Should the clock pace again, its schedule starts from this refresh.
        Schedule_Start = Clock::now();
        Scheduled_Frames = 0;
        return;
    }
    ++Scheduled_Frames;
    // The emulation's own rate (the design's 60 frames a second in whole nanoseconds), times the
    // fast-forward factor.
    const double rate = Emulation::Current().Frame_Rate();
    Clock::time_point due =
        Speed_Factor == 1.0 && rate == 60.0
            ? Schedule_Start + std::chrono::nanoseconds(Scheduled_Frames * 1'000'000'000 / 60)
            : Schedule_Start + std::chrono::nanoseconds(static_cast<int64_t>(
                                   static_cast<double>(Scheduled_Frames) * 1e9 / (rate * Speed_Factor)));
    // A host that fell far behind starts a new schedule rather than racing to catch up.
    if (now - due > Max_Lag) {
        Schedule_Start = now;
        Scheduled_Frames = 0;
        due = now;
    }
    Toolkit::Wait_Until(due);
}

struct Activation {
    Activation() { Loop_Exists = true; }
    ~Activation()
    {
        Loop_Exists = false;
        Restart_Requested = false;
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
};

}  // namespace

void Run_Emulation()
{
    if (Loop_Exists) {
        Request_Start();
        return;
    }
    Activation activation;
    Enter_Loop();
    for (;;) {
        // Asked at every pass: a load during the events may have changed the emulation.
        Emulation::Engine& emulation = Emulation::Current();
        // With run-ahead the screen shows the frames ahead, never the real ones.
        emulation.Set_Drawing(Run_Ahead::Frames <= 0);
        emulation.Run_Pass();
        Toolkit::DoEvents();
        if (Restarted()) continue;

        const Emulation::Pass_End end = emulation.Finish_Pass();
        if (end == Emulation::Pass_End::Stopped) {
            // The debugger holds the machine within the frame: no boundary, and a pause right there.
            if (Emulation::On_Debugger_Stop) Emulation::On_Debugger_Stop();
            if (Stop_Request == 0) Menu_Emu_Pause_Click();
        } else if (end != Emulation::Pass_End::Within_Frame) {
            // The one end of a frame, whichever emulation ran it.
            Cheats::At_Frame_Boundary(emulation);
            if (Emulation::After_Frame) Emulation::After_Frame(emulation);
            if (end == Emulation::Pass_End::Frame_Drawn) {
                Toolkit::DoEvents();
                if (Restarted()) continue;
            }
            if (Frame_Boundary_Hook) {
                Frame_Boundary_Hook();
                if (Restarted()) continue;
            }
            if (Limit_Speed != 0) {
                Wait_For_Next_Frame();
                if (Restarted()) continue;
            }
            if (Input_Poll_Hook) Input_Poll_Hook();
            Run_Ahead::Show_Ahead(emulation);
            if (Picture_Shown_Hook) Picture_Shown_Hook();
        }

        if (Stop_Request != 0) {
            Running = False16;
            return;
        }
    }
}

void Setup_Screens()
{
    Pant[0].Visible = True16;
    Pant[1].Visible = False16;
    Pant[0].AutoRedraw = False16;
    Pant[1].AutoRedraw = False16;
    Cls(Pant[0]);
    Cls(Pant[1]);
    Presented_Unknown = true;
    Full_Redraw = True16;
}

bool Loop_Active() { return Loop_Exists; }

void Request_Start()
{
    if (Loop_Exists)
        Restart_Requested = true;
    else
        Run_Emulation();
}

void Cancel_Start() { Restart_Requested = false; }

bool Start_Pending() { return Loop_Exists && Restart_Requested; }

}  // namespace Emu
