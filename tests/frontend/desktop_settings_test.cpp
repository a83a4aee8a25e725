// Our own settings: the window sizes beyond the design's three and "Fit to Screen",
// the recent files, a session that writes nothing, and where the file lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frontend/recent_files.h"
#include "main_form_fixture.h"

namespace Frontend_Test {
namespace {

using Emu::Recent_Files;
using Ini_Declarations::Ini_Read;

using Own_Settings = Main_Form;

TEST_F(Own_Settings, LargerSizesAndFitAreStoredUnderTheirOwnKey)
{
    struct Case {
        const char* Name;
        const char* File;
        int16_t Scale;
        bool Fit;
    };
    const Case cases[] = {
        {"none", "", 2, false},
        {"design scale 3", "[Video]\nscale=3\n", 3, false},
        {"size 5 wins over scale", "[Video]\nscale=1\nsize=5\n", 5, false},
        {"size fit", "[Video]\nscale=3\nsize=fit\n", 3, true},
        {"size 3 is a design size", "[Video]\nscale=1\nsize=3\n", 1, false},
        {"size 7 is no size", "[Video]\nsize=7\n", 2, false},
        {"size Fit is not fit", "[Video]\nsize=Fit\n", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start_With(c.File);
        EXPECT_EQ(Emu::Window_Scale, c.Scale);
        EXPECT_EQ(Emu::Fit_To_Screen, c.Fit);
        EXPECT_EQ(Emu::Menu_Video_Fit.Checked, To_Bool16(c.Fit));
        for (int16_t s = 1; s <= Emu::Max_Window_Scale; ++s)
            EXPECT_EQ(Emu::Scale_Menu[s - 1]->Checked, To_Bool16(!c.Fit && s == c.Scale)) << s;
    }
}

TEST_F(Own_Settings, ChoosingASizeStoresItAndADesignSizeClearsTheLargerOne)
{
    Start_With(nullptr);
    Emu::Menu_Video_Size_Click(6);
    EXPECT_EQ(Emu::Window_Scale, 6);
    EXPECT_EQ(Ini_Read("Video", "size"), "6");
    EXPECT_EQ(Ini_Read("Video", "scale"), "");
    Emu::Menu_Video_Fit_Click();
    EXPECT_TRUE(Emu::Fit_To_Screen);
    EXPECT_EQ(Ini_Read("Video", "size"), "fit");
    Emu::Menu_Video_Size_Click(2);
    EXPECT_FALSE(Emu::Fit_To_Screen);
    EXPECT_EQ(Ini_Read("Video", "scale"), "2");
    EXPECT_EQ(Ini_Read("Video", "size"), "");
    Emu::Menu_Video_Size_Click(7);
    Emu::Menu_Video_Size_Click(0);
    EXPECT_EQ(Emu::Window_Scale, 2);

    // A design size chosen with no larger one stored writes only its own key.
    const std::string before = *Contents();
    Emu::Menu_Video_Scale_Click(1);
    std::string expected = before;
    expected.replace(expected.find("scale=2"), 7, "scale=1");
    EXPECT_EQ(*Contents(), expected);
}

TEST_F(Own_Settings, RecentFilesAreOrderedLimitedAndReadBack)
{
    Start_With(nullptr);
    // Longer than the design's 79 characters of a value.
    const std::string deep = folder + "/" + std::string(120, 'd') + "/game.nes";
    for (int i = 1; i <= 12; ++i) Emu::Add_Recent_File(folder + "/g" + std::to_string(i) + ".nes");
    Emu::Add_Recent_File(folder + "/g4.nes");
    Emu::Add_Recent_File(deep);
    Emu::Add_Recent_File("");
    Emu::Add_Recent_File("two\nlines");
    ASSERT_EQ(Recent_Files.size(), Emu::Max_Recent_Files);
    EXPECT_EQ(Recent_Files[0], deep);
    EXPECT_EQ(Recent_Files[1], folder + "/g4.nes");
    EXPECT_EQ(Recent_Files[2], folder + "/g12.nes");
    EXPECT_EQ(Recent_Files[9], folder + "/g5.nes");

    const std::vector<std::string> kept = Recent_Files;
    Emu::Read_Recent_Files();
    EXPECT_EQ(Recent_Files, kept);

    Emu::Remove_Recent_File(folder + "/g12.nes");
    Emu::Read_Recent_Files();
    ASSERT_EQ(Recent_Files.size(), 9u);
    EXPECT_EQ(Recent_Files[2], folder + "/g11.nes");

    Emu::Clear_Recent_Files();
    Emu::Read_Recent_Files();
    EXPECT_TRUE(Recent_Files.empty());
}

TEST_F(Own_Settings, RecentFilesReadSkipRepeatsAndGaps)
{
    Put("[Recent]\nfile1=/a.nes\nfile2=\nfile3=/b.nes\nfile4=/a.nes\nfile11=/c.nes\n");
    Emu::Read_Recent_Files();
    EXPECT_EQ(Recent_Files, (std::vector<std::string>{"/a.nes", "/b.nes"}));
}

TEST_F(Own_Settings, AReadOnlySessionWritesNothingAndStillKeepsItsState)
{
    const std::string settings = "[video]\npalette = red\n; a note\n[General]\nFrameskip=4\n";
    Put(settings);
    Reset_Main_Form_State();
    Ini_Declarations::Settings_Read_Only = true;
    Emu::Form_Load();
    Emu::Form_KeyPress('+');
    Emu::menu_pal_Click(2);
    Emu::cpuorbel_Click();
    Emu::Menu_Video_Size_Click(5);
    Emu::Menu_Video_Speed_Click();
    Emu::Add_Recent_File("/x.nes");
    EXPECT_EQ(*Contents(), settings);
    EXPECT_EQ(Emu::Frame_Skip, 5);
    EXPECT_EQ(Emu::Window_Scale, 5);
    EXPECT_EQ(Recent_Files, std::vector<std::string>{"/x.nes"});
    EXPECT_EQ(Ini_Read("Video", "palette"), "red") << "reads still see the file";
}

TEST_F(Own_Settings, TheSettingsFolderDependsOnHowTheProgramWasStarted)
{
    const std::string config = folder + "/home/.config/kestrano";
    const std::string read_only = folder + "/read-only";
    fs::create_directories(read_only);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* Name;
        std::string Program_Folder;
        bool Installed;
        bool Beside;
    };
    const Case cases[] = {
        {"build tree or portable folder", folder, false, true},
        {"installed, even in a writable folder", folder, true, false},
        {"a folder that may not be written", read_only, false, geteuid() == 0},
        {"a folder that is not there", folder + "/gone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string chosen = Ini_Declarations::Choose_Settings_Folder({c.Program_Folder, config, c.Installed});
        EXPECT_EQ(chosen, c.Beside ? "" : config);
        if (!c.Beside) {
            EXPECT_TRUE(fs::is_directory(config));
        }
    }
    fs::permissions(read_only, fs::perms::owner_all);
}

}  // namespace
}  // namespace Frontend_Test
