// The debugging core on a full console built from a few bytes of code: breakpoints of each kind with
// conditions and hit counts, stepping, the disassembly across banks, the three label formats, and a
// debugged run that emulates exactly what a plain one does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "console/machine.h"
#include "driver/debugger.h"
#include "support/scratch_folder.h"

namespace {

using Console_Test::Nrom;

struct Rig {
    explicit Rig(const std::vector<uint8_t>& file)
    {
        std::string message;
        machine = Console::Machine::Create(file, message);
        EXPECT_TRUE(machine) << message;
        target = Debug::Console_Target([this] { return machine.get(); });
        debugger = std::make_unique<Debug::Debugger>(*target);
    }
    int Add(unsigned kinds, uint16_t first, uint16_t last, const std::string& condition = "", long at_hit = 1)
    {
        Debug::Breakpoint breakpoint;
        breakpoint.Kinds = kinds;
        breakpoint.First = first;
        breakpoint.Last = last;
        breakpoint.Condition = condition;
        breakpoint.Stop_At_Hit = at_hit;
        std::string error;
        const int id = debugger->Add_Breakpoint(breakpoint, error);
        EXPECT_NE(id, 0) << error;
        return id;
    }
    Debug::Registers Registers() const { return target->Get_Registers(); }

    std::unique_ptr<Console::Machine> machine;
    std::unique_ptr<Debug::Target> target;
    std::unique_ptr<Debug::Debugger> debugger;
};

// $8000: INX / STX $0300 / LDA $0300 / JMP $8000.
const std::initializer_list<int> Count_Up = {0xE8, 0x8E, 0x00, 0x03, 0xAD, 0x00, 0x03, 0x4C, 0x00, 0x80};

TEST(Debugger, ExecutionBreakpointsStopBeforeTheInstructionWhenTheConditionHoldsOnTheirHit)
{
    struct Case {
        const char* condition;
        long at_hit;
        uint8_t x;     // X when it stops at the STX
        uint8_t next;  // X at the next stop (a condition true once a round comes back as X wraps)
    };
    // A comparison binds looser than & here: "x & 1 == 0" is "(x & 1) == 0".
    for (const Case c : {Case{"", 1, 1, 2}, Case{"X == 5", 1, 5, 5}, Case{"X > 2", 3, 5, 6}, Case{"", 4, 4, 5},
                         Case{"[$0300] == 6 && A == 6", 1, 7, 7}, Case{"x & 1 == 0 || X == 3", 2, 3, 4}}) {
        Rig rig(Nrom(Count_Up));
        const int id = rig.Add(Debug::Kind::Execute, 0x8001, 0x8001, c.condition, c.at_hit);
        const Debug::Stop stop = rig.debugger->Continue(1);
        EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Breakpoint) << c.condition;
        EXPECT_EQ(stop.Breakpoint_Id, id);
        EXPECT_EQ(stop.PC, 0x8001);
        EXPECT_EQ(rig.Registers().X, c.x) << c.condition << " hit " << c.at_hit;
        EXPECT_EQ(rig.debugger->Breakpoints()[0].Hits, c.at_hit);
        // Going on stops at the next hit, not again at the same instruction.
        rig.debugger->Continue(1);
        EXPECT_EQ(rig.Registers().X, c.next) << c.condition;
    }
}

TEST(Debugger, MemoryBreakpointsStopAfterTheAccessWithItsAddressAndValue)
{
    struct Case {
        unsigned kind;
        uint16_t first, last;
        const char* condition;
        uint16_t pc;  // where it stands after the accessing instruction
        uint8_t value;
    };
    for (const Case c : {Case{Debug::Kind::Write, 0x0300, 0x0300, "X == 3", 0x8004, 3},
                         Case{Debug::Kind::Read, 0x02FF, 0x0301, "", 0x8007, 1},
                         Case{Debug::Kind::Read | Debug::Kind::Write, 0x0300, 0x0300, "", 0x8004, 1},
                         // A mirror of the RAM is another address of the processor's bus.
                         Case{Debug::Kind::Write, 0x0B00, 0x0B00, "", 0, 0}}) {
        Rig rig(Nrom(Count_Up));
        rig.Add(c.kind, c.first, c.last, c.condition);
        const Debug::Stop stop = rig.debugger->Continue(1);
        if (c.pc == 0) {
            EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Limit);
            continue;
        }
        EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Breakpoint);
        EXPECT_EQ(stop.PC, c.pc);
        EXPECT_EQ(stop.Value, c.value);
        EXPECT_EQ(stop.Kind & c.kind, stop.Kind);
        EXPECT_TRUE(stop.Address >= c.first && stop.Address <= c.last);
    }
}

