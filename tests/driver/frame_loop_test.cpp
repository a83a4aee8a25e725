// The frame loop: entry, line events, frame skip, cycle budgets, stop requests,
// presentation and the speed limit, observed from its DoEvents calls.
#include <chrono>
#include <thread>

#include "driver_fixture.h"

namespace Driver_Test {
namespace {

using Frame_Loop = Driver_Fixture;

TEST_F(Frame_Loop, EntryStepsRunBeforeTheFirstPassAndLoopStateStartsAtZeroEveryTime)
{
    Place_Program(Spin);
    Emu::Menu_Emu_Start.Enabled = True16;
    Emu::Menu_Emu_Pause.Checked = True16;
    Emu::Stop_Request = True16;
    Emu::Pant[0].Visible = False16;
    Emu::Pant[1].Visible = True16;
    Emu::Pant[0].AutoRedraw = Emu::Pant[1].AutoRedraw = True16;
    Emu::PSet(Emu::Pant[1], 5, 5, 0xFFFFFF);

    for (int activation = 0; activation < 2; ++activation) {
        yields.clear();
        Run_Loop(40, [&](size_t i) {
            if (i != 0) return;
            EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, False16);
            EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, True16);
            EXPECT_EQ(Emu::Menu_Emu_Pause.Enabled, True16);
            EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, False16);
            EXPECT_EQ(Emu::Stop_Request, False16);
            EXPECT_EQ(Emu::Running, True16);
            EXPECT_TRUE(Emu::Loop_Active());
            EXPECT_EQ(Emu::Pant[0].Visible, True16);
            EXPECT_EQ(Emu::Pant[1].Visible, False16);
            EXPECT_EQ(Emu::Pant[0].AutoRedraw, False16);
            EXPECT_EQ(Emu::Pant[1].AutoRedraw, False16);
            EXPECT_EQ(Emu::Point(Emu::Pant[1], 5, 5), Emu::Black);
            EXPECT_EQ(Emu::Full_Redraw, True16);
        });
        ASSERT_GE(yields.size(), 2u);
        EXPECT_EQ(yields[0].Line, 0) << "activation " << activation;
        EXPECT_EQ(yields[0].Frames, 0);
        EXPECT_EQ(Emu::Running, False16);
        EXPECT_FALSE(Emu::Loop_Active());
    }
    // The machine state survives: the program goes on where it stopped.
    EXPECT_EQ(CPU6502::PC, 0xC000);
}

TEST_F(Frame_Loop, LineCounterRunsInStepsOfEightAndWraps)
{
    Place_Program(Spin);
    Emu::Frame_Skip = 5;  // keeps draw yields out of the sequence but for every fifth frame
    Run_Loop(3 * 32);
    std::vector<int16_t> lines;
    for (size_t i = 0; i < yields.size(); ++i)
        if (!Is_Draw_Yield(i)) lines.push_back(yields[i].Line);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], static_cast<int16_t>((8 * i) % 256)) << i;
}

// What a status byte set just before a pass becomes at its end.
struct Status_Case {
    int16_t Line_Before;
    uint8_t Status;
    int16_t Sprite_0_Y;
    uint8_t Expected;
};

class Status_Events : public Driver_Fixture, public ::testing::WithParamInterface<Status_Case> {};

TEST_P(Status_Events, StatusAfterThePass)
{
    const Status_Case c = GetParam();
    Place_Program(Spin);
    NES_Hardware::Sprite_Memory[0] = c.Sprite_0_Y;
    Emu::Frame_Skip = 100;  // no drawing between the two observed yields
    bool set = false;
    bool checked = false;
    Run_Loop(70, [&](size_t i) {
        if (set && !checked) {
            EXPECT_EQ(yields[i].Line, static_cast<int16_t>((c.Line_Before + 8) % 256));
            EXPECT_EQ(NES_Hardware::Ppu_Status, c.Expected);
            checked = true;
        }
        if (!set && i > 0 && yields[i].Line == c.Line_Before) {
            NES_Hardware::Ppu_Status = c.Status;
            set = true;
        }
    });
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Frame_Loop, Status_Events,
                         ::testing::Values(Status_Case{224, 0x7F, 0, 0xC0},   // vertical blank begins
                                           Status_Case{224, 0x00, 0, 0x80},
                                           Status_Case{224, 0x40, 0, 0xC0},
                                           Status_Case{0, 0xC0, 0, 0x40},     // frame boundary
                                           Status_Case{0, 0xBF, 0, 0x3F},
                                           Status_Case{240, 0x00, 1, 0x40},   // sprite 0 at 248
                                           Status_Case{240, 0x80, 240, 0xC0},
                                           Status_Case{240, 0x00, 0, 0x00},   // Y 0: never
                                           Status_Case{248, 0x00, 1, 0x00},   // only at 248
                                           Status_Case{16, 0x3F, 1, 0x3F}));  // other lines untouched

