// A process killed in the middle of a burst of settings writes always leaves a
// file that parses and holds, for each key, a value that was really written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "frontend/settings.h"
#include "frontend/toolkit.h"
#include "support/reset_state.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class Settings_Crash : public ::testing::Test {
protected:
    void SetUp() override
    {
        Test_Support::Reset_Program_State();
        folder = Test_Support::Make_Scratch_Folder("kestrano-crash");
        ASSERT_FALSE(folder.empty());
        Toolkit::Headless::App_Folder = folder;
    }
    void TearDown() override
    {
        Test_Support::Reset_Program_State();
        Test_Support::Remove_Scratch_Folder(folder);
    }
    std::string folder;
};

[[noreturn]] void Write_Forever()
{
    for (int generation = 1;; ++generation) {
        Ini_Declarations::Ini_Write("General", "Frameskip", std::to_string(generation % 26));
        Ini_Declarations::Ini_Write("CPU", "Core", generation % 2 ? "orbel" : "tamsk");
        Ini_Declarations::Ini_Write("General", "lastdir", "/roms/" + std::to_string(generation));
    }
}

bool Is_Whole_Number_Up_To(const std::string& text, int most)
{
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return std::stoi(text) <= most;
}

TEST_F(Settings_Crash, KilledWritesLeaveOldOrNewValues)
{
    const std::string original = "; kept as it was\n[Keep]\nkeep=yes\n[General]\nFrameskip=0\nlastdir=/roms/0\n"
                                 "[CPU]\nCore=tamsk\n";
    {
        std::ofstream(folder + "/kestrano.ini") << original;
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) Write_Forever();
        usleep(200 + random() % 3000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        EXPECT_EQ(Ini_Declarations::Ini_Read("Keep", "keep"), "yes") << "round " << round;
        std::string frameskip = Ini_Declarations::Ini_Read("General", "frameskip");
        EXPECT_TRUE(Is_Whole_Number_Up_To(frameskip, 25)) << "round " << round << ": '" << frameskip << "'";
        std::string core = Ini_Declarations::Ini_Read("CPU", "Core");
        EXPECT_TRUE(core == "tamsk" || core == "orbel") << "round " << round << ": '" << core << "'";
        std::string lastdir = Ini_Declarations::Ini_Read("General", "Lastdir");
        EXPECT_EQ(lastdir.rfind("/roms/", 0), 0u) << "round " << round << ": '" << lastdir << "'";
        std::ifstream in(folder + "/kestrano.ini");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().rfind("; kept as it was\n[Keep]\nkeep=yes\n", 0), 0u) << "round " << round;
    }
}

}  // namespace
