// Run control and the load command: the state table, the status icons, the
// load failure messages and the single activation of the frame loop.
#include "driver_fixture.h"

namespace Driver_Test {
namespace {

constexpr uint16_t Marker_A = 0x0300;  // resets seen by cartridge A
constexpr uint16_t Marker_B = 0x0301;  // resets seen by cartridge B

using Toolkit::Headless::Message;

const char* Visible_Icon()
{
    int shown = 0;
    const char* name = "none";
    const std::pair<const Emu::Control*, const char*> icons[] = {
        {&Emu::imgload, "imgload"}, {&Emu::imgstop, "imgstop"}, {&Emu::imgpause, "imgpause"}, {&Emu::imgplay, "imgplay"}};
    for (const auto& [icon, icon_name] : icons)
        if (icon->Visible != 0) {
            ++shown;
            name = icon_name;
        }
    return shown == 1 ? name : "several";
}

std::vector<std::string> Message_Texts()
{
    std::vector<std::string> texts;
    for (const Message& m : Toolkit::Headless::Messages)
        texts.push_back(m.Text + " | " + std::to_string(m.Style) + " | " + m.Title);
    return texts;
}

const std::string Error_Opening_Missing = "Error Opening (MISSING.NES), please check this file!. | 16 | Sorry";
const std::string Not_Mapper_0 = "Kestrano only supports Mapper #0 Roms in this release! | 0 | Not yet...";
const std::string No_Cartridge = "An Error Ocured while trying to process this ROM | 48 | Kestrano ";

class Commands : public Driver_Fixture {
protected:
    void SetUp() override
    {
        Driver_Fixture::SetUp();
        Write_Image("A.NES", Ines_Image(Counting_Program(Marker_A)));
        Write_Image("B.NES", Ines_Image(Counting_Program(Marker_B)));
        Write_Image("B64.NES", Ines_Image(Counting_Program(Marker_B), 0x00, 0x44));
        Write_Image("B65.NES", Ines_Image(Counting_Program(Marker_B), 0x01, 0x44));
        Write_Image("MAPPER1.NES", Ines_Image(Counting_Program(Marker_B), 0x10, 0x00));
        Bytes unsigned_image = Ines_Image(Counting_Program(Marker_B));
        unsigned_image[3] = 0x00;
        Write_Image("NOSIG.NES", unsigned_image);
    }

    // Loads A through the load command and lets it run `passes` passes; then
    // `in_loop` runs inside that DoEvents call (the loop suspended beneath it).
    void Load_A_And_Run(int passes, const std::function<void()>& in_loop)
    {
        Choose_File("A.NES");
        int count = 0;
        bool done = false;
        hook = [&] {
            if (done || !Emu::Loop_Active() || ++count != passes) return;
            done = true;
            in_loop();
        };
        Emu::Menu_File_Open_Click();
        hook = nullptr;
    }

    int16_t Memory(uint16_t address) const { return CPU6502::Cpu_Memory[address]; }
};

// The first load, from a program that has no cartridge yet.
struct First_Load_Case {
    const char* File;  // nullptr: the user cancels
    bool Runs;
    const char* Icon_After;
    std::vector<std::string> Messages;
};

class First_Load : public Commands, public ::testing::WithParamInterface<First_Load_Case> {};

TEST_P(First_Load, OutcomeOfTheFirstLoad)
{
    const First_Load_Case c = GetParam();
    if (c.File) Choose_File(c.File);
    int loop_yields = 0;
    bool checked_running = false;
    hook = [&] {
        if (!Emu::Loop_Active()) return;
        if (++loop_yields == 5) {
            EXPECT_EQ(Emu::Running, True16);
            EXPECT_EQ(Emu::Stop_Request, False16);
            EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, False16);
            EXPECT_EQ(Emu::Menu_Emu_Pause.Enabled, True16);
            EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, False16);
            EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, True16);
            EXPECT_STREQ(Visible_Icon(), "imgplay");
            checked_running = true;
            Emu::Menu_Emu_Pause_Click();
        }
    };
    Emu::Menu_File_Open_Click();

    EXPECT_EQ(Message_Texts(), c.Messages);
    EXPECT_STREQ(Visible_Icon(), c.Icon_After);
    EXPECT_FALSE(Emu::Loop_Active());
    if (c.Runs) {
        EXPECT_TRUE(checked_running);
        EXPECT_EQ(Memory(Marker_A) + Memory(Marker_B), 1);  // started once from its reset vector
        EXPECT_GT(Memory(0x10), 0);
        EXPECT_EQ(Emu::Rom_Loaded, True16);
        // Paused.
        EXPECT_EQ(Emu::Stop_Request, True16);
        EXPECT_EQ(Emu::Running, False16);
        EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, True16);
        EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, True16);
    } else {
        EXPECT_EQ(loop_yields, 0);
        EXPECT_EQ(Emu::Rom_Loaded, False16);
        EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, False16);
        EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, False16);
        EXPECT_EQ(Memory(Marker_B), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, First_Load,
    ::testing::Values(First_Load_Case{"A.NES", true, "imgpause", {}},
                      First_Load_Case{"B64.NES", true, "imgpause", {}},
                      First_Load_Case{"B65.NES", true, "imgpause", {}},
                      First_Load_Case{"MAPPER1.NES", false, "imgplay", {Not_Mapper_0, No_Cartridge}},
                      First_Load_Case{"MISSING.NES", false, "imgplay", {Error_Opening_Missing, No_Cartridge}},
                      First_Load_Case{"NOSIG.NES", false, "imgplay",
                                      {"Error Opening (NOSIG.NES), please check this file!. | 16 | Sorry",
                                       No_Cartridge}},
                      First_Load_Case{nullptr, false, "imgload", {}}));