TEST_F(Frame_Loop, SpriteZeroBitIsSetAtLine248OfEveryFrameAndNeverCleared)
{
    Place_Program(Spin);
    NES_Hardware::Sprite_Memory[0] = 7;
    Run_Frames(3);
    int sets = 0;
    bool seen = false;
    for (size_t i = 0; i < yields.size(); ++i) {
        const bool bit = yields[i].Status & 0x40;
        if (bit && !seen) {
            EXPECT_EQ(yields[i].Line, 248);
            ++sets;
        }
        if (seen) {
            EXPECT_TRUE(bit) << "bit 6 cleared at yield " << i;
        }
        seen = bit;
    }
    EXPECT_EQ(sets, 1);
}

TEST_F(Frame_Loop, NmiIsEnteredAtLine232OnlyWhenControlBit7IsSet)
{
    // NMI: INC $0200 / RTI
    const Bytes nmi = {0xEE, 0x00, 0x02, 0x40};
    for (uint8_t control : {uint8_t{0x80}, uint8_t{0x7F}}) {
        SCOPED_TRACE(control);
        Test_Support::Reset_Machine_State();
        Place_Program(Spin, 0xC010, nmi);
        NES_Hardware::Ppu_Control = control;
        yields.clear();
        boundaries_started = 0;
        std::vector<int16_t> count_rises;
        int16_t last = 0;
        Run_Frames(4, [&](size_t i) {
            if (CPU6502::Cpu_Memory[0x200] != last) count_rises.push_back(yields[i].Line);
            last = CPU6502::Cpu_Memory[0x200];
        });
        if (control & 0x80) {
            // Entered at 232 of frames 1 to 3; the handler runs in the next pass.
            EXPECT_EQ(count_rises, (std::vector<int16_t>{232, 232, 232}));
        } else {
            EXPECT_TRUE(count_rises.empty());
            EXPECT_EQ(CPU6502::PC, 0xC000);
        }
    }
}

TEST_F(Frame_Loop, StopRequestLetsThePassFinishWithItsLineEvents)
{
    const Bytes nmi = {0xEE, 0x00, 0x02, 0x40};
    Place_Program(Spin, 0xC010, nmi);
    NES_Hardware::Ppu_Control = 0x80;
    Run_Loop(1000, [&](size_t i) {
        if (yields[i].Line == 224) Emu::Stop_Request = True16;
    });
    EXPECT_EQ(Emu::Line_Counter, 232);
    EXPECT_EQ(NES_Hardware::Ppu_Status & 0x80, 0x80);
    // The interrupt was entered but no instruction of it has run.
    EXPECT_EQ(CPU6502::PC, 0xC010);
    EXPECT_EQ(CPU6502::SP, 252);
    EXPECT_EQ(CPU6502::Cpu_Memory[0x200], 0);
    EXPECT_EQ(Emu::Running, False16);

    // A stop asked in the pass that crosses the frame boundary still draws that frame.
    yields.clear();
    Run_Loop(1);
    ASSERT_EQ(yields.size(), 2u);
    EXPECT_TRUE(Is_Draw_Yield(1));
    EXPECT_EQ(Emu::Line_Counter, 8);
}

class Frame_Skip_Rule : public Driver_Fixture, public ::testing::WithParamInterface<int16_t> {};

