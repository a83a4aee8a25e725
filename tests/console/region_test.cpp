// The console's three timings: chosen from the cartridge's header, the frame's length in processor
// cycles, where the vertical blank starts, the frame rate, and the audio unit's periods.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "apu_fixture.h"
#include "console/apu.h"
#include "console/machine.h"
#include "console/region.h"
#include "console_fixture.h"
#include "support/console_image.h"

namespace {

using Console::Region;

const char* Name(Region r) { return r == Region::Pal ? "PAL" : r == Region::Dendy ? "Dendy" : "NTSC"; }

TEST(Console_Region, TheHeaderNamesTheTiming) {
  struct Case {
    const char* name;
    Console_Test::Cartridge_File file;
    Region region;
  };
  const auto nes2 = [](uint8_t timing) {
    Console_Test::Cartridge_File f = Console_Test::Nes2(0, 0, 1, 1);
    f.header[12] = timing;
    return f;
  };
  const auto ines = [](uint8_t byte_9, uint8_t byte_15) {
    Console_Test::Cartridge_File f = Console_Test::Ines(0, 1, 1);
    f.header[9] = byte_9;
    f.header[15] = byte_15;
    return f;
  };
  const Case cases[] = {
      {"NES 2.0 NTSC", nes2(0), Region::Ntsc},
      {"NES 2.0 PAL", nes2(1), Region::Pal},
      {"NES 2.0 either: NTSC", nes2(2), Region::Ntsc},
      {"NES 2.0 Dendy", nes2(3), Region::Dendy},
      {"NES 2.0 upper bits ignored", nes2(0xFD), Region::Pal},
      {"iNES without flag", ines(0, 0), Region::Ntsc},
      {"iNES byte 9 bit 0: PAL", ines(1, 0), Region::Pal},
      {"iNES with a signature over bytes 7-15: not trusted", ines(1, 'e'), Region::Ntsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Console_Test::Bytes bytes = c.file.Build();
    EXPECT_EQ(Console_Test::Parse(bytes).region, c.region);
    std::string message;
    auto machine = Console::Machine::Create(bytes, message);
    ASSERT_TRUE(machine) << message;
    EXPECT_EQ(machine->Timing(), c.region);
    EXPECT_EQ(machine->Header_Region(), c.region);
  }
}

TEST(Console_Region, FrameRates) {
  EXPECT_NEAR(Console::Frame_Rate(Region::Ntsc), 60.0988, 0.0001);
  EXPECT_NEAR(Console::Frame_Rate(Region::Pal), 50.0070, 0.0001);
  EXPECT_NEAR(Console::Frame_Rate(Region::Dendy), 50.0070, 0.0001);
  EXPECT_DOUBLE_EQ(Console::Cycles_Per_Frame(Region::Ntsc), 29780.5);
  EXPECT_DOUBLE_EQ(Console::Cycles_Per_Frame(Region::Pal), 33247.5);
  EXPECT_DOUBLE_EQ(Console::Cycles_Per_Frame(Region::Dendy), 35464);
}

struct Start {
  uint16_t pc;
  uint64_t cycle;
};
void Record(void* context, const Console::Trace_Line& line) {
  static_cast<std::vector<Start>*>(context)->push_back({line.pc, line.cycle});
}

// A program that keeps NMI on (and with `render` the background too) in a loop of 9 or 15 cycles;
// the handler at $8010 counts the vertical blanks in $10.
std::vector<uint8_t> Vblank_Counter(bool render) {
  if (render) {
    return Console_Test::Nrom({0xA9, 0x08, 0x8D, 0x01, 0x20,   // $8000 LDA #$08; STA $2001
                               0xA9, 0x80, 0x8D, 0x00, 0x20,   // $8005 LDA #$80; STA $2000
                               0x4C, 0x00, 0x80, 0xEA, 0xEA,   // $800A JMP $8000
                               0xEA, 0xE6, 0x10, 0x40},        // $8010 INC $10; RTI
                              0x8010);
  }
  return Console_Test::Nrom({0xA9, 0x80, 0x8D, 0x00, 0x20,     // $8000 LDA #$80; STA $2000
                             0x4C, 0x00, 0x80, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                             0xE6, 0x10, 0x40},                 // $8010 INC $10; RTI
                            0x8010);
}

// Over 120 frames, each region's frame is as long as its line count and dot ratio make it (NTSC
// with rendering on: every other frame a dot short), one NMI a frame, and the vertical blank
// begins on its line: a line and a dot after the picture on NTSC and PAL, 51 lines on Dendy.
TEST(Console_Region, FrameLengthAndVerticalBlankOfEachRegion) {
  struct Case {
    Region region;
    bool render;
    double cycles_per_frame;
    double vblank_after_picture;  // cycles from the end of the picture (line 240, dot 0) to the flag
  };
  const Case cases[] = {
      {Region::Ntsc, false, 341.0 * 262 / 3, 342.0 / 3},
      {Region::Ntsc, true, 29780.5, 342.0 / 3},
      {Region::Pal, false, 33247.5, 342.0 / 3.2},
      {Region::Pal, true, 33247.5, 342.0 / 3.2},
      {Region::Dendy, false, 35464, (51 * 341.0 + 1) / 3},
      {Region::Dendy, true, 35464, (51 * 341.0 + 1) / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.region)) + (c.render ? " rendering" : ""));
    std::string message;
    auto machine = Console::Machine::Create(Vblank_Counter(c.render), message);
    ASSERT_TRUE(machine) << message;
    machine->Set_Region(c.region);
    EXPECT_EQ(machine->Timing(), c.region);
    std::vector<Start> starts;
    machine->Set_Trace(Record, &starts);
    for (int i = 0; i < 10; ++i) machine->Run_Frame();
    const uint64_t first = machine->Cycles();
    const uint8_t counted = machine->Peek(0x10);
    for (int i = 0; i < 120; ++i) machine->Run_Frame();
    EXPECT_NEAR(static_cast<double>(machine->Cycles() - first) / 120, c.cycles_per_frame, 0.05);  // frames end between instructions
    EXPECT_EQ(static_cast<uint8_t>(machine->Peek(0x10) - counted), 120) << "one vertical blank a frame";
    // The handler starts 7 cycles after the instruction the NMI follows (up to 4 cycles long);
    // the frame was seen to end up to 4 cycles late, between two instructions.
    uint64_t seen = 0;
    for (const Start& s : starts) {
      if (s.pc == 0x8010 && s.cycle > first) {
        seen = s.cycle;
        break;
      }
    }
    ASSERT_NE(seen, 0u);
    const double after = static_cast<double>(seen - first);
    EXPECT_GE(after, c.vblank_after_picture + 7 - 4) << after;
    EXPECT_LE(after, c.vblank_after_picture + 13) << after;
    EXPECT_NEAR(machine->Frame_Rate(), Console::Frame_Rate(c.region), 1e-9);
  }
}

