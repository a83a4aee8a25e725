// The console's states: every state a running console makes is taken back as it is, on every board
// and on real cartridges, and a state holding a value the console can never reach is refused with
// the field named, leaving the console as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "fuzz/state_targets.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<Console::Machine> Board_Loop(int mapper) {
  std::string message;
  auto machine = Console::Machine::Create(Fuzz::State_Target_Image(mapper), message);
  EXPECT_TRUE(machine) << message;
  return machine;
}

std::unique_ptr<Console::Machine> Cartridge(const std::string& name) {
  std::string message;
  auto machine = Console::Machine::Create_From_File(std::string(KESTRANO_CARTRIDGES_DIR) + "/" + name, message);
  EXPECT_TRUE(machine) << message;
  return machine;
}

// A frame of states round trip: taken back, and the same bytes again.
void Expect_Every_State_Read_Back(Console::Machine& machine, int frames) {
  Bytes early;
  for (int frame = 0; frame < frames; ++frame) {
    machine.Set_Buttons(0, static_cast<uint8_t>(frame / 20 % 2 ? Console::Button::Start : 0));
    machine.Run_Frame();
    const Bytes state = machine.Save_State();
    std::string reason;
    ASSERT_TRUE(machine.Load_State(state, &reason)) << "frame " << frame << ": " << reason;
    ASSERT_EQ(machine.Save_State(), state) << "frame " << frame;
    if (frame == 10) early = state;
  }
  // An older state, as rewind and the slots load it, is taken too.
  std::string reason;
  EXPECT_TRUE(machine.Load_State(early, &reason)) << reason;
}

TEST(Console_States, Every_State_Of_A_Running_Console_Is_Taken_Back) {
  for (int mapper : {0,  1,  2,  3,  4,  5,  7,  9,  10,  11,  13,  19,  21,  22,  23,  24,  25,
                     26, 28, 30, 34, 66, 69, 71, 79, 85, 111, 118, 119, 180, 185, 206, 210, 232}) {
    SCOPED_TRACE("mapper " + std::to_string(mapper));
    auto machine = Board_Loop(mapper);
    ASSERT_TRUE(machine);
    Expect_Every_State_Read_Back(*machine, 40);
  }
  // The other timings: 3.2 dots a cycle on PAL, 312 lines on both.
  for (Console::Region region : {Console::Region::Pal, Console::Region::Dendy}) {
    for (int mapper : {0, 4}) {
      SCOPED_TRACE("mapper " + std::to_string(mapper) + (region == Console::Region::Pal ? " PAL" : " Dendy"));
      auto machine = Board_Loop(mapper);
      ASSERT_TRUE(machine);
      machine->Set_Region(region);
      Expect_Every_State_Read_Back(*machine, 60);
    }
  }
  for (const char* name : {"croom/croom.nes", "nes15/nes15-NTSC.nes"}) {
    SCOPED_TRACE(name);
    auto machine = Cartridge(name);
    ASSERT_TRUE(machine);
    Expect_Every_State_Read_Back(*machine, 240);
  }
}

// Where the fields lie in a state: the header, the processor, the RAM and the machine's own fields
// (the sample fetch's halt and the joypads' read cycles after the OAM DMA's two), then the picture
// unit, the audio unit (their sizes from their own states) and the board.
struct Layout {
  size_t Cpu = 16, Cycle = 16 + 12 + 2048, Ppu_Cycle = Cycle + 8 + 8 + 1 + 1, Dma = Ppu_Cycle + 8,
         Pads = Dma + 2 + 8 + 16;
  size_t Ppu = Pads + 6, Apu = 0, Board = 0, Registers = 0;
};

Layout Layout_Of(Console::Machine& machine) {
  Layout at;
  Bytes ppu, apu;
  Console::State_Writer ppu_out(ppu), apu_out(apu);
  Console::Ppu(machine.Cartridge()).Save_State(ppu_out);
  Console::Apu().Save_State(apu_out);
  at.Apu = at.Ppu + ppu.size();
  at.Board = at.Apu + apu.size();
  // Name tables (2 KiB) and 8 KiB of work RAM; character ROM is not in the state.
  at.Registers = at.Board + 2048 + 8192;
  return at;
}