TEST_P(Frame_Skip_Rule, OneFrameInEveryMaxOneSkipIsDrawnStartingWithTheFirstPass)
{
    const int16_t skip = GetParam();
    Place_Program(Spin);
    Emu::Frame_Skip = skip;
    constexpr int frames = 50;
    Run_Frames(frames);
    std::vector<int> drawn;
    int boundary = 0;
    for (size_t i = 0; i < yields.size(); ++i) {
        if (i > 0 && yields[i - 1].Line == 0) ++boundary;
        if (Is_Draw_Yield(i)) drawn.push_back(boundary);
    }
    std::vector<int> expected;
    const int every = std::max<int>(1, skip);
    for (int b = 1; b <= frames; ++b)
        if (b % every == 0) expected.push_back(b);
    EXPECT_EQ(drawn, expected);
    // 32 passes a frame, each followed by DoEvents, and one more per drawn frame.
    EXPECT_EQ(yields.size(), 32u * (frames - 1) + 1 + expected.size());
}

INSTANTIATE_TEST_SUITE_P(Frame_Loop, Frame_Skip_Rule, ::testing::Values(0, 1, -3, 2, 3, 25));

TEST_F(Frame_Loop, ZeroCyclesPerLineRunsOneInstructionInTheFirstPassOnly)
{
    Place_Program(Bytes(64, 0xE8));  // INX ...
    Emu::Cycles_Per_Line = 0;
    Run_Frames(3);
    for (const Yield& y : yields) {
        EXPECT_EQ(y.X, 1);
        EXPECT_EQ(y.Carry, -2);
    }
    int drawn = 0;
    for (size_t i = 0; i < yields.size(); ++i) drawn += Is_Draw_Yield(i);
    EXPECT_EQ(drawn, 3);
}

TEST_F(Frame_Loop, DmaDeficitIsRepaidBeforeAnotherInstructionRuns)
{
    // LDA $00 (3) / STA $4014 (4 + 513) / INX ... : 520 cycles in the first pass.
    Bytes code = {0xA5, 0x00, 0x8D, 0x14, 0x40};
    code.insert(code.end(), 64, 0xE8);
    Place_Program(code);
    Emu::Cycles_Per_Line = 20;  // 160 a pass
    Run_Loop(5);
    ASSERT_EQ(yields.size(), 5u);  // four passes and the draw yield after the first
    // Budgets 160, -200, -40, 120: the second and third run nothing.
    EXPECT_EQ(yields[0].Carry, -360);
    EXPECT_EQ(yields[2].Carry, -200);
    EXPECT_EQ(yields[3].Carry, -40);
    EXPECT_EQ(yields[2].X, 0);
    EXPECT_EQ(yields[3].X, 0);
    EXPECT_EQ(yields[3].Pc, 0xC005);
    EXPECT_GT(yields[4].X, 0);
    EXPECT_LT(yields[4].Carry, 0);
}

TEST_F(Frame_Loop, CyclesRunAverageEightLinesAPass)
{
    // INC $10 / BNE +2 / INC $11 / JMP $C000: 11 cycles an iteration, 15 when $10 wraps.
    Place_Program({0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x4C, 0x00, 0xC0});
    Emu::Frame_Skip = 100;
    constexpr int passes = 64;
    Run_Loop(passes);
    ASSERT_EQ(yields.size(), static_cast<size_t>(passes));
    // Each overshoot is taken off the next budget, so after P passes exactly
    // P x 320 - (last carry) cycles have run: n iterations begun, the last one
    // perhaps not finished. Without the carry some 64 overshoots more would run.
    const long executed = passes * 320L - yields.back().Carry;
    const long n = CPU6502::Cpu_Memory[0x10] + 256L * CPU6502::Cpu_Memory[0x11];
    const long whole = 11 * n + 4 * (n / 256);
    EXPECT_GT(executed, whole - 15);
    EXPECT_LT(executed, whole + 5);
}