// Commands given while cartridge A runs (from inside the loop's DoEvents) or
// while it is paused (from outside the loop).
enum class Command { Pause, Reset, Start, Load };

struct Transition_Case {
    const char* Name;
    bool From_Running;
    Command Do;
    const char* File;  // for Load; nullptr cancels
    bool Ends_Running;
    const char* Icon;
    int16_t Pause_Checked;
    int16_t A_Starts, B_Starts;
    std::vector<std::string> Messages;
};

class Transition : public Commands, public ::testing::WithParamInterface<Transition_Case> {};

TEST_P(Transition, StateAfterTheCommand)
{
    const Transition_Case c = GetParam();
    bool issued = false;
    bool in_command = false;
    bool seen_after = false;
    bool opened_paused = false;

    auto issue = [&] {
        issued = true;
        in_command = true;
        if (c.Do == Command::Load) {
            Toolkit::Headless::On_Show_OpenROM = [&] {
                // The emulation stands paused while the window is open.
                opened_paused = Emu::Stop_Request == True16 && Emu::Running == False16 &&
                                Emu::Menu_Emu_Pause.Checked == True16 &&
                                std::string(Visible_Icon()) == "imgpause";
                if (!c.File) return std::string("NO");
                Declaraciones::Rom_Folder = folder;
                Declaraciones::Rom_File_Name = c.File;
                return std::string("SI");
            };
        }
        switch (c.Do) {
        case Command::Pause: Emu::Menu_Emu_Pause_Click(); break;
        case Command::Reset: Emu::Menu_Emu_Reset_Click(); break;
        case Command::Start: Emu::Menu_Emu_Start_Click(); break;
        case Command::Load: Emu::Menu_File_Open_Click(); break;
        }
        in_command = false;
    };

    // The first loop DoEvents after the command shows the state it left.
    auto after_hook = [&] {
        if (!issued || seen_after || !Emu::Loop_Active() || (in_command && c.From_Running)) return;
        seen_after = true;
        EXPECT_TRUE(c.Ends_Running);
        EXPECT_EQ(Emu::Line_Counter, 0) << "the loop starts over";
        EXPECT_EQ(Emu::Running, True16);
        EXPECT_EQ(Emu::Stop_Request, False16);
        EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, False16);
        EXPECT_EQ(Emu::Menu_Emu_Pause.Enabled, True16);
        EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, True16);
        EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, c.Pause_Checked);
        EXPECT_STREQ(Visible_Icon(), c.Icon);
        EXPECT_EQ(Emu::Full_Redraw, True16);
        EXPECT_EQ(Memory(Marker_A), c.A_Starts);
        EXPECT_EQ(Memory(Marker_B), c.B_Starts);
        hook = nullptr;
        Emu::Menu_Emu_Pause_Click();
    };

    Load_A_And_Run(10, [&] {
        hook = after_hook;
        if (c.From_Running)
            issue();
        else
            Emu::Menu_Emu_Pause_Click();
    });
    if (!c.From_Running) {
        ASSERT_FALSE(Emu::Loop_Active());
        hook = after_hook;
        issue();
        hook = nullptr;
    }

    EXPECT_EQ(seen_after, c.Ends_Running);
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_EQ(Message_Texts(), c.Messages);
    EXPECT_TRUE(c.Do != Command::Load || opened_paused) << "the Load ROM window opened while running";
    if (!c.Ends_Running) {
        EXPECT_EQ(Emu::Stop_Request, True16);
        EXPECT_EQ(Emu::Running, False16);
        EXPECT_EQ(Emu::Menu_Emu_Start.Enabled, False16);
        EXPECT_EQ(Emu::Menu_Emu_Pause.Enabled, True16);
        EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, c.Pause_Checked);
        EXPECT_EQ(Emu::Menu_Emu_Reset.Enabled, True16);
        EXPECT_STREQ(Visible_Icon(), c.Icon);
        EXPECT_EQ(Memory(Marker_A), c.A_Starts);
        EXPECT_EQ(Memory(Marker_B), c.B_Starts);
    }
}


