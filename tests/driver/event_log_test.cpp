// The event log on a full console running a few bytes of code: each register access and interrupt
// lands on its scan line and dot with its value and instruction, frame by frame, and the log gives
// the console back to its plain processor when it stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/machine.h"
#include "driver/debugger.h"
#include "driver/event_log.h"
#include "support/viewer_programs.h"

namespace {

using Event_Log::Event;
using Event_Log::Kind;

using Test_Support::Nmi_Program;

struct Rig {
    Rig()
    {
        std::string message;
        machine = Console::Machine::Create(Nmi_Program(), message);
        EXPECT_TRUE(machine) << message;
        target = Debug::Console_Target([this] { return machine.get(); });
        recorder = std::make_unique<Event_Log::Recorder>(*target);
    }
    std::unique_ptr<Console::Machine> machine;
    std::unique_ptr<Debug::Target> target;
    std::unique_ptr<Event_Log::Recorder> recorder;
};

TEST(Event_Log, TheNmiHandlersAccessesLandOnTheirDotsAfterTheInterrupt)
{
    Rig rig;
    ASSERT_TRUE(rig.recorder->Start());
    // The first frame holds the reset's write of $2000.
    rig.machine->Run_Frame();
    const std::vector<Event> first = rig.recorder->Last_Frame();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].What, Kind::Ppu_Write);
    EXPECT_EQ(first[0].Address, 0x2000);
    EXPECT_EQ(first[0].Value, 0x80);
    EXPECT_EQ(first[0].PC, 0x8002);

    for (int frame = 0; frame < 3; ++frame) {
        rig.machine->Run_Frame();
        const std::vector<Event> events = rig.recorder->Last_Frame();
        EXPECT_EQ(rig.recorder->Last_Frame_Number(), rig.machine->Frames() - 1);
        ASSERT_EQ(events.size(), 4u) << "frame " << frame;
        const Event& nmi = events[0];
        EXPECT_EQ(nmi.What, Kind::Nmi);
        EXPECT_EQ(nmi.Address, 0x8100);
        // The flag rises at dot 1 of line 241; the NMI waits for the end of the loop's JMP (3
        // cycles at most) and takes 7 cycles, three dots each.
        EXPECT_EQ(nmi.Line, 241);
        EXPECT_GE(nmi.Dot, 1 + 7 * 3);
        EXPECT_LE(nmi.Dot, 1 + 7 * 3 + 3 * 3 + 2);
        // Each absolute access comes on its instruction's fourth cycle, 12 dots after the one before
        // (the first after the interrupt sequence's end).
        const struct {
            Kind what;
            uint16_t address, pc;
        } expected[] = {{Kind::Ppu_Write, 0x2005, 0x8100}, {Kind::Apu_Read, 0x4016, 0x8103}, {Kind::Board_Write, 0x8000, 0x8106}};
        for (size_t i = 0; i < 3; ++i) {
            const Event& e = events[i + 1];
            EXPECT_EQ(e.What, expected[i].what) << i;
            EXPECT_EQ(e.Address, expected[i].address) << i;
            EXPECT_EQ(e.PC, expected[i].pc) << i;
            EXPECT_EQ(e.Line, 241) << i;
            EXPECT_EQ(e.Dot, nmi.Dot + 12 * static_cast<int>(i + 1)) << i;
        }
        EXPECT_EQ(events[3].Value, events[2].Value) << "STA stores what LDA read";
    }
}

TEST(Event_Log, EveryWriteToTheCartridgeCountsAndItsReadsDoNot)
{
    // $8000: LDA #5 / STA $6000 / STA $5000 / LDA $6000 / LDA $9000 / JMP $800A.
    std::string message;
    auto machine = Console::Machine::Create(Test_Support::Ines_Image(1, 1)
                                                .Fill_Prg(0xEA)
                                                .Put(0x8000, {0xA9, 0x05, 0x8D, 0x00, 0x60, 0x8D, 0x00, 0x50, 0xAD,
                                                              0x00, 0x60, 0xAD, 0x00, 0x90, 0x4C, 0x08, 0x80})
                                                .Vectors(0x8000, 0x8000, 0x8000)
                                                .File(),
                                            message);
    ASSERT_TRUE(machine) << message;
    const auto target = Debug::Console_Target([&machine] { return machine.get(); });
    Event_Log::Recorder recorder(*target);
    ASSERT_TRUE(recorder.Start());
    machine->Run_Frame();
    const std::vector<Event> events = recorder.Last_Frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].What, Kind::Board_Write);
    EXPECT_EQ(events[0].Address, 0x6000);
    EXPECT_EQ(events[0].Value, 5);
    EXPECT_EQ(events[1].Address, 0x5000);
    EXPECT_EQ(events[1].Dot - events[0].Dot, 12);
}