// Presentation: a picture with a different colour in every pixel, built by the
// background renderer from a painted tile sheet.
class Presentation : public Driver_Fixture {
protected:
    void SetUp() override
    {
        Driver_Fixture::SetUp();
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) Emu::PSet(Emu::Pat[0], x, y, 0x010000u * x + 0x000100u * y + 0x40);
        for (int k = 0; k < 960; ++k) NES_Hardware::Video_Memory[0x2000 + k] = static_cast<int16_t>(k % 251);
        NES_Hardware::Ppu_Mask = 0x08;  // background on, sprites off
        Place_Program(Spin);
    }

    bool Single_Copy() const
    {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 512; ++x) {
                const uint32_t want = (x < 256 && y < 240) ? Emu::Point(Emu::Pant[0], x, y) : Emu::Black;
                if (Emu::Point(Emu::Pant[1], x, y) != want) return false;
            }
        return true;
    }

    bool Double_Copy() const
    {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 512; ++x)
                if (Emu::Point(Emu::Pant[1], x, y) != Emu::Point(Emu::Pant[0], x / 2, y / 2)) return false;
        return true;
    }

    bool All_Cells_Dirty() const
    {
        for (int c = 0; c < 16; ++c)
            for (int r = 0; r < 15; ++r)
                if (Emu::Dirty_Tiles[c + 18 * r] == 0) return false;
        return true;
    }

    bool No_Cell_Dirty() const
    {
        for (int c = 0; c < 16; ++c)
            for (int r = 0; r < 15; ++r)
                if (Emu::Dirty_Tiles[c + 18 * r] != 0) return false;
        return true;
    }

    bool Pant_1_Black() const
    {
        return std::all_of(Emu::Pant[1].Pixels.begin(), Emu::Pant[1].Pixels.end(),
                           [](uint32_t p) { return p == Emu::Black; });
    }
};

TEST_F(Presentation, EachModeCopiesAsItShouldAndOnlyTheCellCopyClearsDirtyCells)
{
    struct Mode {
        int16_t Double_Buffer, Mode_2X, Dirty;
        const char* Expect;  // "none", "single", "double"
        bool Cells_Cleared;
    };
    const Mode modes[] = {
        {False16, True16, True16, "none", false},
        {True16, False16, True16, "single", false},
        {True16, True16, False16, "double", false},
        {True16, True16, True16, "double", true},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.Expect);
        std::fill(std::begin(Emu::Dirty_Tiles), std::end(Emu::Dirty_Tiles), int16_t{0});
        Emu::Double_Buffer = m.Double_Buffer;
        Emu::Mode_2X = m.Mode_2X;
        Emu::Dirty_Rectangles = m.Dirty;
        yields.clear();
        Run_Loop(1);  // one pass: the first frame is drawn and presented
        ASSERT_NE(Emu::Point(Emu::Pant[0], 17, 3), Emu::Black) << "the background was not drawn";
        const std::string expect = m.Expect;
        const bool copied_right = expect == "none"     ? Pant_1_Black()
                                  : expect == "single" ? Single_Copy()
                                                       : Double_Copy();
        EXPECT_TRUE(copied_right);
        EXPECT_TRUE(m.Cells_Cleared ? No_Cell_Dirty() : All_Cells_Dirty());
    }
}

TEST_F(Presentation, CellCopyTakesOnlyDirtyCellsAndCatchesUpOnCellsLeftDirty)
{
    Emu::Mode_2X = False16;
    // Frame 1 at single size leaves every cell dirty; frame 2 then copies them all
    // at double size; in frame 3 a pixel changed without a mark is not copied,
    // in frame 4 it is, once its cell is marked.
    Run_Frames(4, [&](size_t i) {
        if (!Is_Draw_Yield(i)) return;
        switch (boundaries_started) {
        case 1:
            EXPECT_TRUE(All_Cells_Dirty());
            Emu::Mode_2X = True16;
            break;
        case 2:
            EXPECT_TRUE(Double_Copy());
            EXPECT_TRUE(No_Cell_Dirty());
            Emu::PSet(Emu::Pant[0], 3 * 16 + 5, 2 * 16 + 7, 0xFFFFFF);
            break;
        case 3:
            EXPECT_NE(Emu::Point(Emu::Pant[1], 2 * (3 * 16 + 5), 2 * (2 * 16 + 7)), 0xFFFFFFu);
            Emu::Dirty_Tiles[3 + 18 * 2] = True16;
            break;
        case 4:
            EXPECT_EQ(Emu::Point(Emu::Pant[1], 2 * (3 * 16 + 5) + 1, 2 * (2 * 16 + 7) + 1), 0xFFFFFFu);
            EXPECT_TRUE(Double_Copy());
            EXPECT_EQ(Emu::Dirty_Tiles[3 + 18 * 2], 0);
            break;
        }
    });
    EXPECT_EQ(boundaries_started, 4);
}

