// The debugger inside the frame loop (as the window uses it): a stop pauses the loop within its
// frame, with nothing of a frame's end done, and Pause goes on from there; the frames run-ahead
// runs ahead are none of the debugger's business.
#include "console/machine.h"
#include "driver/debugger.h"
#include "driver/emulation.h"
#include "driver/full_console.h"
#include "driver/run_ahead.h"
#include "driver_fixture.h"

namespace Driver_Test {
namespace {

// $C000 LDX #0 / $C002 INX / $C003 STX $0300 / $C006 JMP $C002.
const Bytes Count = {0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x03, 0x4C, 0x02, 0xC0};

class Debugger_Loop : public Driver_Fixture {
protected:
    void SetUp() override
    {
        Driver_Fixture::SetUp();
        Emulation::Select(Emulation::Full_Console());
        cartridge = Write_Image("count.nes", Ines_Image(Count));
        // Attached before the load: the load attaches it to the console it builds.
        debugger = std::make_unique<Debug::Debugger>(*Emulation::Full_Console().Debug_Target());
        Emu::Frame_Boundary_Hook = [this] {
            ++boundaries;
            if (boundaries >= frames_wanted) Emu::Stop_Request = True16;
        };
        Emulation::On_Debugger_Stop = [this] { ++stops; };
    }
    void TearDown() override
    {
        debugger.reset();
        Run_Ahead::Frames = 0;
        Full_Console::Unload();
        Emulation::Select(Emulation::Design());
        Driver_Fixture::TearDown();
    }
    void Add(unsigned kind, uint16_t address, long at_hit, bool stopping = true)
    {
        Debug::Breakpoint breakpoint;
        breakpoint.Kinds = kind;
        breakpoint.First = breakpoint.Last = address;
        breakpoint.Stop_At_Hit = at_hit;
        breakpoint.Stops = stopping;
        std::string error;
        ASSERT_NE(debugger->Add_Breakpoint(breakpoint, error), 0) << error;
    }

    std::string cartridge;
    std::unique_ptr<Debug::Debugger> debugger;
    int boundaries = 0;
    int frames_wanted = 3;
    int stops = 0;
};

TEST_F(Debugger_Loop, AStopPausesTheLoopWithinItsFrameAndPauseGoesOnFromThere)
{
    Add(Debug::Kind::Execute, 0xC003, 5);
    Emu::Load_File_And_Start(cartridge);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(boundaries, 0) << "no frame ended";
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_NE(Emu::Stop_Request, 0);
    EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, True16) << "the window's pause";
    const Console::Machine& machine = *Full_Console::Machine();
    EXPECT_EQ(machine.Frames(), 0u);
    EXPECT_EQ(machine.Registers().pc, 0xC003);
    EXPECT_EQ(machine.Registers().x, 5);

    // Pause goes on from the stop; the next hit (the sixth) stops it again at once.
    debugger->Resume();
    Emu::Menu_Emu_Pause_Click();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(Full_Console::Machine()->Registers().x, 6);
    EXPECT_EQ(boundaries, 0);

    // Without breakpoints the frames run to their ends.
    debugger->Remove_Breakpoint(debugger->Breakpoints()[0].Id);
    debugger->Resume();
    Emu::Menu_Emu_Pause_Click();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(boundaries, 3);
    EXPECT_EQ(Full_Console::Machine()->Frames(), 3u);
}

TEST_F(Debugger_Loop, BreakNowStopsTheRunningLoopBeforeItsNextInstruction)
{
    frames_wanted = 100;
    int passes = 0;
    Toolkit::Headless::On_DoEvents = [&] {
        if (Emu::Loop_Active() && ++passes == 2) debugger->Break_Now();
    };
    Emu::Load_File_And_Start(cartridge);
    Toolkit::Headless::On_DoEvents = nullptr;
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(debugger->Last_Stop().Reason, Debug::Stop_Reason::Step);
    EXPECT_LT(boundaries, 3);
    // Stopped right after a frame's end: at its first instruction, with the beam at the picture's end.
    EXPECT_EQ(Full_Console::Machine()->Frames(), static_cast<uint64_t>(boundaries));
}

TEST_F(Debugger_Loop, FramesRunAheadAreNotTheDebuggers)
{
    // A watch: every write of $0300 is told, three frames of them.
    long told[2] = {};
    for (int ahead : {0, 2}) {
        Run_Ahead::Frames = ahead;
        boundaries = 0;
        // The one attached goes first (its end detaches whatever is attached then).
        debugger.reset();
        debugger = std::make_unique<Debug::Debugger>(*Emulation::Full_Console().Debug_Target());
        Add(Debug::Kind::Write, 0x0300, 1, false);
        long& count = told[ahead / 2];
        debugger->On_Hit = [&count](const Debug::Breakpoint&, const Debug::Stop&) { ++count; };
        Emu::Load_File_And_Start(cartridge);
        EXPECT_EQ(boundaries, 3);
        EXPECT_EQ(stops, 0);
    }
    EXPECT_GT(told[0], 3 * 2000);
    EXPECT_EQ(told[1], told[0]);
}

}  // namespace
}  // namespace Driver_Test