// $2001 bit 5 emphasizes red on NTSC, green on PAL and Dendy (bit 6 the other way round); the
// picture's pixels hold the emphasis in the NTSC order, red in bit 6.
TEST(Console_Region, EmphasisBitsOfEachRegion) {
  struct Case {
    Region region;
    uint8_t mask;
    int emphasis;
  };
  const Case cases[] = {
      {Region::Ntsc, 0x20, 1}, {Region::Ntsc, 0x40, 2}, {Region::Pal, 0x20, 2},   {Region::Pal, 0x40, 1},
      {Region::Dendy, 0x20, 2}, {Region::Dendy, 0xC0, 5}, {Region::Pal, 0x80, 4}, {Region::Pal, 0xE0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.region)) + " mask " + std::to_string(c.mask));
    std::string message;
    auto machine = Console::Machine::Create(Console_Test::Nrom({0xA9, c.mask, 0x8D, 0x01, 0x20, 0x4C, 0x00, 0x80}), message);
    ASSERT_TRUE(machine) << message;
    machine->Set_Region(c.region);
    for (int i = 0; i < 4; ++i) machine->Run_Frame();
    EXPECT_EQ(machine->Picture()[100 * 256 + 100] >> 6, c.emphasis);
  }
}

// The PAL and Dendy units draw a black border over columns 0, 1, 254, 255 and line 0 of the
// picture, whatever the emphasis ("The border is always black, and it extends into the leftmost and
// rightmost 2 pixels and the top scanline ... Both the PAL NES and PAL famiclones (such as Dendy)
// behave this way", NESdev wiki, Overscan); NTSC shows the whole picture.
TEST(Console_Region, BlackBorderOfPalAndDendy) {
  for (Region region : {Region::Ntsc, Region::Pal, Region::Dendy}) {
    SCOPED_TRACE(Name(region));
    std::string message;
    auto machine = Console::Machine::Create(Console_Test::Nrom({0xA9, 0xE0, 0x8D, 0x01, 0x20, 0x4C, 0x00, 0x80}), message);
    ASSERT_TRUE(machine) << message;
    machine->Set_Region(region);
    for (int i = 0; i < 4; ++i) machine->Run_Frame();
    const uint16_t* picture = machine->Picture();
    const uint16_t inside = 0x1C0;  // colour $00, all three emphasis bits
    const uint16_t border = region == Region::Ntsc ? inside : 0x0F;
    for (int x : {0, 1, 254, 255}) EXPECT_EQ(picture[100 * 256 + x], border) << "x " << x;
    for (int x : {2, 128, 253}) EXPECT_EQ(picture[100 * 256 + x], inside) << "x " << x;
    for (int x : {2, 128, 253}) EXPECT_EQ(picture[x], border) << "line 0, x " << x;
    EXPECT_EQ(picture[1 * 256 + 128], inside);
    EXPECT_EQ(picture[239 * 256 + 128], inside);
  }
}

