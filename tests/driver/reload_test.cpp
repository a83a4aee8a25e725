// Reloading the loaded cartridge file, a load that stays paused, and the check
// that a file being written holds all its header announces.
#include <gtest/gtest.h>

#include <string>

#include "driver/reload.h"
#include "driver_fixture.h"

namespace Driver_Test {
namespace {

using Reload = Driver_Fixture;

TEST_F(Reload, CompleteMeansSignatureAndAllAnnouncedData)
{
    const Bytes whole = Ines_Image(Counting_Program(0x0300));
    struct Case {
        const char* Name;
        Bytes Image;
        bool Complete;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1), false},
        {"header only", Bytes(whole.begin(), whole.begin() + 16), false},
        {"half a header", Bytes(whole.begin(), whole.begin() + 8), false},
        {"empty", {}, false},
        {"no signature",
         [&] {
             Bytes b = whole;
             b[3] = 0;
             return b;
         }(),
         false},
        {"longer than announced",
         [&] {
             Bytes b = whole;
             b.resize(b.size() + 100, 1);
             return b;
         }(),
         true},
        {"no banks at all",
         [&] {
             Bytes b(whole.begin(), whole.begin() + 16);
             b[4] = b[5] = 0;
             return b;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Emu::Cartridge_File_Complete(Write_Image("c.nes", c.Image)), c.Complete);
    }
    EXPECT_FALSE(Emu::Cartridge_File_Complete(folder + "missing.nes"));
    EXPECT_FALSE(Emu::Cartridge_File_Complete(folder));
}

TEST_F(Reload, AMappedCartridgeIsNotedByItsNameOnDiskAndReloadReadsItAgain)
{
    const std::string path = Write_Image("Game.nes", Ines_Image(Counting_Program(0x0300)));
    int noted = 0;
    Emu::On_Cartridge_Mapped = [&] { ++noted; };
    // The Load ROM window hands over the name in upper case.
    Choose_File("GAME.NES");
    Pause_At(5);
    Emu::Menu_File_Open_Click();
    EXPECT_EQ(Emu::Loaded_Cartridge, path);
    EXPECT_EQ(noted, 1);
    EXPECT_NE(Emu::Menu_Emu_Reload.Enabled, 0);
    EXPECT_EQ(CPU6502::Cpu_Memory[0x0300], 1);

    Write_Image("Game.nes", Ines_Image(Counting_Program(0x0301)));
    Pause_At(5);
    Emu::Menu_Emu_Reload_Click();
    EXPECT_EQ(noted, 2);
    EXPECT_EQ(CPU6502::Cpu_Memory[0x0301], 1) << "the new program, from its reset vector";
    EXPECT_EQ(Emu::Loaded_Cartridge, path);

    // A file that turned bad keeps the old cartridge and its name, with the design's message.
    Write_Image("Game.nes", {'b', 'a', 'd'});
    Pause_At(5);
    Emu::Menu_Emu_Reload_Click();
    EXPECT_EQ(noted, 2);
    EXPECT_EQ(Emu::Loaded_Cartridge, path);
    ASSERT_FALSE(Toolkit::Headless::Messages.empty());
    EXPECT_EQ(Toolkit::Headless::Messages.back().Text, "Error Opening (Game.nes), please check this file!.");
}

TEST_F(Reload, ReloadWithNothingLoadedDoesNothing)
{
    Emu::Menu_Emu_Reload_Click();
    EXPECT_EQ(Emu::Rom_Loaded, 0);
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
    EXPECT_FALSE(Emu::Loop_Active());
}

TEST_F(Reload, PausedLoadMapsTheCartridgeAndWaitsForPause)
{
    const std::string path = Write_Image("game.nes", Ines_Image(Counting_Program(0x0300)));
    Emu::Load_File_Paused(path);
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_NE(Emu::Rom_Loaded, 0);
    EXPECT_EQ(CPU6502::Cpu_Memory[0x0300], 0) << "not a single instruction ran";
    EXPECT_EQ(CPU6502::PC, 0xC000);
    EXPECT_NE(Emu::Stop_Request, 0);
    EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, 0);
    EXPECT_NE(Emu::Menu_Emu_Pause.Enabled, 0);
    EXPECT_NE(Emu::Menu_Emu_Pause.Checked, 0);
    EXPECT_NE(Emu::Menu_Emu_Reset.Enabled, 0);
    EXPECT_NE(Emu::imgpause.Visible, 0);

    Pause_At(5);
    Emu::Menu_Emu_Pause_Click();
    EXPECT_EQ(CPU6502::Cpu_Memory[0x0300], 1) << "Pause starts it from its reset vector";

    // A file that cannot be loaded leaves nothing half paused.
    Emu::Rom_Loaded = False16;
    Emu::Load_File_Paused(folder + "missing.nes");
    EXPECT_EQ(Emu::Rom_Loaded, 0);
    EXPECT_NE(Emu::imgstop.Visible, 0);
}

}  // namespace
}  // namespace Driver_Test
