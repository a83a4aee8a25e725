#include <gtest/gtest.h>

#include <string>

#include "cartridge/cartridge.h"
#include "cartridge/ines_fixture.h"
#include "core/machine.h"

namespace Cartridge_Test {
namespace {

using namespace Declaraciones;
using CPU6502::Cpu_Memory;
using NES_Hardware::Video_Memory;

// What each memory held before the mapping: a sequence unlike Pattern, so a kept
// range and a copied range can be told apart.
int16_t Old_Cell(int32_t address) { return static_cast<int16_t>((address * 7 + 0x55) & 0xFF); }

class Mapping : public Cartridge_Fixture {
protected:
    void SetUp() override
    {
        Cartridge_Fixture::SetUp();
        for (int32_t a = 0; a < 65536; ++a) Cpu_Memory[a] = Old_Cell(a);
        for (int32_t a = 0; a < 16384; ++a) Video_Memory[a] = Old_Cell(a);
        for (int32_t a = 0; a < 256; ++a) NES_Hardware::Sprite_Memory[a] = Old_Cell(a);
    }

    void Load(const Bytes& image)
    {
        Choose("GAME.NES", image);
        ASSERT_EQ(Read_Rom_File(True16), True16);
        Map_Cartridge();
    }

    // Cells [first, first + count) hold data bytes from `source` on, or, for a
    // negative source, what they held before.
    static void Expect_Cpu(int32_t first, int32_t count, int32_t source)
    {
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(Cpu_Memory[first + i], source < 0 ? Old_Cell(first + i) : Pattern(source + i))
                << "cell $" << std::hex << first + i;
    }

    static void Expect_Patterns(int32_t source)
    {
        for (int32_t i = 0; i < 8192; ++i)
            ASSERT_EQ(Video_Memory[i], source < 0 ? Old_Cell(i) : Pattern(source + i))
                << "cell $" << std::hex << i;
    }
};

struct Layout_Case {
    const char* Name;
    uint8_t Prg_Banks;
    uint8_t Chr_Banks;
    int32_t Low_Half_From;   // data offset copied to $8000-$BFFF, -1 when kept
    int32_t High_Half_From;  // data offset copied to $C000-$FFFF, -1 when kept
    int32_t Patterns_From;   // data offset copied to $0000-$1FFF, -1 when kept
};

class Layout : public Mapping, public ::testing::WithParamInterface<Layout_Case> {};

TEST_P(Layout, PlacesProgramAndPatternData)
{
    const Layout_Case& c = GetParam();
    Load(Image(c.Prg_Banks, c.Chr_Banks));

    Expect_Cpu(0x8000, 0x4000, c.Low_Half_From);
    Expect_Cpu(0xC000, 0x4000, c.High_Half_From);
    Expect_Patterns(c.Patterns_From);
    // Nothing outside the cartridge areas moves.
    Expect_Cpu(0x0000, 0x8000, -1);
    for (int32_t a = 0x2000; a < 16384; ++a) ASSERT_EQ(Video_Memory[a], Old_Cell(a));
    for (int32_t a = 0; a < 256; ++a) ASSERT_EQ(NES_Hardware::Sprite_Memory[a], Old_Cell(a));
    EXPECT_EQ(Cpu_Memory[65536], 0);
    // The processor starts at whatever reset vector the cartridge area now holds.
    EXPECT_EQ(CPU6502::PC, Cpu_Memory[0xFFFD] * 256 + Cpu_Memory[0xFFFC]);
    EXPECT_EQ(CPU6502::SP, 255);
}

INSTANTIATE_TEST_SUITE_P(Banks, Layout,
                         ::testing::Values(Layout_Case{"OneByOne", 1, 1, 0, 0, 16384},
                                           Layout_Case{"TwoByOne", 2, 1, 0, 16384, 32768},
                                           Layout_Case{"TwoByTwoUsesSecondChrBank", 2, 2, 0, 16384, 40960},
                                           Layout_Case{"NoChrKeepsPatterns", 1, 0, 0, 0, -1},
                                           Layout_Case{"ThreeChrKeepsPatterns", 1, 3, 0, 0, -1},
                                           Layout_Case{"NoPrgKeepsProgram", 0, 1, -1, -1, 0},
                                           Layout_Case{"ThreePrgKeepsProgram", 3, 1, -1, -1, 49152}),
                         [](const auto& test_info) { return std::string(test_info.param.Name); });

TEST_F(Mapping, ProcessorStartsAtTheResetVectorOfASingleBank)
{
    Bytes image = Image(1, 1);
    image[16 + 0x3FFC] = 0x00;
    image[16 + 0x3FFD] = 0xC0;
    CPU6502::AC = CPU6502::XR = CPU6502::YR = 9;
    CPU6502::Flag_I = CPU6502::Flag_C = True16;
    Load(image);

    EXPECT_EQ(CPU6502::PC, 0xC000);
    EXPECT_EQ(CPU6502::SP, 255);
    EXPECT_EQ(CPU6502::AC, 0);
    EXPECT_EQ(CPU6502::Flag_I, False16);
    EXPECT_EQ(CPU6502::Flag_C, False16);
}

TEST_F(Mapping, ThreeProgramBanksKeepTheOldResetVector)
{
    Cpu_Memory[0xFFFC] = 0x34;
    Cpu_Memory[0xFFFD] = 0x92;
    Load(Image(3, 0));
    EXPECT_EQ(CPU6502::PC, 0x9234);
}

TEST_F(Mapping, LeavesTheRunMenuReadyButStopped)
{
    Emu::Menu_Emu_Start.Enabled = False16;
    Emu::Menu_Emu_Pause.Enabled = True16;
    Emu::Menu_Emu_Pause.Checked = True16;
    Emu::Menu_Emu_Reset.Enabled = True16;
    Emu::Menu_Emu_Reset.Checked = True16;
    Emu::Menu_File_Open.Enabled = False16;
    Load(Image(1, 1));

    EXPECT_EQ(Emu::Rom_Loaded, True16);
    EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, True16);
    EXPECT_EQ(Emu::Menu_Emu_Pause.Enabled, False16);
    EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, False16);
    EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, False16);
    // Entries the mapping does not own keep their state.
    EXPECT_EQ(Emu::Menu_Emu_Reset.Checked, True16);
    EXPECT_EQ(Emu::Menu_File_Open.Enabled, False16);
}