// Takes out what version 4 added: the picture unit's rendering switch on its way, the last nine
// bytes of its state.
void Drop_Rendering_Switch(Bytes& state, const Layout& at) {
  constexpr ptrdiff_t Switch_Bytes = 1 + 8;
  const auto end = state.begin() + static_cast<ptrdiff_t>(at.Apu);
  state.erase(end - Switch_Bytes, end);
}

template <class T>
void Put(Bytes& state, size_t at, T value) {
  std::memcpy(state.data() + at, &value, sizeof value);
}
template <class T>
T Get(const Bytes& state, size_t at) {
  T value;
  std::memcpy(&value, state.data() + at, sizeof value);
  return value;
}

struct Edit_Case {
  const char* Name;
  int Mapper;
  std::function<void(Bytes&, const Layout&)> Edit;
  const char* Reason;
};

void PrintTo(const Edit_Case& c, std::ostream* out) { *out << c.Name; }

class Console_State_Refusal : public ::testing::TestWithParam<Edit_Case> {};

TEST_P(Console_State_Refusal, NamesTheFieldAndLeavesTheConsoleAsItWas) {
  const Edit_Case& c = GetParam();
  auto machine = Board_Loop(c.Mapper);
  ASSERT_TRUE(machine);
  for (int i = 0; i < 30; ++i) machine->Run_Frame();
  const Layout at = Layout_Of(*machine);
  Bytes state = machine->Save_State();
  ASSERT_EQ(Get<uint64_t>(state, at.Cycle), machine->Cycles());
  ASSERT_EQ(Get<uint64_t>(state, at.Apu), machine->Cycles()) << "the layout does not match the state";
  c.Edit(state, at);
  for (int i = 0; i < 3; ++i) machine->Run_Frame();
  const Bytes before = machine->Save_State();

  std::string reason;
  EXPECT_FALSE(machine->Load_State(state, &reason));
  EXPECT_EQ(reason, std::string(c.Reason) + " out of range");
  EXPECT_EQ(machine->Save_State(), before) << "a refused state changed the console";
  machine->Run_Frame();  // and it runs on
  EXPECT_EQ(machine->Frames(), 34u);
}

constexpr uint64_t Late = ~uint64_t{0} - 254;  // 2^64 - 255