TEST(Debugger, PictureUnitBreakpointsSeeTheAddressThat2007Reaches)
{
    // Two vertical blanks (the picture unit takes no address before), then $2006 = $21, $00;
    // LDA #$AB / STA $2007 / LDA #$CD / STA $2007 / spin.
    Rig rig(Nrom({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x21, 0x8D, 0x06, 0x20, 0xA9,
                  0x00, 0x8D, 0x06, 0x20, 0xA9, 0xAB, 0x8D, 0x07, 0x20, 0xA9, 0xCD, 0x8D, 0x07, 0x20, 0x4C, 0x1E,
                  0x80}));
    rig.Add(Debug::Kind::Ppu_Write, 0x2101, 0x2101);
    const Debug::Stop stop = rig.debugger->Continue(4);
    EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Breakpoint);
    EXPECT_EQ(stop.Kind, Debug::Kind::Ppu_Write);
    EXPECT_EQ(stop.Address, 0x2101);
    EXPECT_EQ(stop.Value, 0xCD);
    EXPECT_EQ(stop.PC, 0x801E);
}

TEST(Debugger, InterruptBreakpointsStopAtTheHandlersFirstInstruction)
{
    // After two vertical blanks NMI on ($2000 = $80), then a loop; the NMI handler at $BFF0 is an
    // RTI. The IRQ breakpoint waits for an IRQ that never comes.
    const auto file = Nrom({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x80, 0x8D, 0x00, 0x20,
                            0x4C, 0x0F, 0x80});
    uint64_t frames[2] = {};
    for (long hit : {1, 2}) {
        Rig rig(file);
        rig.Add(Debug::Kind::Irq, 0, 0);
        const int nmi = rig.Add(Debug::Kind::Nmi, 0, 0, "", hit);
        const Debug::Stop stop = rig.debugger->Continue(6);
        EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Breakpoint);
        EXPECT_EQ(stop.Breakpoint_Id, nmi);
        EXPECT_EQ(stop.Kind, Debug::Kind::Nmi);
        EXPECT_EQ(stop.PC, 0xBFF0);
        EXPECT_EQ(rig.debugger->Breakpoints()[0].Hits, 0);
        EXPECT_EQ(rig.debugger->Breakpoints()[1].Hits, hit);
        frames[hit - 1] = rig.machine->Frames();
    }
    // The second NMI a frame after the first.
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST(Debugger, StepsIntoOverAndOutOfSubroutines)
{
    // $8000 JSR $8010 / $8003 INX / $8004 JMP $8003; $8010 LDA #1 / $8012 JSR $8020 / $8015 RTS;
    // $8020 LDY #2 / $8022 RTS.
    std::vector<int> code(0x23, 0xEA);
    const std::vector<std::pair<int, std::vector<int>>> pieces = {{0x00, {0x20, 0x10, 0x80, 0xE8, 0x4C, 0x03, 0x80}},
                                                                  {0x10, {0xA9, 0x01, 0x20, 0x20, 0x80, 0x60}},
                                                                  {0x20, {0xA0, 0x02, 0x60}}};
    for (const auto& [at, bytes] : pieces) std::copy(bytes.begin(), bytes.end(), code.begin() + at);
    auto file = Nrom({});
    std::copy(code.begin(), code.end(), file.begin() + 16);
    Rig rig(file);
    Debug::Debugger& d = *rig.debugger;
    struct Step {
        const char* what;
        Debug::Stop (*run)(Debug::Debugger&);
        uint16_t pc;
    };
    const Step steps[] = {
        {"into JSR", [](Debug::Debugger& g) { return g.Step_Into(); }, 0x8010},
        {"over LDA", [](Debug::Debugger& g) { return g.Step_Over(); }, 0x8012},
        {"over JSR", [](Debug::Debugger& g) { return g.Step_Over(); }, 0x8015},
        {"into RTS", [](Debug::Debugger& g) { return g.Step_Into(); }, 0x8003},
        {"run to", [](Debug::Debugger& g) { return g.Run_To(0x8004); }, 0x8004},
    };
    for (const Step& step : steps) {
        const Debug::Stop stop = step.run(d);
        EXPECT_EQ(stop.Reason, Debug::Stop_Reason::Step) << step.what;
        EXPECT_EQ(stop.PC, step.pc) << step.what;
    }
    EXPECT_EQ(rig.Registers().A, 1);
    EXPECT_EQ(rig.Registers().Y, 2);

    // Out of the inner routine, then out of the outer one.
    Rig again(file);
    EXPECT_EQ(again.debugger->Run_To(0x8020).PC, 0x8020);
    EXPECT_EQ(again.debugger->Step_Out().PC, 0x8015);
    EXPECT_EQ(again.debugger->Step_Out().PC, 0x8003);
    // A breakpoint inside a routine stepped over stops there.
    Rig inside(file);
    inside.Add(Debug::Kind::Execute, 0x8020, 0x8020);
    EXPECT_EQ(inside.debugger->Step_Over().Reason, Debug::Stop_Reason::Breakpoint);
    EXPECT_EQ(inside.Registers().PC, 0x8020);
}