INSTANTIATE_TEST_SUITE_P(
    Commands, Transition,
    ::testing::Values(
        Transition_Case{"PauseWhileRunning", true, Command::Pause, nullptr, false, "imgpause", True16, 1, 0, {}},
        Transition_Case{"PauseWhilePausedResumes", false, Command::Pause, nullptr, true, "imgplay", False16, 1, 0, {}},
        Transition_Case{"ResetWhileRunning", true, Command::Reset, nullptr, true, "imgplay", False16, 2, 0, {}},
        Transition_Case{"ResetWhilePaused", false, Command::Reset, nullptr, true, "imgpause", False16, 2, 0, {}},
        Transition_Case{"StartWhileRunning", true, Command::Start, nullptr, true, "imgplay", False16, 1, 0, {}},
        Transition_Case{"LoadWhileRunning", true, Command::Load, "B.NES", true, "imgplay", False16, 1, 1, {}},
        Transition_Case{"LoadWhilePaused", false, Command::Load, "B.NES", true, "imgplay", False16, 1, 1, {}},
        Transition_Case{"LoadMapper64WhileRunning", true, Command::Load, "B64.NES", true, "imgplay", False16, 1, 1,
                        {}},
        Transition_Case{"CancelWhileRunning", true, Command::Load, nullptr, false, "imgload", True16, 1, 0, {}},
        Transition_Case{"CancelWhilePaused", false, Command::Load, nullptr, false, "imgload", True16, 1, 0, {}},
        Transition_Case{"FailedLoadWhileRunning", true, Command::Load, "MISSING.NES", true, "imgplay", False16, 1,
                        0, {Error_Opening_Missing}},
        Transition_Case{"RefusedMapperWhileRunning", true, Command::Load, "MAPPER1.NES", true, "imgplay", False16,
                        1, 0, {Not_Mapper_0}},
        Transition_Case{"RefusedMapperWhilePaused", false, Command::Load, "MAPPER1.NES", true, "imgplay", False16,
                        1, 0, {Not_Mapper_0}}),
    Case_Name<Transition_Case>);

TEST_F(Commands, CancelledLoadWhilePausedIsResumedByPause)
{
    Load_A_And_Run(10, [] { Emu::Menu_Emu_Pause_Click(); });
    Toolkit::Headless::On_Show_OpenROM = nullptr;  // the window answers "NO"
    Emu::Menu_File_Open_Click();
    ASSERT_STREQ(Visible_Icon(), "imgload");
    const int16_t counter = Memory(0x10);
    Pause_At(20);
    Emu::Menu_Emu_Pause_Click();
    EXPECT_EQ(countdown, 0);
    EXPECT_NE(Memory(0x10), counter);
    EXPECT_EQ(Memory(Marker_A), 1);
}

TEST_F(Commands, StartWithoutCartridgeWarnsAndRunsNothing)
{
    bool ran = false;
    hook = [&] { ran = ran || Emu::Loop_Active(); };
    Emu::Menu_Emu_Start_Click();
    EXPECT_FALSE(ran);
    EXPECT_EQ(Message_Texts(), std::vector<std::string>{No_Cartridge});
    EXPECT_STREQ(Visible_Icon(), "imgstop");  // Start changes no icon
}