// A header-only read of another file (the Load ROM window's click) changes the
// header but not the data; mapping then must not read past the data it has.
TEST_F(Mapping, HeaderLargerThanTheDataReadsZerosBeyondIt)
{
    Choose("SMALL.NES", Image(1, 0));
    ASSERT_EQ(Read_Rom_File(True16), True16);
    Choose("LARGE.NES", Image(2, 2));
    ASSERT_EQ(Read_Rom_File(False16), True16);
    ASSERT_EQ(Rom_Data.size(), 16385u);

    Map_Cartridge();
    Expect_Cpu(0x8000, 0x4000, 0);
    for (int32_t a = 0xC000; a <= 0xFFFF; ++a) ASSERT_EQ(Cpu_Memory[a], 0) << std::hex << a;
    for (int32_t a = 0; a < 8192; ++a) ASSERT_EQ(Video_Memory[a], 0) << std::hex << a;
    EXPECT_EQ(Emu::Rom_Loaded, True16);
}

TEST_F(Mapping, EmptyDataWithAnInventedHeaderReadsZeros)
{
    Rom_Header = {};
    Rom_Header.Prg_Banks = 2;
    Rom_Header.Chr_Banks = 1;
    Rom_Data_Size = 40960;
    Rom_Data.clear();

    Map_Cartridge();
    for (int32_t a = 0x8000; a <= 0xFFFF; ++a) ASSERT_EQ(Cpu_Memory[a], 0);
    for (int32_t a = 0; a < 8192; ++a) ASSERT_EQ(Video_Memory[a], 0);
}

}  // namespace
}  // namespace Cartridge_Test
