// Catching up in batches gives the same picture unit as stepping dot by dot, and a snapshot taken
// anywhere carries on exactly.
#include <gtest/gtest.h>

#include <vector>

#include "console/ppu.h"
#include "ppu_fixture.h"

namespace Console_Test {
namespace {

// A busy frame with register writes at fixed dots, driven by `advance(dots)` between them; with
// `toggles`, the $2001 writes also turn rendering off and on.
template <class Advance>
void Busy_Frames(Ppu_Fixture& f, bool watch, Advance advance, bool toggles = false) {
  uint32_t seed = 5;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  for (auto& b : f.board.chr) b = next();
  for (auto& b : f.board.vram) b = next();
  f.board.watch = watch;
  f.ppu.Power_On();  // the unit asks the board at power-on whether it watches
  advance(89342);
  for (int i = 0; i < 32; ++i) f.Poke(static_cast<uint16_t>(0x3F00 + i), next());
  for (int i = 0; i < 256; ++i) f.Write(0x2004, next());
  f.Write(0x2000, 0x88);
  f.Write(0x2001, 0x1E);
  for (int event = 0; event < 600; ++event) {
    advance(1 + next() % 700);
    switch (next() % 8) {
      case 0: f.Write(0x2005, next()); break;
      case 1: f.Write(0x2000, static_cast<uint8_t>(next() | 0x80)); break;
      case 2: f.Write(0x2001, toggles ? next() : static_cast<uint8_t>(next() | 0x08)); break;
      case 3: f.Read(0x2002); break;
      case 4: f.Write(0x2006, next()); break;
      case 5: f.Write(0x2003, next()); break;
      case 6: f.Read(0x2007); break;
      default: f.Write(0x2004, next()); break;
    }
  }
  advance(89342 * 2);
}

std::vector<uint8_t> Snapshot(const Console::Ppu& ppu) {
  std::vector<uint8_t> bytes;
  Console::State_Writer out(bytes);
  ppu.Save_State(out);
  return bytes;
}

TEST(Ppu_Catch_Up, BatchesOfAnySizeEqualSingleDots) {
  for (bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "board watching the address bus" : "board not watching");
    Ppu_Fixture by_dot, by_batch;
    Busy_Frames(by_dot, watch, [&](int dots) {
      for (int i = 0; i < dots; ++i) by_dot.ppu.Step();
    });
    Busy_Frames(by_batch, watch, [&](int dots) { by_batch.ppu.Run(dots); });
    EXPECT_EQ(Snapshot(by_dot.ppu), Snapshot(by_batch.ppu));
    EXPECT_EQ(by_dot.board.addresses, by_batch.board.addresses);
    if (watch) {
      EXPECT_GT(by_dot.board.addresses.size(), 100000u);
    }
  }
}

// A $2001 write that switches rendering reaches the unit two dots later: batches must stop there.
TEST(Ppu_Catch_Up, BatchesEqualSingleDotsAcrossRenderingSwitches) {
  for (bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "board watching the address bus" : "board not watching");
    Ppu_Fixture by_dot, by_batch;
    Busy_Frames(by_dot, watch, [&](int dots) {
      for (int i = 0; i < dots; ++i) by_dot.ppu.Step();
    }, true);
    Busy_Frames(by_batch, watch, [&](int dots) { by_batch.ppu.Run(dots); }, true);
    EXPECT_EQ(Snapshot(by_dot.ppu), Snapshot(by_batch.ppu));
    EXPECT_EQ(by_dot.board.addresses, by_batch.board.addresses);
    EXPECT_EQ(Picture_Hash(by_dot.ppu.Picture()), Picture_Hash(by_batch.ppu.Picture()));
  }
}

// A snapshot taken between a $2001 write that turns rendering off and the dot it reaches the unit
// keeps the switch on its way.
TEST(Ppu_Snapshot, ASwitchOnItsWayIsKept) {
  for (uint8_t mask : {uint8_t{0x00}, uint8_t{0x1E}}) {
    SCOPED_TRACE(int{mask});
    Ppu_Fixture original;
    original.Warm_Up();
    for (auto& b : original.board.chr) b = static_cast<uint8_t>(&b - original.board.chr.data());
    original.Write(0x2001, static_cast<uint8_t>(mask ^ 0x1E));
    original.Run_To(100, 123);
    original.Write(0x2001, mask);
    auto state = Snapshot(original.ppu);
    Ppu_Fixture copy;
    copy.board.chr = original.board.chr;
    copy.board.vram = original.board.vram;
    Console::State_Reader in(state);
    copy.ppu.Load_State(in);
    ASSERT_FALSE(in.Failed());
    original.ppu.Run(100'000);
    copy.ppu.Run(100'000);
    EXPECT_EQ(Snapshot(original.ppu), Snapshot(copy.ppu));
    EXPECT_EQ(Picture_Hash(original.ppu.Picture()), Picture_Hash(copy.ppu.Picture()));
  }
}

TEST(Ppu_Snapshot, RestoredUnitCarriesOnExactly) {
  Ppu_Fixture original;
  original.Warm_Up();
  for (auto& b : original.board.chr) b = static_cast<uint8_t>(&b - original.board.chr.data());
  original.Write(0x2001, 0x1E);
  original.Write(0x2000, 0x80);
  original.Run_To(100, 123);
  auto state = Snapshot(original.ppu);

  Ppu_Fixture copy;
  copy.board.chr = original.board.chr;
  copy.board.vram = original.board.vram;
  Console::State_Reader in(state);
  copy.ppu.Load_State(in);
  EXPECT_FALSE(in.Failed());
  EXPECT_TRUE(in.At_End());
  EXPECT_EQ(copy.ppu.Scanline(), 100);
  EXPECT_EQ(copy.ppu.Dot(), 123);
  original.ppu.Run(200'000);
  copy.ppu.Run(200'000);
  EXPECT_EQ(Snapshot(original.ppu), Snapshot(copy.ppu));
  EXPECT_EQ(Picture_Hash(original.ppu.Picture()), Picture_Hash(copy.ppu.Picture()));
}

TEST(Ppu_Snapshot, ShortOrCorruptStateIsDetectedAndHarmless) {
  Ppu_Fixture f;
  f.Warm_Up();
  auto state = Snapshot(f.ppu);
  state.resize(state.size() / 2);
  Console::State_Reader in(state);
  f.ppu.Load_State(in);
  EXPECT_TRUE(in.Failed());

  std::vector<uint8_t> garbage(Snapshot(f.ppu).size(), 0xFF);
  Console::State_Reader in2(garbage);
  f.ppu.Load_State(in2);
  f.ppu.Run(200'000);  // must stay inside its arrays
  EXPECT_LE(f.ppu.Scanline(), 260);
  EXPECT_LE(f.ppu.Dot(), 340);
}

}  // namespace
}  // namespace Console_Test