TEST(Debugger, RunsOneScanLineAndOneFrame)
{
    Rig rig(Nrom(Count_Up));
    int line = 0, dot = 0;
    rig.debugger->Run_To(0x8004);
    rig.target->Beam(line, dot);
    const int start = line;
    EXPECT_EQ(rig.debugger->Run_Scan_Line().Reason, Debug::Stop_Reason::Step);
    rig.target->Beam(line, dot);
    EXPECT_EQ(line, start + 1);
    EXPECT_LT(dot, 12);  // within an instruction's dots of the line's start
    const uint64_t frames = rig.target->Frame();
    EXPECT_EQ(rig.debugger->Run_One_Frame().Reason, Debug::Stop_Reason::Frame);
    EXPECT_EQ(rig.target->Frame(), frames + 1);
}

TEST(Debugger, ADebuggedRunEmulatesWhatAPlainRunDoes)
{
    // The NMI routine counts frames and the main loop copies; watched pages, a breakpoint that never
    // stops and stops at others must change nothing of the emulation.
    auto file = Nrom({0xA9, 0x80, 0x8D, 0x00, 0x20, 0xAD, 0x10, 0x00, 0x8D, 0x00, 0x03, 0x4C, 0x05, 0x80}, 0xB000);
    const std::vector<int> nmi = {0xE6, 0x10, 0xAD, 0x02, 0x20, 0x40};
    std::copy(nmi.begin(), nmi.end(), file.begin() + 16 + 0x3000);
    Rig plain(file);
    plain.debugger.reset();
    for (int i = 0; i < 10; ++i) plain.machine->Run_Frame();

    Rig debugged(file);
    debugged.Add(Debug::Kind::Read | Debug::Kind::Write, 0x0000, 0x07FF, "A == 999");
    debugged.Add(Debug::Kind::Execute, 0xB000, 0xB000, "", 3);
    // Each run goes to the end of the frame or to a stop, from which the next one goes on.
    int stops = 0;
    while (debugged.machine->Frames() < 10)
        if (debugged.debugger->Run_One_Frame().Reason == Debug::Stop_Reason::Breakpoint) ++stops;
    EXPECT_GE(stops, 5);
    EXPECT_EQ(debugged.machine->Save_State(), plain.machine->Save_State());
}

