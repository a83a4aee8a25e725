#include "core/bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "core_fixture.h"

namespace {

using namespace NES_Hardware;
using CPU6502::Cpu_Memory;
using Core_Test::Machine_Test;

TEST_F(Machine_Test, RamIsMirroredUpTo1FFF)
{
    Bus_Write(0x0801, 0x11);
    EXPECT_EQ(Cpu_Memory[0x0001], 0x11);
    Bus_Write(0x1801, 0x22);
    EXPECT_EQ(Cpu_Memory[0x0001], 0x22);
    EXPECT_EQ(Cpu_Memory[0x0801], 0);
    EXPECT_EQ(Cpu_Memory[0x1801], 0);

    Cpu_Memory[0x07FF] = 0x33;
    EXPECT_EQ(Bus_Read(0x1FFF), 0x33);
    EXPECT_EQ(Bus_Read(0x0FFF), 0x33);
}

TEST_F(Machine_Test, SilentAddressesReadZeroAndIgnoreWrites)
{
    // Sound and other console registers, the gap below $5000, and beyond the map.
    for (int32_t address : {0x4000, 0x4013, 0x4014, 0x4015, 0x4017, 0x4018, 0x4800, 0x4FFF, -1, -70000, 0x10000, 70000}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Bus_Read(address), 0);
    }
    for (int32_t address : {0x4000, 0x4015, 0x4017, 0x4800, 0x6000, 0x7FFF, 0x8000, 0xFFFF, -1, 0x10000, 70000})
        Bus_Write(address, 0x5A);
    for (int16_t cell : Cpu_Memory) ASSERT_EQ(cell, 0);
}

TEST_F(Machine_Test, ExtremeAddressesReadZeroAndIgnoreWrites)
{
    // Near the ends of the 32-bit range, where address arithmetic in signed
    // integers would overflow; every cell holds a value a wrong decode would return.
    constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t Highest = std::numeric_limits<int32_t>::max();
    std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0x77});
    const int32_t addresses[] = {Lowest,       Lowest + 1,      Lowest + 0x1FFF, Lowest + 0x2000, Lowest + 0x4FFF,
                                 Lowest + 0x5000, Lowest + 0xFFFF, Highest,        Highest - 0xFFFF, -0x5000};
    for (int32_t address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Bus_Read(address), 0);
        Bus_Write(address, 0x5A);
    }
    for (int16_t cell : Cpu_Memory) ASSERT_EQ(cell, 0x77);
    EXPECT_EQ(Vram_Address, 0);
    EXPECT_EQ(Joypad_Shift, 0);
}

TEST_F(Machine_Test, CartridgeSpaceAndFiveThousandsReadTheirCells)
{
    Cpu_Memory[0x5000] = 0x12;
    Cpu_Memory[0x8000] = 0x34;
    Cpu_Memory[0xFFFF] = 0x56;
    EXPECT_EQ(Bus_Read(0x5000), 0x12);
    EXPECT_EQ(Bus_Read(0x6000), 0);
    EXPECT_EQ(Bus_Read(0x8000), 0x34);
    EXPECT_EQ(Bus_Read(0xFFFF), 0x56);
    Bus_Write(0x8000, 0x99);
    EXPECT_EQ(Cpu_Memory[0x8000], 0x34);
}

TEST_F(Machine_Test, PictureUnitRegistersRepeatEveryEightBytes)
{
    Bus_Write(0x3FFE, 0x21);  // $2006
    Bus_Write(0x2006, 0x08);
    EXPECT_EQ(Vram_Address, 0x2108);
    EXPECT_EQ(Vram_First_Read, True16);

    Ppu_Status = 0xC0;
    EXPECT_EQ(Bus_Read(0x200A), 0xC0);  // $2002
    EXPECT_EQ(Ppu_Status, 0x00);

    Bus_Write(0x2000, 0x90);
    Bus_Write(0x3FF9, 0x18);  // $2001
    EXPECT_EQ(Ppu_Control, 0x90);
    EXPECT_EQ(Ppu_Mask, 0x18);
    for (int32_t address : {0x2000, 0x2001, 0x2003, 0x2005, 0x2006, 0x3FF8}) EXPECT_EQ(Bus_Read(address), 0);
}

TEST_F(Machine_Test, StatusReadClearsOnlyBits7And6)
{
    Ppu_Status = 0xFF;
    EXPECT_EQ(Bus_Read(0x2002), 0xFF);
    EXPECT_EQ(Bus_Read(0x2002), 0x3F);
    Ppu_Status = 0xC0;
    EXPECT_EQ(Bus_Read(0x2002), 0xC0);
    EXPECT_EQ(Bus_Read(0x2002), 0x00);
}

TEST_F(Machine_Test, DataReadsLagOneBehindTheAddressWrite)
{
    Video_Memory[0x2108] = 0x44;
    Video_Memory[0x2109] = 0x55;
    Bus_Write(0x2006, 0x21);
    Bus_Write(0x2006, 0x08);
    EXPECT_EQ(Bus_Read(0x2007), 0);
    EXPECT_EQ(Vram_Address, 0x2108);
    EXPECT_EQ(Bus_Read(0x2007), 0x44);
    EXPECT_EQ(Bus_Read(0x2007), 0x55);
    EXPECT_EQ(Vram_Address, 0x210A);
}