// The audio unit: the frame interrupt after 29,828 cycles (NTSC, Dendy) or 33,252 (PAL) from
// power-on, the DMC's fetches 8 periods of its rate apart, the noise period table, and the output
// rate kept against each region's processor clock.
TEST(Console_Region, AudioPeriods) {
  struct Case {
    Region region;
    uint64_t irq_at;
    uint16_t dmc_0, dmc_15;
  };
  const Case cases[] = {
      {Region::Ntsc, 29828, 428, 54},
      {Region::Pal, 33252, 398, 50},
      {Region::Dendy, 29828, 428, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.region));
    {
      Console::Apu apu;
      apu.Set_Region(c.region);
      apu.Power_On();
      Apu_Test::Clock(apu, c.irq_at - 1);
      EXPECT_FALSE(apu.Irq());
      Apu_Test::Clock(apu, 1);
      EXPECT_TRUE(apu.Irq());
    }
    for (int index : {0, 15}) {
      Console::Apu apu;
      apu.Set_Region(c.region);
      apu.Power_On();
      apu.Write_Register(0x4010, static_cast<uint8_t>(0x40 | index));
      apu.Write_Register(0x4015, 0x10);
      std::vector<uint64_t> at;
      for (uint64_t cycle = 1; at.size() < 4 && cycle < 100000; ++cycle) {
        apu.Clock();
        if (apu.Dmc_Fetch_Pending()) {
          at.push_back(cycle);
          apu.Dmc_Fetch_Done(0x55);
        }
      }
      ASSERT_EQ(at.size(), 4u);
      EXPECT_EQ(at[3] - at[2], 8u * (index == 0 ? c.dmc_0 : c.dmc_15)) << "rate " << index;
    }
    {
      Console::Apu apu;
      apu.Set_Region(c.region);
      apu.Power_On();
      const auto cycles = static_cast<uint64_t>(2.0 * Console::Timing_Of(c.region).cpu_hz);
      EXPECT_NEAR(static_cast<double>(Apu_Test::Render(apu, cycles).size()), 96000, 40);
    }
  }
}

// Short-mode noise repeats every 93 steps (or 31): its pitch shows the period table. Index 4 is 64
// cycles on NTSC, 60 on PAL.
TEST(Console_Region, NoisePeriodTable) {
  for (const auto& [region, period] : {std::pair{Region::Ntsc, 64.0}, std::pair{Region::Pal, 60.0}}) {
    SCOPED_TRACE(Name(region));
    Console::Apu apu;
    apu.Set_Region(region);
    apu.Power_On();
    apu.Write_Register(0x4015, 0x08);
    apu.Write_Register(0x400C, 0x3F);
    apu.Write_Register(0x400E, 0x84);
    apu.Write_Register(0x400F, 0x08);
    const double cpu_hz = Console::Timing_Of(region).cpu_hz;
    const std::vector<double> s = Apu_Test::Render(apu, static_cast<uint64_t>(1.6 * cpu_hz));
    ASSERT_GE(s.size(), 4800u + 65536);
    const double expected = cpu_hz / (period * 93);
    const double found = Apu_Test::Strongest_Near(s, 4800, 65536, expected, 0.02);
    EXPECT_NEAR(found / expected, 1.0, 0.003) << found;
  }
}

}  // namespace