TEST(Debugger, RefusesBadBreakpoints)
{
    Rig rig(Nrom(Count_Up));
    std::string error;
    Debug::Breakpoint bad;
    bad.Condition = "A ==";
    EXPECT_EQ(rig.debugger->Add_Breakpoint(bad, error), 0);
    EXPECT_FALSE(error.empty());
    bad.Condition = "";
    bad.First = 0x8001;
    bad.Last = 0x8000;
    EXPECT_EQ(rig.debugger->Add_Breakpoint(bad, error), 0);
    bad.Last = 0x8001;
    bad.Kinds = 0;
    EXPECT_EQ(rig.debugger->Add_Breakpoint(bad, error), 0);
    EXPECT_TRUE(rig.debugger->Breakpoints().empty());
}

TEST(Debugger_Expression, EvaluatesAndRefuses)
{
    const Debug::Registers r{0x8123, 0x20, 0x05, 0xFF, 0x81, 0xFD};
    const auto peek = [](uint16_t at) { return static_cast<uint8_t>(at == 0x0300 ? 7 : at & 0xFF); };
    struct Case {
        const char* text;
        long value;
    };
    for (const Case c : {Case{"A == $20 && [$0300] > 4", 1}, Case{"A == $20 && [$0300] > 7", 0}, Case{"X + Y", 0x104},
                         Case{"{$1234}", 0x3534}, Case{"PC", 0x8123}, Case{"SP == 253", 1}, Case{"C && N && !Z", 1},
                         Case{"%1010 | 0x05", 15}, Case{"-1 + 2 * 3", 5}, Case{"(1 + 2) * 3", 9},
                         Case{"[X + $02FB] != 7", 0}, Case{"A & $F0 ^ $30", 0x10}, Case{"~0 & $FF", 255},
                         Case{"y >= $ff || 0", 1}, Case{"P <= $80", 0}, Case{"[counter] == 7", 1}, Case{"counter", 0x300}}) {
        std::string error;
        const auto expression = Debug::Expression::Parse(c.text, error, [](std::string_view name) -> std::optional<long> {
            if (name == "counter") return 0x0300;
            return std::nullopt;
        });
        ASSERT_TRUE(expression) << c.text << ": " << error;
        EXPECT_EQ(expression->Evaluate(r, peek), c.value) << c.text;
    }
    for (const char* bad : {"", "A ==", "(A", "[1", "Q == 1", "$", "1 2", "A === 1", "$123456789"}) {
        std::string error;
        EXPECT_FALSE(Debug::Expression::Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// UxROM (mapper 2) with four 16 KiB banks: bank n starts with LDA #n / STA $400n / JMP $C000. The
// last bank, fixed at $C000, selects bank 1 on its first pass and bank 2 on its second (writing to ROM
// bytes that hold the value, so that a bus conflict changes nothing) and jumps to $8000:
// $C000 LDY $10 / LDA $FF00,Y / STA $FF00,Y / INC $10 / JMP $8000; $FF00: 1, 2.
std::vector<uint8_t> Uxrom()
{
    std::vector<uint8_t> file = {'N', 'E', 'S', 0x1A, 4, 1, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> prg(4 * 0x4000, 0xEA);
    for (int bank = 0; bank < 4; ++bank) {
        const std::vector<uint8_t> code = {0xA9, static_cast<uint8_t>(bank), 0x8D, static_cast<uint8_t>(bank), 0x40,
                                           0x4C, 0x00, 0xC0};
        std::copy(code.begin(), code.end(), prg.begin() + bank * 0x4000);
    }
    const size_t fixed = 3 * 0x4000;
    const std::vector<uint8_t> reset = {0xA4, 0x10, 0xB9, 0x00, 0xFF, 0x99, 0x00, 0xFF, 0xE6, 0x10, 0x4C, 0x00, 0x80};
    std::copy(reset.begin(), reset.end(), prg.begin() + fixed);
    prg[fixed + 0x3F00] = 1;
    prg[fixed + 0x3F01] = 2;
    prg[fixed + 0x3FFC] = 0x00;
    prg[fixed + 0x3FFD] = 0xC0;
    file.insert(file.end(), prg.begin(), prg.end());
    file.resize(file.size() + 0x2000, 0);
    return file;
}

TEST(Debugger, DisassemblesTheBankMappedNow)
{
    Rig rig(Uxrom());
    Debug::Debugger& d = *rig.debugger;
    d.Run_To(0x8000);
    std::vector<Debug::Line> lines = d.Disassemble(0x8000, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, "LDA #$01");
    EXPECT_EQ(lines[1].Text, "STA $4001");
    EXPECT_EQ(lines[2].Text, "JMP $C000");
    EXPECT_EQ(lines[1].Address, 0x8002);
    EXPECT_EQ(lines[0].Prg_Offset, 0x4000);
    EXPECT_EQ(lines[2].Length, 3);
    EXPECT_EQ(d.Disassemble(0xC002, 1)[0].Text, "LDA $FF00,Y");
    EXPECT_EQ(d.Disassemble(0xC002, 1)[0].Prg_Offset, 0xC002);
    EXPECT_EQ(d.Disassemble(0x0000, 1)[0].Prg_Offset, -1);

    // The second pass maps bank 2: the same addresses show its code.
    d.Run_To(0x8000);
    lines = d.Disassemble(0x8000, 2);
    EXPECT_EQ(lines[0].Text, "LDA #$02");
    EXPECT_EQ(lines[1].Text, "STA $4002");
    EXPECT_EQ(lines[0].Prg_Offset, 0x8000);

    // Around the PC: the instructions that lead to it, it, and those after.
    d.Run_To(0x8005);
    const std::vector<Debug::Line> around = d.Around(0x8005, 2, 1);
    ASSERT_EQ(around.size(), 4u);
    EXPECT_EQ(around[0].Address, 0x8000);
    EXPECT_EQ(around[1].Address, 0x8002);
    EXPECT_EQ(around[2].Address, 0x8005);
    EXPECT_EQ(around[3].Address, 0x8008);
}

class Debugger_Labels : public ::testing::Test {
protected:
    void SetUp() override { folder = Test_Support::Make_Scratch_Folder("kestrano-labels") + "/"; }
    void TearDown() override { Test_Support::Remove_Scratch_Folder(folder); }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder + name) << text;
        return folder + name;
    }
    std::string folder;
};

TEST_F(Debugger_Labels, ReadsTheThreeFormatsAndNamesTheBankMappedNow)
{
    Rig rig(Uxrom());
    Debug::Debugger& d = *rig.debugger;
    Debug::Labels& names = d.Names();
    std::string error;
    ASSERT_TRUE(names.Load(Write("game.nes.ram.nl", "$0300#counter#the count\n$0010/2#pointer#\n"), error)) << error;
    ASSERT_TRUE(names.Load(Write("game.nes.1.nl", "$8000#bank_one#\n$8002#\n"), error)) << error;
    ASSERT_TRUE(names.Load(Write("game.mlb", "P:8000:bank_two:comment\nR:0400-0401:table\nW:0000:save\n"
                                             "NesPrgRom:C000:reset\nX:0000:other memory\n"),
                           error))
        << error;
    // ld65's debug file (the shape ld65 2.18 writes): the CODE segment sits at file offset
    // 16 + $C000 (the fixed bank), the BSS in RAM; a macro's line (its type) is left out.
    ASSERT_TRUE(names.Load(Write("game.dbg",
                                 "version\tmajor=2,minor=0\n"
                                 "file\tid=0,name=\"src/main.s\",size=100,mtime=0x5F000000,mod=0\n"
                                 "seg\tid=0,name=\"CODE\",start=0x00C000,size=0x0010,addrsize=absolute,type=ro,"
                                 "oname=\"game.nes\",ooffs=49168\n"
                                 "seg\tid=1,name=\"BSS\",start=0x000500,size=0x0010,addrsize=absolute,type=rw\n"
                                 "span\tid=0,seg=0,start=2,size=3\n"
                                 "line\tid=0,file=0,line=12,span=0\n"
                                 "line\tid=1,file=0,line=40,type=1,span=0\n"
                                 "sym\tid=0,name=\"select\",addrsize=absolute,scope=0,def=1,val=0xC002,seg=0,type=lab\n"
                                 "sym\tid=1,name=\"lives\",addrsize=absolute,size=2,scope=0,def=2,val=0x500,seg=1,type=lab\n"
                                 "sym\tid=2,name=\"LIMIT\",addrsize=zeropage,scope=0,def=3,val=0x5,type=equ\n"),
                           error))
        << error;

    d.Run_To(0x8000);  // bank 1 at $8000
    EXPECT_EQ(names.Name(0x0300, rig.target.get()), "counter");
    EXPECT_EQ(names.Name(0x0011, rig.target.get()), "pointer+1");
    EXPECT_EQ(names.Name(0x0401, rig.target.get()), "table+1");
    EXPECT_EQ(names.Name(0x6000, rig.target.get()), "save");
    EXPECT_EQ(names.Name(0x8000, rig.target.get()), "bank_one");
    EXPECT_EQ(names.Name(0xC000, rig.target.get()), "reset");  // offset $C000: the fixed bank
    EXPECT_EQ(names.Name(0xC002, rig.target.get()), "select");
    EXPECT_EQ(names.Name(0x0500, rig.target.get()), "lives");
    EXPECT_EQ(names.Name(0x0501, rig.target.get()), "lives+1");
    EXPECT_EQ(names.Name(0x0502, rig.target.get()), "");
    EXPECT_EQ(names.Name(0x0005, rig.target.get()), "");
    EXPECT_EQ(names.Source(0xC002, rig.target.get()), "main.s:12");
    EXPECT_EQ(names.Address_Of("bank_one", rig.target.get()), 0x8000);
    EXPECT_EQ(names.Address_Of("bank_two", rig.target.get()), std::nullopt);  // not mapped now
    EXPECT_EQ(names.Address_Of("select", rig.target.get()), 0xC002);
    // The disassembly and the conditions use them.
    EXPECT_EQ(d.Disassemble(0xC002, 1)[0].Text, "LDA $FF00,Y");
    EXPECT_EQ(d.Disassemble(0xC002, 1)[0].Label, "select");
    EXPECT_EQ(d.Disassemble(0x8000, 1)[0].Label, "bank_one");
    Debug::Breakpoint breakpoint;
    breakpoint.First = breakpoint.Last = 0xC000;
    breakpoint.Condition = "PC == select - 2";
    EXPECT_NE(d.Add_Breakpoint(breakpoint, error), 0) << error;

    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"bad.nl", "8000#no dollar#\n"}, {"bad.mlb", "P:zz:name\n"}, {"bad.dbg", "seg id=0\n"}, {"bad.txt", "x"}}) {
        EXPECT_FALSE(names.Load(Write(name, text), error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    EXPECT_FALSE(names.Load(folder + "missing.nl", error));
}

TEST_F(Debugger_Labels, LabelFilesBesideACartridgeAreFoundByTheNamesTheyAreWrittenUnder)
{
    const std::string cartridge = Write("game.nes", "");
    for (const char* name : {"game.nes.ram.nl", "game.nes.2.nl", "game.mlb", "game.dbg", "game.nes.0.nl",
                             "other.nl", "game.nl", "game.nes.64.nl"})
        Write(name, "");
    std::vector<std::string> expected;
    for (const char* name : {"game.dbg", "game.mlb", "game.nes.ram.nl", "game.nes.0.nl", "game.nes.2.nl"})
        expected.push_back(folder + name);
    EXPECT_EQ(Debug::Labels::Files_Beside(cartridge), expected);
    Write("game.nes.dbg", "");
    EXPECT_EQ(Debug::Labels::Files_Beside(cartridge)[1], folder + "game.nes.dbg");
    EXPECT_TRUE(Debug::Labels::Files_Beside(folder + "none.nes").empty());
}

}  // namespace