// A backend that records the speed limit's waits.
class Recording_Backend final : public Toolkit::Backend {
public:
    void Do_Events() override
    {
        if (Toolkit::Headless::On_DoEvents) Toolkit::Headless::On_DoEvents();
    }
    void Msg_Box(const std::string&, int, const std::string&) override {}
    [[noreturn]] void End() override { std::_Exit(3); }
    std::string App_Path() override { return "."; }
    std::string Show_OpenROM() override { return "NO"; }
    void Wait_Until(std::chrono::steady_clock::time_point deadline) override
    {
        Waits.push_back({std::chrono::steady_clock::now(), deadline, Emu::Line_Counter});
        if (On_Wait) On_Wait();
    }

    struct Wait {
        std::chrono::steady_clock::time_point Called, Deadline;
        int16_t Line;
    };
    std::vector<Wait> Waits;
    std::function<void()> On_Wait;
};

TEST_F(Frame_Loop, SpeedLimitWaitsForEachSixtiethAtTheFrameBoundaryOnly)
{
    Place_Program(Spin);
    Recording_Backend backend;
    Toolkit::Install(&backend);

    Run_Frames(3);
    EXPECT_TRUE(backend.Waits.empty()) << "no waiting without the speed limit";

    Emu::Limit_Speed = True16;
    Emu::Frame_Skip = 2;  // waits at drawn and undrawn boundaries alike
    boundaries_started = 0;
    Run_Frames(6);
    ASSERT_EQ(backend.Waits.size(), 6u);
    for (size_t i = 0; i < backend.Waits.size(); ++i) {
        EXPECT_EQ(backend.Waits[i].Line, 8);
        if (i == 0) continue;
        const auto step = backend.Waits[i].Deadline - backend.Waits[i - 1].Deadline;
        EXPECT_NEAR(std::chrono::duration<double>(step).count(), 1.0 / 60, 1e-6);
    }
}

TEST_F(Frame_Loop, SpeedLimitStartsANewScheduleWhenFarBehind)
{
    Place_Program(Spin);
    Recording_Backend backend;
    Toolkit::Install(&backend);
    Emu::Limit_Speed = True16;
    backend.On_Wait = [&] {
        if (backend.Waits.size() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    Run_Frames(4);
    ASSERT_EQ(backend.Waits.size(), 4u);
    // After the stall the next deadline is not in the past by more than a frame.
    EXPECT_GE(backend.Waits[2].Deadline, backend.Waits[2].Called - std::chrono::milliseconds(1));
    const auto step = backend.Waits[3].Deadline - backend.Waits[2].Deadline;
    EXPECT_NEAR(std::chrono::duration<double>(step).count(), 1.0 / 60, 1e-6);
}

TEST_F(Frame_Loop, StartDuringTheSpeedLimitWaitRestartsTheLoop)
{
    Place_Program(Spin);
    Recording_Backend backend;
    Toolkit::Install(&backend);
    Emu::Limit_Speed = True16;
    Emu::Rom_Loaded = True16;
    backend.On_Wait = [&] {
        if (backend.Waits.size() == 1) Emu::Menu_Emu_Reset_Click();
    };
    Run_Frames(2);
    // The first wait comes after the pass that ended at 8; the restart makes the
    // next pass begin at line 0 again.
    ASSERT_GE(yields.size(), 3u);
    EXPECT_EQ(yields[1].Line, 8);  // the draw yield of frame 1
    EXPECT_EQ(yields[2].Line, 0);
    EXPECT_EQ(backend.Waits.size(), 2u);
}

}  // namespace
}  // namespace Driver_Test