TEST_F(Commands, ClearScreensBlanksTheSurfacesAndPutsEverySpriteBelowThePicture)
{
    Emu::PSet(Emu::Pant[0], 1, 1, 0xFFFFFF);
    Emu::PSet(Emu::Pant[1], 500, 470, 0xFFFFFF);
    Emu::PSet(Emu::Sprite, 60, 60, 0xFFFFFF);
    for (int i = 0; i < 256; ++i) NES_Hardware::Sprite_Memory[i] = static_cast<int16_t>(i);
    Emu::Clear_Screens();
    EXPECT_TRUE(std::all_of(std::begin(NES_Hardware::Sprite_Memory), std::end(NES_Hardware::Sprite_Memory),
                            [](int16_t v) { return v == 240; }));
    EXPECT_EQ(Emu::Point(Emu::Pant[0], 1, 1), Emu::Black);
    EXPECT_EQ(Emu::Point(Emu::Pant[1], 500, 470), Emu::Black);
    EXPECT_EQ(Emu::Point(Emu::Sprite, 60, 60), Emu::Black);
    EXPECT_EQ(Emu::Full_Redraw, True16);
}

TEST_F(Commands, ResetRefillsSpriteMemoryAndRestartsFromTheResetVector)
{
    Load_A_And_Run(10, [] { Emu::Menu_Emu_Pause_Click(); });
    NES_Hardware::Sprite_Memory[0] = 9;
    CPU6502::Cpu_Memory[0x0700] = 0x55;
    int passes = 0;
    hook = [&] {
        if (!Emu::Loop_Active()) return;
        if (++passes == 1) {
            EXPECT_EQ(NES_Hardware::Sprite_Memory[0], 240);
        }
        if (passes == 3) Emu::Menu_Emu_Pause_Click();
    };
    Emu::Menu_Emu_Reset_Click();
    EXPECT_EQ(Memory(Marker_A), 2);
    EXPECT_EQ(Memory(0x0700), 0x55) << "RAM keeps its contents";
}

TEST_F(Commands, LoadFileAndStartTakesFolderAndNameFromThePath)
{
    std::filesystem::create_directory(folder + "Mixed");
    Write_Image("Mixed/Game.nes", Ines_Image(Counting_Program(Marker_B)));
    Pause_At(3);
    Emu::Load_File_And_Start(folder + "Mixed/Game.nes");
    EXPECT_EQ(Declaraciones::Rom_Folder, folder + "Mixed/");
    EXPECT_EQ(Declaraciones::Rom_File_Name, "Game.nes");
    EXPECT_EQ(countdown, 0);
    EXPECT_EQ(Memory(Marker_B), 1);
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());

    // A path that does not exist: the load failure message, then the running
    // cartridge goes on.
    Pause_At(3);
    Emu::Load_File_And_Start(folder + "nothing.nes");
    EXPECT_EQ(Declaraciones::Rom_File_Name, "nothing.nes");
    ASSERT_EQ(Toolkit::Headless::Messages.size(), 1u);
    EXPECT_EQ(Toolkit::Headless::Messages[0].Text, "Error Opening (nothing.nes), please check this file!.");
    EXPECT_EQ(countdown, 0);
    EXPECT_EQ(Memory(Marker_B), 1);
}

TEST_F(Commands, RomPathSplitsIntoFolderAndName)
{
    const struct {
        const char* Path;
        const char* Folder;
        const char* Name;
    } cases[] = {{"/roms/Sub/Game.nes", "/roms/Sub/", "Game.nes"},
                 {"game.nes", "", "game.nes"},
                 {"/top.nes", "/", "top.nes"},
                 {"rel/a b.NES", "rel/", "a b.NES"}};
    for (const auto& c : cases) {
        Emu::Set_Rom_Path(c.Path);
        EXPECT_EQ(Declaraciones::Rom_Folder, c.Folder) << c.Path;
        EXPECT_EQ(Declaraciones::Rom_File_Name, c.Name) << c.Path;
    }
}

TEST_F(Commands, FailedLoadWhileRunningAsksForAFullRedraw)
{
    Write_Image("EMPTY.NES", {});  // too short for a header
    Load_A_And_Run(10, [&] {
        Emu::Full_Redraw = False16;
        Emu::Sprites_Shown = True16;
        Choose_File("EMPTY.NES");
        Emu::Menu_File_Open_Click();
        EXPECT_EQ(Emu::Full_Redraw, True16);
        EXPECT_EQ(Emu::Sprites_Shown, False16);
        Pause_At(2);
    });
    EXPECT_EQ(countdown, 0) << "the cartridge went on running";
    EXPECT_EQ(Message_Texts(),
              std::vector<std::string>{"Error Opening (EMPTY.NES), please check this file!. | 16 | Sorry"});
}

// Commands issued together in one DoEvents call: the later of a start and a
// pause decides.
struct Together_Case {
    const char* Name;
    std::vector<Command> Commands;
    bool Keeps_Running;
};