TEST(Event_Log, RecordsOnlyWhileStartedAndWaitsForAnotherHook)
{
    Rig rig;
    rig.machine->Run_Frame();
    rig.machine->Run_Frame();
    EXPECT_TRUE(rig.recorder->Last_Frame().empty()) << "nothing before Start";

    {
        // A debugger holds the console: the log does not take it over.
        Debug::Debugger debugger(*rig.target);
        EXPECT_FALSE(rig.recorder->Start());
        EXPECT_EQ(rig.target->Attached(), &debugger);
    }
    ASSERT_TRUE(rig.recorder->Start());
    EXPECT_EQ(rig.target->Attached(), rig.recorder.get());
    rig.machine->Run_Frame();
    EXPECT_EQ(rig.recorder->Last_Frame().size(), 4u);

    {
        // A debugger opened while the log records takes the console; the log waits for it to go.
        Debug::Debugger debugger(*rig.target);
        EXPECT_FALSE(rig.recorder->Start());
        rig.recorder->Stop();
        EXPECT_EQ(rig.target->Attached(), &debugger) << "a stop leaves the debugger attached";
    }
    ASSERT_TRUE(rig.recorder->Start());
    rig.machine->Run_Frame();
    EXPECT_EQ(rig.recorder->Last_Frame().size(), 4u);

    rig.recorder->Stop();
    EXPECT_EQ(rig.target->Attached(), nullptr);
    EXPECT_FALSE(rig.recorder->Recording());
    const uint64_t shown = rig.recorder->Last_Frame_Number();
    rig.machine->Run_Frame();
    EXPECT_EQ(rig.recorder->Last_Frame_Number(), shown) << "a stopped log keeps its last frame";
}

TEST(Event_Log, ACaptureComesOnceAFrameAtTheStartOfItsScanLine)
{
    for (const int line : {0, 100, 239, 240, 241, 261}) {
        Rig rig;
        rig.machine->Run_Frame();  // from the end of a picture on, as the frame loop runs
        ASSERT_TRUE(rig.recorder->Start());
        std::vector<std::pair<int, int>> seen;
        std::vector<uint64_t> frames;
        rig.recorder->Capture_At(line, [&] {
            int l = 0, d = 0;
            rig.target->Beam(l, d);
            seen.push_back({l < 0 ? Event_Log::Lines - 1 : l, d});
            frames.push_back(rig.machine->Frames());
        });
        for (int frame = 0; frame < 4; ++frame) rig.machine->Run_Frame();
        ASSERT_EQ(seen.size(), 4u) << line;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, line) << i;
            // Before the first instruction that starts there: the one before (7 cycles at most) and
            // an interrupt sequence (7 cycles) may have run into the line.
            EXPECT_LE(seen[i].second, 2 * 7 * 3) << line;
            EXPECT_EQ(frames[i], i + 1) << line;
        }
        rig.recorder->Capture_At(line, {});
        EXPECT_FALSE(rig.recorder->Every_Instruction);
        rig.machine->Run_Frame();
        EXPECT_EQ(seen.size(), 4u);
    }
}

TEST(Event_Log, ARecordedRunEmulatesWhatAPlainOneDoes)
{
    Rig plain, recorded;
    ASSERT_TRUE(recorded.recorder->Start());
    recorded.recorder->Capture_At(120, [] {});
    for (int frame = 0; frame < 5; ++frame) {
        plain.machine->Run_Frame();
        recorded.machine->Run_Frame();
    }
    EXPECT_EQ(plain.machine->Save_State(), recorded.machine->Save_State());
}

}  // namespace
