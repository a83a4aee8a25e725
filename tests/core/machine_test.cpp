#include "core/machine.h"

#include <gtest/gtest.h>

#include "core_fixture.h"

namespace {

using namespace CPU6502;
using Core_Test::Machine_Test;

struct Flags {
    int16_t N, V, B, D, I, Z, C;
};

void Set_Flags(const Flags& f)
{
    Flag_N = f.N;
    Flag_V = f.V;
    Flag_B = f.B;
    Flag_D = f.D;
    Flag_I = f.I;
    Flag_Z = f.Z;
    Flag_C = f.C;
}

constexpr int16_t T = True16;
constexpr int16_t F = False16;

TEST_F(Machine_Test, PackStatusPlacesEachFlagAndNeverBit5)
{
    struct Case {
        Flags Set;
        int16_t Packed;
    };
    const Case cases[] = {
        {{F, F, F, F, F, F, F}, 0x00}, {{T, T, T, T, T, T, T}, 0xDF}, {{T, F, F, F, F, F, F}, 0x80},
        {{F, T, F, F, F, F, F}, 0x40}, {{F, F, T, F, F, F, F}, 0x10}, {{F, F, F, T, F, F, F}, 0x08},
        {{F, F, F, F, T, F, F}, 0x04}, {{F, F, F, F, F, T, F}, 0x02}, {{F, F, F, F, F, F, T}, 0x01},
    };
    for (const Case& c : cases) {
        Set_Flags(c.Set);
        EXPECT_EQ(Pack_Status(), c.Packed);
    }
}

TEST_F(Machine_Test, UnpackStatusSetsFlagsTrueAsMinusOneAndIgnoresBit5)
{
    Unpack_Status(0xFF);
    for (int16_t flag : {Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C}) EXPECT_EQ(flag, True16);
    EXPECT_EQ(Pack_Status(), 0xDF);

    Unpack_Status(0x20);
    for (int16_t flag : {Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C}) EXPECT_EQ(flag, False16);

    Unpack_Status(0x81);
    EXPECT_EQ(Flag_N, True16);
    EXPECT_EQ(Flag_C, True16);
    EXPECT_EQ(Flag_Z, False16);
}

TEST_F(Machine_Test, ResetLoadsTheVectorClearsFlagsButKeepsB)
{
    Cpu_Memory[0xFFFC] = 0x00;
    Cpu_Memory[0xFFFD] = 0xC0;
    AC = XR = YR = 0x55;
    SP = 0x10;
    Set_Flags({T, T, T, T, T, T, T});
    Cycle_Count = 77;
    Cpu_Memory[0x0010] = 0x99;

    Reset_CPU();

    EXPECT_EQ(PC, 0xC000);
    EXPECT_EQ(SP, 255);
    EXPECT_EQ(AC, 0);
    EXPECT_EQ(XR, 0);
    EXPECT_EQ(YR, 0);
    EXPECT_EQ(Flag_B, True16);
    EXPECT_EQ(Pack_Status(), 0x10);  // only B survives; I starts clear
    EXPECT_EQ(Cycle_Count, 77);
    EXPECT_EQ(Cpu_Memory[0x0010], 0x99);
}

TEST_F(Machine_Test, NmiPushesPcAndStatusWrappingTheStackInPageOne)
{
    PC = 0xC123;
    SP = 1;
    Cpu_Memory[0xFFFA] = 0x34;
    Cpu_Memory[0xFFFB] = 0x92;
    Set_Flags({T, T, T, T, T, T, T});

    Enter_NMI();

    EXPECT_EQ(Cpu_Memory[0x0101], 0xC1);
    EXPECT_EQ(Cpu_Memory[0x0100], 0x23);
    EXPECT_EQ(Cpu_Memory[0x01FF], 0xCF);  // B cleared before packing, bit 5 clear
    EXPECT_EQ(SP, 254);
    EXPECT_EQ(Flag_B, False16);
    EXPECT_EQ(Flag_I, True16);
    EXPECT_EQ(PC, 0x9234);
}

TEST_F(Machine_Test, NmiPushesThePreviousIAndIgnoresIt)
{
    PC = 0x8000;
    SP = 0xFF;
    Set_Flags({F, F, F, F, F, F, F});
    Enter_NMI();
    EXPECT_EQ(Cpu_Memory[0x01FD], 0x00);
    EXPECT_EQ(Flag_I, True16);

    Enter_NMI();  // entered again with I already set
    EXPECT_EQ(Cpu_Memory[0x01FA], 0x04);
    EXPECT_EQ(SP, 0xF9);
    EXPECT_EQ(Cycle_Count, 0);
}

TEST_F(Machine_Test, NmiAtPcBeyondFfffPushesItsLow16Bits)
{
    PC = 0x10000;
    SP = 0xFF;
    Enter_NMI();
    EXPECT_EQ(Cpu_Memory[0x01FF], 0x00);
    EXPECT_EQ(Cpu_Memory[0x01FE], 0x00);
    EXPECT_EQ(SP, 0xFC);
}

}  // namespace