class Together : public Commands, public ::testing::WithParamInterface<Together_Case> {};

TEST_P(Together, LaterOfStartAndPauseWins)
{
    const Together_Case c = GetParam();
    int after = 0;
    bool done = false;
    Load_A_And_Run(10, [&] {
        hook = [&] {
            if (!done || !Emu::Loop_Active() || after == 5 || ++after != 5) return;
            Emu::Menu_Emu_Pause_Click();
        };
        for (Command command : c.Commands) {
            if (command == Command::Pause) Emu::Menu_Emu_Pause_Click();
            if (command == Command::Start) Emu::Menu_Emu_Start_Click();
            if (command == Command::Reset) Emu::Menu_Emu_Reset_Click();
        }
        done = true;  // the commands' own DoEvents calls do not count
    });
    EXPECT_EQ(after, c.Keeps_Running ? 5 : 0);
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_EQ(Emu::Running, False16);
    EXPECT_EQ(Emu::Stop_Request, True16);
    EXPECT_EQ(Emu::Menu_Emu_Pause.Checked, True16);
}

INSTANTIATE_TEST_SUITE_P(Commands, Together,
                         ::testing::Values(Together_Case{"StartThenPause", {Command::Start, Command::Pause}, false},
                                           Together_Case{"ResetThenPause", {Command::Reset, Command::Pause}, false},
                                           Together_Case{"PauseThenReset", {Command::Pause, Command::Reset}, true},
                                           Together_Case{"PauseThenResume", {Command::Pause, Command::Pause}, true}),
                         Case_Name<Together_Case>);

// Every command that starts the loop, issued from inside the loop's DoEvents in
// turn: no second activation may appear. A nested activation would run
// instructions while a handler is still in progress.
int Handler_Depth = 0;
long Instructions_In_Handler = 0;
void Count_Instruction()
{
    if (Handler_Depth > 0) ++Instructions_In_Handler;
}

TEST_F(Commands, NoCommandNestsASecondActivation)
{
    Handler_Depth = 0;
    Instructions_In_Handler = 0;
    CPU6502::Trace_Hook = Count_Instruction;
    Choose_File("B.NES");

    const std::vector<std::function<void()>> script = {
        [] { Emu::Menu_Emu_Start_Click(); },
        [] { Emu::Menu_Emu_Reset_Click(); },
        [] { Emu::Menu_Emu_Pause_Click(); Emu::Menu_Emu_Pause_Click(); },
        [] { Emu::Menu_File_Open_Click(); },
        [] { Emu::Load_File_And_Start(Declaraciones::Rom_Folder + "A.NES"); },
        [] { Emu::Menu_Emu_Start_Click(); Emu::Menu_Emu_Reset_Click(); Emu::Menu_Emu_Start_Click(); },
    };
    size_t step = 0;
    int loop_yields = 0;
    int max_depth = 0;
    bool expect_fresh = false;
    std::vector<int16_t> lines_after_restart;
    hook = [&] {
        if (!Emu::Loop_Active()) return;
        if (Handler_Depth > 0) {
            // Only a nested activation runs instructions here; end it.
            if (Instructions_In_Handler > 0) Emu::Stop_Request = True16;
            return;
        }
        ++loop_yields;
        if (expect_fresh) {
            lines_after_restart.push_back(Emu::Line_Counter);
            EXPECT_EQ(Emu::Frame_Counter, 0);
            expect_fresh = false;
        }
        if (loop_yields % 7 != 0) return;
        if (step == script.size()) {
            Emu::Menu_Emu_Pause_Click();
            return;
        }
        ++Handler_Depth;
        max_depth = std::max(max_depth, Handler_Depth);
        script[step++]();
        --Handler_Depth;
        expect_fresh = true;
    };
    Emu::Menu_File_Open_Click();
    CPU6502::Trace_Hook = nullptr;

    EXPECT_EQ(step, script.size());
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(Instructions_In_Handler, 0) << "a command ran the loop inside itself";
    EXPECT_EQ(lines_after_restart, std::vector<int16_t>(script.size(), 0));
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_EQ(Memory(Marker_A), 2);  // its load, the Reset of the last step
    EXPECT_EQ(Memory(Marker_B), 3);  // first load, Reset, the reload
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Commands, QuitEndsTheProgramAtOnce)
{
    EXPECT_EXIT(Emu::Menu_File_Exit_Click(), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            Toolkit::Headless::End_Status = 7;
            Load_A_And_Run(3, [] { Emu::Menu_File_Exit_Click(); });
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace Driver_Test