INSTANTIATE_TEST_SUITE_P(
    Fields, Console_State_Refusal,
    ::testing::Values(
        Edit_Case{"ApuCycleNearTheEndOfTime", 0, [](Bytes& s, const Layout& at) { Put(s, at.Apu, Late); },
                  "Apu cycle"},
        Edit_Case{"ApuCycleAheadOfTheProcessor", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Apu, Get<uint64_t>(s, at.Apu) + 1); }, "Apu cycle"},
        Edit_Case{"ApuTimerFarAhead", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Apu + 16, Get<uint64_t>(s, at.Apu) + 0x20000); },
                  "Apu pulse timer"},
        Edit_Case{"MachineCycleBeyondAThousandYears", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Cycle, uint64_t{1} << 60); }, "Machine cycle"},
        Edit_Case{"PictureUnitAheadOfTheProcessor", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Ppu_Cycle, Get<uint64_t>(s, at.Cycle) + 1); },
                  "Machine picture unit cycle"},
        Edit_Case{"StatusRegisterWithB", 0, [](Bytes& s, const Layout& at) { s[at.Cpu + 6] |= 0x10; },
                  "Cpu status register"},
        Edit_Case{"JammedFlagTwo", 0, [](Bytes& s, const Layout& at) { s[at.Cpu + 9] = 2; }, "Cpu jammed"},
        Edit_Case{"JoypadStrobeTwo", 0, [](Bytes& s, const Layout& at) { s[at.Pads + 2] = 2; }, "Joypad strobe"},
        Edit_Case{"ScanLineAfterThePreRenderLine", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Ppu + 77, int32_t{262}); }, "Ppu scan line"},
        Edit_Case{"VramAddressOfSixteenBits", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Ppu + 4, uint16_t{0x8000}); }, "Ppu VRAM address"},
        Edit_Case{"DotClockNotThreeDotsACycle", 0,
                  [](Bytes& s, const Layout& at) { Put(s, at.Ppu + 93, Get<uint64_t>(s, at.Ppu + 93) + 3); },
                  "Ppu dot clock"},
        Edit_Case{"RenderingSwitchFarAhead", 0,
                  [](Bytes& s, const Layout& at) {
                    // A switch to the other rendering state five dots on (one dot at the most).
                    s[at.Apu - 9] = (s[at.Ppu + 1] & 0x18) ? 0x00 : 0x18;
                    Put(s, at.Apu - 8, Get<uint64_t>(s, at.Ppu + 93) + 5);
                  },
                  "Ppu rendering switch"},
        Edit_Case{"RenderingSwitchOfOtherBits", 0,
                  [](Bytes& s, const Layout& at) {
                    s[at.Apu - 9] = 0x01;
                    Put(s, at.Apu - 8, Get<uint64_t>(s, at.Ppu + 93));
                  },
                  "Ppu rendering switch"},
        Edit_Case{"Mmc1ShiftCountFive", 1, [](Bytes& s, const Layout& at) { s[at.Registers + 1] = 5; },
                  "Mmc1 shift count"},
        Edit_Case{"Mmc1LastWriteInTheFuture", 1,
                  [](Bytes& s, const Layout& at) { Put(s, at.Registers + 7, Get<uint64_t>(s, at.Cycle) + 1); },
                  "Mmc1 last write cycle"},
        Edit_Case{"Mmc3MirroringFlagTwo", 4, [](Bytes& s, const Layout& at) { s[at.Registers + 9] = 2; },
                  "Mmc3 mirroring"},
        Edit_Case{"Mmc3A12FallAfterThePresentDot", 4,
                  [](Bytes& s, const Layout& at) { Put(s, at.Registers + 17, Get<uint64_t>(s, at.Ppu + 93) + 1); },
                  "Mmc3 A12 low since"}),
    [](const ::testing::TestParamInfo<Edit_Case>& param_info) { return std::string(param_info.param.Name); });

// A state of version 1 (before the sample fetch's halt, the joypads' read cycles and the picture
// unit's skip decision were kept) is still read, and runs on as the newer state of the same moment.
TEST(Console_States, A_State_Of_Version_1_Is_Still_Read) {
  auto machine = Cartridge("croom/croom.nes");
  ASSERT_TRUE(machine);
  for (int i = 0; i < 40; ++i) {
    machine->Set_Buttons(0, i >= 30 && i < 34 ? Console::Button::Start : 0);
    machine->Run_Frame();
  }
  const Layout at = Layout_Of(*machine);
  const Bytes newer = machine->Save_State();
  Bytes older = newer;
  const size_t skip_rendering = at.Ppu + 103;  // after the odd-frame and skip-next-dot flags
  ASSERT_LE(older[skip_rendering], 1);
  Drop_Rendering_Switch(older, at);
  older.erase(older.begin() + static_cast<ptrdiff_t>(skip_rendering));
  older.erase(older.end() - 3, older.end());  // the settings it was made under, since version 3
  older.erase(older.begin() + static_cast<ptrdiff_t>(at.Dma + 2), older.begin() + static_cast<ptrdiff_t>(at.Pads));
  Put(older, 4, uint32_t{1});

  const auto run_on = [&](const Bytes& state) {
    std::string reason;
    EXPECT_TRUE(machine->Load_State(state, &reason)) << reason;
    for (int i = 0; i < 20; ++i) machine->Run_Frame();
    Bytes look(machine->Picture(), machine->Picture() + Console::Ppu::Width * Console::Ppu::Height);
    for (int a = 0; a < 0x800; ++a) look.push_back(machine->Peek(static_cast<uint16_t>(a)));
    return look;
  };
  EXPECT_EQ(run_on(older), run_on(newer));
  // A version from the future is refused by its number.
  Bytes future = newer;
  Put(future, 4, uint32_t{6});
  std::string reason;
  EXPECT_FALSE(machine->Load_State(future, &reason));
  EXPECT_EQ(reason, "console state version 6");
}