TEST_F(Machine_Test, DataAccessStepsBy32WhenControlBit2IsSet)
{
    Ppu_Control = 0x04;
    Vram_Address = 0x2000;
    Bus_Write(0x2007, 0x77);
    EXPECT_EQ(Video_Memory[0x2000], 0x77);
    EXPECT_EQ(Vram_Address, 0x2020);
    Vram_First_Read = False16;
    EXPECT_EQ(Bus_Read(0x2007), 0);
    EXPECT_EQ(Vram_Address, 0x2040);
}

TEST_F(Machine_Test, DataWritesFoldAbove7FFFButReadsDoNot)
{
    Vram_Address = 0x7FFF;
    Bus_Write(0x2007, 0x01);
    EXPECT_EQ(Vram_Address, 0x0000);

    Vram_Address = 0x7FFF;
    Bus_Read(0x2007);
    EXPECT_EQ(Vram_Address, 0x8000);
}

TEST_F(Machine_Test, AddressesFrom4000ReachThePictureMemoryByTheirLow14Bits)
{
    Bus_Write(0x2006, 0x61);  // the high byte is not reduced
    Bus_Write(0x2006, 0x08);
    EXPECT_EQ(Vram_Address, 0x6108);
    Bus_Write(0x2007, 0x3C);
    EXPECT_EQ(Video_Memory[0x2108], 0x3C);
    EXPECT_EQ(Vram_Address, 0x6109);

    Vram_Address = 0xFFFF;
    Video_Memory[0x3FFF] = 0x4D;
    Vram_First_Read = False16;
    EXPECT_EQ(Bus_Read(0x2007), 0x4D);
    EXPECT_EQ(Vram_Address, 0x10000);
    Bus_Write(0x2007, 0x5E);  // lands in cell 0; the step gives $10001, reduced once to $8001
    EXPECT_EQ(Video_Memory[0x0000], 0x5E);
    EXPECT_EQ(Vram_Address, 0x8001);
}

TEST_F(Machine_Test, SpriteAddressIsHeldAt255)
{
    Bus_Write(0x2003, 0xFE);
    Bus_Write(0x2004, 0x01);
    Bus_Write(0x2004, 0x02);
    Bus_Write(0x2004, 0x03);
    EXPECT_EQ(Sprite_Memory[0xFE], 0x01);
    EXPECT_EQ(Sprite_Memory[0xFF], 0x03);
    EXPECT_EQ(Sprite_Address, 255);

    Bus_Write(0x2003, 0x10);
    Sprite_Memory[0x10] = 0xAA;
    EXPECT_EQ(Bus_Read(0x2004), 0xAA);
    EXPECT_EQ(Sprite_Address, 0x11);
}

TEST_F(Machine_Test, SpriteDmaCopiesAPageStraightFromMemoryFor513Cycles)
{
    for (int i = 0; i < 256; ++i) Cpu_Memory[0x0200 + i] = static_cast<int16_t>(i ^ 0x5A);
    Bus_Write(0x4014, 2);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(Sprite_Memory[i], i ^ 0x5A);
    EXPECT_EQ(CPU6502::Cycle_Count, 513);

    // Page 8 is a RAM mirror on the bus, but the copy reads the cells themselves.
    Bus_Write(0x4014, 8);
    for (int16_t cell : Sprite_Memory) ASSERT_EQ(cell, 0);

    // Page $20 holds the picture-unit registers; the copy leaves them alone.
    Ppu_Status = 0xC0;
    Cpu_Memory[0xFF00] = 0x42;
    Bus_Write(0x4014, 0x20);
    Bus_Write(0x4014, 0xFF);
    EXPECT_EQ(Ppu_Status, 0xC0);
    EXPECT_EQ(Sprite_Memory[0], 0x42);
    EXPECT_EQ(CPU6502::Cycle_Count, 4 * 513);
}

TEST_F(Machine_Test, JoypadReportsButtonsInOrderAfterAStrobe)
{
    Joypad_Buttons = 0x09;  // A and Start
    Bus_Write(0x4016, 0);
    std::vector<int16_t> reads;
    for (int i = 0; i < 10; ++i) reads.push_back(Bus_Read(0x4016));
    EXPECT_EQ(reads, (std::vector<int16_t>{0x41, 0x40, 0x40, 0x41, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}));
    EXPECT_EQ(Joypad_Shift, 512);

    Joypad_Buttons = 0x80;
    Bus_Write(0x4016, 0x55);
    for (int i = 0; i < 7; ++i) Bus_Read(0x4016);
    EXPECT_EQ(Bus_Read(0x4016), 0x41);  // the eighth read is Right
}

TEST_F(Machine_Test, JoypadBeforeTheFirstStrobeReadsNothing)
{
    Joypad_Buttons = 0xFF;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bus_Read(0x4016), 0x40);
    EXPECT_EQ(Joypad_Shift, 0);
}

}  // namespace