// A state records the timing, the warm-up and the MMC3 interrupt's revision it was made under; one
// made under others is refused with the difference named and the console left as it was, since it
// would run on with the wrong timing. A state of version 2 has no record and is taken as before.
TEST(Console_States, A_State_Made_Under_Other_Settings_Is_Refused_Naming_The_Difference) {
  using Console::Region;
  struct Case {
    const char* Name;
    Region Made_Region, Here_Region;
    bool Made_Warm_Up, Here_Warm_Up, Made_Old_Irq, Here_Old_Irq;
    const char* Reason;  // empty: taken
  };
  const Case cases[] = {
      {"same", Region::Pal, Region::Pal, true, true, true, true, ""},
      {"PAL under NTSC", Region::Pal, Region::Ntsc, false, false, false, false,
       "made under PAL timing; the console runs NTSC"},
      {"NTSC under Dendy", Region::Ntsc, Region::Dendy, false, false, false, false,
       "made under NTSC timing; the console runs Dendy"},
      {"warm-up", Region::Ntsc, Region::Ntsc, true, false, false, false,
       "made with the console's warm-up on; it is off here"},
      {"older interrupt", Region::Ntsc, Region::Ntsc, false, false, true, false,
       "made with the older MMC3 interrupt; the newer one is chosen here"},
  };
  const auto console = [](Region region, bool warm_up, bool old_irq) {
    std::string message;
    auto machine = Console::Machine::Create(Fuzz::State_Target_Image(4), message, Console::Board_Choices{old_irq});
    EXPECT_TRUE(machine) << message;
    if (region != Region::Ntsc) machine->Set_Region(region);
    machine->Set_Warm_Up(warm_up);
    return machine;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto made = console(c.Made_Region, c.Made_Warm_Up, c.Made_Old_Irq);
    for (int i = 0; i < 12; ++i) made->Run_Frame();
    const Bytes state = made->Save_State();
    auto here = console(c.Here_Region, c.Here_Warm_Up, c.Here_Old_Irq);
    for (int i = 0; i < 5; ++i) here->Run_Frame();
    const Bytes before = here->Save_State();
    std::string reason;
    const bool taken = here->Load_State(state, &reason);
    EXPECT_EQ(taken, *c.Reason == 0) << reason;
    if (taken) {
      EXPECT_EQ(here->Save_State(), state);
      continue;
    }
    EXPECT_EQ(reason, c.Reason);
    EXPECT_EQ(here->Save_State(), before);
    // Without the record (version 2) the same bytes are taken, as they were before (under another
    // region the chips' own clock checks may refuse them).
    if (c.Made_Region != c.Here_Region) continue;
    Bytes older = state;
    older.erase(older.end() - 3, older.end());
    Drop_Rendering_Switch(older, Layout_Of(*made));
    Put(older, 4, uint32_t{2});
    EXPECT_TRUE(here->Load_State(older, &reason)) << reason;
  }
  // A region the console does not have is damage, named as such.
  auto machine = console(Region::Ntsc, false, false);
  Bytes state = machine->Save_State();
  state[state.size() - 3] = 3;
  std::string reason;
  EXPECT_FALSE(machine->Load_State(state, &reason));
  EXPECT_EQ(reason, "Machine region out of range");
}

// The audio unit on its own (no console's clock to compare with) bounds its clock itself: an eight-
// byte state claiming the cycle 2^64 - 256, read as zeros after it, then 2,632 cycles, once hung.
TEST(Console_States, An_Audio_State_Near_The_End_Of_Time_Is_Refused_And_Does_Not_Hang) {
  Console::Apu apu;
  const uint8_t late[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Console::State_Reader in(late);
  apu.Load_State(in);
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(in.Reason(), "Apu cycle");
  for (int i = 0; i < 2632; ++i) apu.Clock();
  Bytes state;
  Console::State_Writer out(state);
  apu.Save_State(out);
  uint64_t cycle;
  std::memcpy(&cycle, state.data(), sizeof cycle);
  EXPECT_EQ(cycle, 2632u) << "the refused state was not dropped";
}

}  // namespace
