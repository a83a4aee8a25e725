// A command storm: while the demo cartridge runs in the real window, a long seeded
// random sequence of the window's commands and keys is issued from inside the
// frame loop's DoEvents (or, while paused, from the idle window), and after every
// step the run state, the menus, the status icons, the video options and the
// settings file are checked against a model of what each command does.
//
// KESTRANO_STORM_STEPS sets the number of steps of each run (CTest runs a shorter
// default).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/qt/file_lists.h"
#include "driver/commands.h"
#include "window_fault_support.h"

namespace {

using namespace Window_Fault_Support;
using Dialog_Test_Support::Click_Item;
using Dialog_Test_Support::Double_Click_Item;
using Dialog_Test_Support::When_Modal;
using Message = Gui::Qt_Toolkit::Message;

// The nesting watch. Handler_Depth counts the storm's command handlers in
// progress; Activation_Depth is the depth at which the current activation of the
// frame loop ran its first instruction. An instruction run deeper than that is
// run by a second activation nested inside a command.
int Handler_Depth = 0;
int Activation_Depth = -1;
long Nested_Instructions = 0;

void Watch_Instruction()
{
    if (Activation_Depth < 0)
        Activation_Depth = Handler_Depth;
    else if (Handler_Depth > Activation_Depth)
        ++Nested_Instructions;
}

struct Storm_Case {
    const char* Name;
    uint32_t Seed;
    bool Limit_Speed;  // on from start-up, and never toggled by the storm
    int Default_Steps;
};

enum class Step {
    Start,            // the Start command (its entry is disabled while a cartridge runs or is paused)
    Pause,            // the Pause entry
    Reset,            // the Reset entry
    Palette,          // a palette entry
    Palette_Command,  // menu_pal_Click called directly
    Core,             // a CPU-core entry
    Mask,             // "Use Video Mask"
    Speed,            // "Limit Speed"
    Scale,            // a window size entry
    Plus,             // the "+" key
    Minus,            // the "-" key
    Joypad,           // a joypad key pressed or released, sometimes with Shift held
    Load_Good,        // Load ROM window: a good cartridge clicked, then load (or a double click)
    Load_Bad,         // Load ROM window: a bad file clicked, then load (or a double click)
    Load_Cancel,      // Load ROM window: maybe a click, then the cancel button
    Load_Close,       // Load ROM window: maybe a click, then the close control
    Load_Again,       // Load ROM window: the load button without a click
    Help_Keys,        // "&Keys", closed by its button or its close control
    Help_About,       // "&About", likewise
};

struct Step_Kind {
    Step What;
    const char* Name;
    int Weight;  // how often the storm picks it
};

constexpr Step_Kind Step_Kinds[] = {
    {Step::Start, "Start", 3},         {Step::Pause, "Pause", 14},
    {Step::Reset, "Reset", 6},         {Step::Palette, "Palette", 6},
    {Step::Palette_Command, "Palette_Command", 2}, {Step::Core, "Core", 2},
    {Step::Mask, "Mask", 4},           {Step::Speed, "Speed", 3},
    {Step::Scale, "Scale", 3},         {Step::Plus, "Plus", 6},
    {Step::Minus, "Minus", 6},         {Step::Joypad, "Joypad", 14},
    {Step::Load_Good, "Load_Good", 3}, {Step::Load_Bad, "Load_Bad", 3},
    {Step::Load_Cancel, "Load_Cancel", 2}, {Step::Load_Close, "Load_Close", 1},
    {Step::Load_Again, "Load_Again", 1}, {Step::Help_Keys, "Help_Keys", 1},
    {Step::Help_About, "Help_About", 1},
};

// The cartridge files of the storm's folder and what loading each gives.
struct Cartridge_File {
    const char* Name;
    bool Good;
    const char* Failure;  // message text when not good; empty for "Error Opening (...)"
};

constexpr Cartridge_File Files[] = {
    {"demo.nes", true, ""},
    {"Tiny.NES", true, ""},
    {"mapper64.nes", true, ""},
    {"broken.nes", false, ""},
    {"short.nes", false, ""},
    {"mapper1.nes", false, "Kestrano only supports Mapper #0 Roms in this release!"},
};

constexpr const char* Palette_Settings[8] = {"vsexcite", "lcd",      "bw",      "red",
                                             "pallmoor", "quenloft", "dravish", "kestrano"};
constexpr const char* Palette_Labels[8] = {"VS Excite Bike", "LCD Screen", "Black & White", "Red",
                                           "Pallmoor",       "Quenloft",   "Dravish",       "Kestrano Personal"};
constexpr const char* Palette_Keys[8] = {"VS Excite Bike", "LCD Screen", "Black_White", "Red",
                                         "PALLMOOR",       "Quenloft",   "Dravish",     "Kestrano"};

constexpr std::pair<Qt::Key, int> Joypad_Keys[] = {{Qt::Key_Z, 0},  {Qt::Key_X, 1},    {Qt::Key_A, 2},
                                                   {Qt::Key_S, 3},  {Qt::Key_Up, 4},   {Qt::Key_Down, 5},
                                                   {Qt::Key_Left, 6}, {Qt::Key_Right, 7}};

using Setting = std::pair<std::string, std::string>;

// What the window must show and the settings file must hold.
struct Model {
    bool Running = true;
    const Emu::Control* Icon = &Emu::imgplay;
    int Palette = 8;
    bool Masks = true;
    bool Limit = false;
    int Scale = 1;
    int Frame_Skip = 0;
    std::string Frame_Skip_Label = "0";
    std::string Core = "tamsk";
    uint8_t Joypad = 0;
    std::string Clicked = "demo.nes";  // the file the load button loads
    std::map<Setting, std::string> Ini;
    std::vector<Message> Messages;
};

int Storm_Steps(int default_steps)
{
    if (const char* text = std::getenv("KESTRANO_STORM_STEPS")) {
        const int steps = std::atoi(text);
        if (steps > 0) return steps;
    }
    return default_steps;
}

class Storm : public Window_Fixture, public ::testing::WithParamInterface<Storm_Case> {
protected:
    void SetUp() override
    {
        Window_Fixture::SetUp();
        Handler_Depth = 0;
        Activation_Depth = -1;
        Nested_Instructions = 0;
    }

    void Make_Files(bool limit)
    {
#ifdef KESTRANO_DEMO_NES
        Write_Text(Path("demo.nes"), Read_Text(KESTRANO_DEMO_NES));
#endif
        Write_Text(Path("Tiny.NES"), Background_Cartridge());
        Write_Text(Path("mapper64.nes"), Background_Cartridge(0x44));
        Write_Text(Path("broken.nes"), "not a cartridge at all\n");
        Write_Text(Path("short.nes"), std::string("NES\x1A", 4));
        std::string mapper1 = Background_Cartridge();
        mapper1[6] = 0x10;
        Write_Text(Path("mapper1.nes"), mapper1);
        Write_Text(Ini_File(), "; lines the program does not know stay as they are\n"
                               "[CPU]\nCore=tamsk\n"
                               "[Video]\npalette=kestrano\nmasks=on\nspeedlimit=" +
                                   std::string(limit ? "on" : "off") +
                                   "\nscale=1\n"
                                   "[Extra]\nkeep=this line\n"
                                   "[General]\nFrameskip=0\nlastdir=" +
                                   folder + "\n");
        model.Limit = limit;
        model.Ini = {{{"CPU", "Core"}, "tamsk"},          {{"Video", "palette"}, "kestrano"},
                     {{"General", "Frameskip"}, "0"},     {{"General", "lastdir"}, folder},
                     {{"Video", "speedlimit"}, limit ? "on" : "off"}, {{"Video", "scale"}, "1"}};
    }

    const Cartridge_File& File_Named(const std::string& name) const
    {
        for (const Cartridge_File& file : Files)
            if (Lower(file.Name) == Lower(name)) return file;
        ADD_FAILURE() << "no cartridge file " << name;
        return Files[0];
    }

    // ---- checks --------------------------------------------------------------

    void Check_State()
    {
        using namespace Emu;
        const bool running = model.Running;
        EXPECT_EQ(Loop_Active(), running);
        EXPECT_EQ(Running, To_Bool16(running));
        EXPECT_EQ(Stop_Request, To_Bool16(!running));
        EXPECT_NE(Rom_Loaded, 0);
        // Running: Start disabled, Pause enabled and unchecked, Reset enabled;
        // paused: the same with Pause checked. The window shows the control objects.
        EXPECT_EQ(Menu_Emu_Start.Enabled, False16);
        EXPECT_EQ(Menu_Emu_Pause.Enabled, True16);
        EXPECT_EQ(Menu_Emu_Pause.Checked, To_Bool16(!running));
        EXPECT_EQ(Menu_Emu_Reset.Enabled, True16);
        EXPECT_FALSE(Action(Menu_Emu_Start)->isEnabled());
        EXPECT_TRUE(Action(Menu_Emu_Pause)->isEnabled());
        EXPECT_EQ(Action(Menu_Emu_Pause)->isChecked(), !running);
        EXPECT_TRUE(Action(Menu_Emu_Reset)->isEnabled());
        EXPECT_EQ(Icon_Names(Shown_Icons()), Icon_Names({model.Icon}));

        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(Action(*Palette_Menu[k - 1])->isChecked(), k == model.Palette) << "palette " << k;
        EXPECT_EQ(Palette_Key, Palette_Keys[model.Palette - 1]);
        EXPECT_EQ(window->Label_Of(lblpal)->text().toStdString(), Palette_Labels[model.Palette - 1]);

        EXPECT_EQ(Use_Masks != 0, model.Masks);
        EXPECT_EQ(Action(Menu_Video_Mask)->isChecked(), model.Masks);
        EXPECT_EQ(Limit_Speed != 0, model.Limit);
        EXPECT_EQ(Action(Menu_Video_Speed)->isChecked(), model.Limit);
        EXPECT_EQ(Window_Scale, model.Scale);
        EXPECT_EQ(Action(Menu_Video_Scale1)->isChecked(), model.Scale == 1);
        EXPECT_EQ(Action(Menu_Video_Scale2)->isChecked(), model.Scale == 2);
        EXPECT_EQ(Action(Menu_Video_Scale3)->isChecked(), model.Scale == 3);
        EXPECT_EQ(window->Picture_Area()->size(), QSize(256 * model.Scale, 240 * model.Scale));

        EXPECT_EQ(Frame_Skip, model.Frame_Skip);
        EXPECT_EQ(window->Label_Of(lblfrmskp)->text().toStdString(), model.Frame_Skip_Label);
        EXPECT_EQ(Core_Setting, model.Core);
        EXPECT_EQ(Action(cputamsk)->isChecked(), model.Core == "tamsk");
        EXPECT_EQ(Action(cpuorbel)->isChecked(), model.Core == "orbel");
        EXPECT_EQ(NES_Hardware::Joypad_Buttons, model.Joypad);

        ASSERT_EQ(toolkit.Messages.size(), model.Messages.size());
        for (size_t i = 0; i < model.Messages.size(); ++i) {
            EXPECT_EQ(toolkit.Messages[i].Text, model.Messages[i].Text) << "message " << i;
            EXPECT_EQ(toolkit.Messages[i].Style, model.Messages[i].Style) << "message " << i;
            EXPECT_EQ(toolkit.Messages[i].Title, model.Messages[i].Title) << "message " << i;
        }
        EXPECT_EQ(Nested_Instructions, 0) << "a second activation of the frame loop ran inside a command";
    }

    void Check_Settings()
    {
        const std::string text = Read_Text(Ini_File());
        const Parsed_Settings parsed = Parse_Settings(text);
        EXPECT_EQ(parsed.Problems, std::vector<std::string>{});
        for (const auto& [setting, value] : model.Ini) {
            EXPECT_EQ(parsed.Get(setting.first, setting.second), value) << setting.first << " " << setting.second;
            EXPECT_EQ(Ini_Declarations::Ini_Read(setting.first, setting.second), value)
                << setting.first << " " << setting.second;
        }
        EXPECT_EQ(parsed.Get("Extra", "keep"), "this line");
        EXPECT_EQ(text.rfind("; lines the program does not know stay as they are\n", 0), 0u);
    }

    // ---- steps -----------------------------------------------------------------

    void Expect_Message(const std::string& text, int style, const std::string& title)
    {
        model.Messages.push_back({text, style, title});
    }

    Gui::OpenROM* Load_Window(QWidget* modal)
    {
        auto* open = qobject_cast<Gui::OpenROM*>(modal);
        if (!open) {
            ADD_FAILURE() << "the modal window is not the Load ROM window";
            modal->hide();
        }
        return open;
    }

    void Click_File(Gui::OpenROM* open, const std::string& name)
    {
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < open->Archivos->count(); ++i)
            if (open->Archivos->item(i)->text().toStdString() == name) item = open->Archivos->item(i);
        if (!item) {
            ADD_FAILURE() << name << " is not listed";
            return;
        }
        Click_Item(open->Archivos, item);
    }

    // The load command through its menu entry; the window is answered from a timer.
    enum class Leave { Load, Double_Click, Cancel, Close };
    void Load(const std::string& click, Leave leave)
    {
        When_Modal([this, click, leave](QWidget* modal) {
            Gui::OpenROM* open = Load_Window(modal);
            if (!open) return;
            EXPECT_EQ(open->Directorios->Path().toStdString(), folder);
            if (leave == Leave::Double_Click) {
                for (int i = 0; i < open->Archivos->count(); ++i)
                    if (open->Archivos->item(i)->text().toStdString() == click)
                        Double_Click_Item(open->Archivos, open->Archivos->item(i));
                if (open->isVisible()) {
                    ADD_FAILURE() << "the double click on " << click << " left the window open";
                    open->Boton_Cancel_Click();
                }
                return;
            }
            if (!click.empty()) Click_File(open, click);
            switch (leave) {
            case Leave::Load: QTest::mouseClick(open->Boton_Abrir, Qt::LeftButton); break;
            case Leave::Cancel: QTest::mouseClick(open->Boton_Cancel, Qt::LeftButton); break;
            case Leave::Close: open->close(); break;
            case Leave::Double_Click: break;
            }
        });
        if (!click.empty()) model.Clicked = click;
        if (leave == Leave::Cancel || leave == Leave::Close) {
            model.Running = false;
            model.Icon = &Emu::imgload;
        } else {
            model.Ini[{"General", "lastdir"}] = folder;
            const Cartridge_File& file = File_Named(model.Clicked);
            if (!file.Good) {
                const std::string name = Declaraciones::Rom_File_Name;
                if (*file.Failure)
                    Expect_Message(file.Failure, Toolkit::vbOKOnly, "Not yet...");
                else
                    Expect_Message("Error Opening (" + (click.empty() ? name : Gui::Upper_Name(QString::fromStdString(click))) +
                                       "), please check this file!.",
                                   Toolkit::vbCritical, "Sorry");
            }
            // A failed load keeps the cartridge mapped before, and the Start command runs it on.
            model.Running = true;
            model.Icon = &Emu::imgplay;
        }
        Action(Emu::Menu_File_Open)->trigger();
    }

    void Help(const Emu::Control& entry, bool by_button)
    {
        When_Modal([by_button](QWidget* modal) {
            if (!by_button) {
                modal->close();
                return;
            }
            QPushButton* button = nullptr;
            if (auto* keys = qobject_cast<Gui::Teclas*>(modal)) button = keys->Boton_Aceptar;
            if (auto* about = qobject_cast<Gui::AcercaDe*>(modal)) button = about->Boton_Cerrar;
            if (!button) {
                ADD_FAILURE() << "no button on " << modal->objectName().toStdString();
                modal->hide();
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
        });
        Action(entry)->trigger();
    }

    void Perform(Step step)
    {
        using namespace Emu;
        std::uniform_int_distribution<int> coin(0, 1);
        switch (step) {
        case Step::Start:
            model.Running = true;
            Menu_Emu_Start_Click();
            break;
        case Step::Pause:
            model.Icon = model.Running ? &imgpause : &imgplay;
            model.Running = !model.Running;
            Action(Menu_Emu_Pause)->trigger();
            break;
        case Step::Reset:
            model.Running = true;
            Action(Menu_Emu_Reset)->trigger();
            break;
        case Step::Palette:
        case Step::Palette_Command: {
            const int k = std::uniform_int_distribution<int>(1, 8)(random);
            model.Palette = k;
            model.Ini[{"Video", "palette"}] = Palette_Settings[k - 1];
            if (step == Step::Palette)
                Action(*Palette_Menu[k - 1])->trigger();
            else
                menu_pal_Click(k);
            break;
        }
        case Step::Core: {
            const bool orbel = coin(random) != 0;
            model.Core = orbel ? "orbel" : "tamsk";
            model.Ini[{"CPU", "Core"}] = model.Core;
            Expect_Message("You Need to Restart Kestrano, to change CPU core!", Toolkit::vbOKOnly, "Kestrano");
            Action(orbel ? cpuorbel : cputamsk)->trigger();
            break;
        }
        case Step::Mask:
            model.Masks = !model.Masks;
            Action(Menu_Video_Mask)->trigger();
            break;
        case Step::Speed:
            model.Limit = !model.Limit;
            model.Ini[{"Video", "speedlimit"}] = model.Limit ? "on" : "off";
            Action(Menu_Video_Speed)->trigger();
            break;
        case Step::Scale: {
            const int s = std::uniform_int_distribution<int>(1, 3)(random);
            model.Scale = s;
            model.Ini[{"Video", "scale"}] = std::to_string(s);
            Control* const entries[3] = {&Menu_Video_Scale1, &Menu_Video_Scale2, &Menu_Video_Scale3};
            Action(*entries[s - 1])->trigger();
            break;
        }
        case Step::Plus:
        case Step::Minus: {
            const bool plus = step == Step::Plus;
            if (plus ? model.Frame_Skip < 25 : model.Frame_Skip > 0) {
                model.Frame_Skip += plus ? 1 : -1;
                model.Frame_Skip_Label = std::to_string(model.Frame_Skip);
                model.Ini[{"General", "Frameskip"}] = model.Frame_Skip_Label;
            }
            QTest::keyClick(window.get(), plus ? '+' : '-');
            break;
        }
        case Step::Joypad: {
            const auto& [key, bit] = Joypad_Keys[std::uniform_int_distribution<int>(0, 7)(random)];
            const bool with_modifier = std::uniform_int_distribution<int>(0, 7)(random) == 0;
            const Qt::KeyboardModifier modifier = with_modifier ? Qt::ShiftModifier : Qt::NoModifier;
            if ((model.Joypad >> bit & 1) != 0) {
                if (!with_modifier) model.Joypad = static_cast<uint8_t>(model.Joypad & ~(1 << bit));
                QTest::keyRelease(window.get(), key, modifier);
            } else {
                if (!with_modifier) model.Joypad = static_cast<uint8_t>(model.Joypad | 1 << bit);
                QTest::keyPress(window.get(), key, modifier);
            }
            break;
        }
        case Step::Load_Good:
        case Step::Load_Bad: {
            std::vector<const char*> names;
            for (const Cartridge_File& file : Files)
                if (file.Good == (step == Step::Load_Good)) names.push_back(file.Name);
            const char* name = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
            Load(name, coin(random) != 0 ? Leave::Load : Leave::Double_Click);
            break;
        }
        case Step::Load_Cancel:
        case Step::Load_Close: {
            std::string name;
            if (coin(random) != 0) name = Files[std::uniform_int_distribution<size_t>(0, std::size(Files) - 1)(random)].Name;
            Load(name, step == Step::Load_Cancel ? Leave::Cancel : Leave::Close);
            break;
        }
        case Step::Load_Again:
            Load("", Leave::Load);
            break;
        case Step::Help_Keys:
        case Step::Help_About:
            Help(step == Step::Help_Keys ? Menu_Help_Keys : Menu_Help_About, coin(random) != 0);
            break;
        }
    }

    const Step_Kind& Pick()
    {
        std::vector<int> weights;
        for (const Step_Kind& kind : Step_Kinds)
            weights.push_back(kind.What == Step::Speed && GetParam().Limit_Speed ? 0 : kind.Weight);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        return Step_Kinds[pick(random)];
    }

    // One step of the storm, with the checks of the state it finds.
    void Run_Step()
    {
        if (!Emu::Loop_Active()) Activation_Depth = -1;
        if (Failed) return;
        {
            SCOPED_TRACE("before step " + std::to_string(Steps_Done) + " (after " + Last_Step + ")");
            Check_State();
            Check_Settings();
        }
        if (::testing::Test::HasFailure()) {
            Failed = true;
            return;
        }
        if (Steps_Done >= Total_Steps) {
            // The storm is over: a cartridge still running is paused.
            if (model.Running) {
                model.Running = false;
                model.Icon = &Emu::imgpause;
                ++Handler_Depth;
                Action(Emu::Menu_Emu_Pause)->trigger();
                --Handler_Depth;
            }
            return;
        }
        const Step_Kind& kind = Pick();
        Last_Step = kind.Name;
        if (Emu::Loop_Active()) ++Steps_In_Loop;
        ++Steps_Done;
        ++Handler_Depth;
        Perform(kind.What);
        --Handler_Depth;
        if (!Emu::Loop_Active()) Activation_Depth = -1;
    }

    // Called at the start of every DoEvents. At the frame loop's own calls (not those
    // of a command in progress) it arranges for a step to run among the window's
    // events of this DoEvents, as a user's click would.
    void Loop_Yield()
    {
        Started = true;
        if (!Emu::Loop_Active() || Handler_Depth != Activation_Depth) return;
        if (Failed || Clock.elapsed() > Time_Limit_Ms) {
            if (!Failed) ADD_FAILURE() << "the storm ran out of time after " << Steps_Done << " steps";
            Failed = true;
            Emu::Stop_Request = True16;
            return;
        }
        ++Loop_Yields;
        if (Step_Queued || !model.Running || --Yields_To_Next_Step > 0) return;
        // Anywhere from the very next DoEvents on, so that steps also meet the loop
        // just after a restart.
        Yields_To_Next_Step = std::uniform_int_distribution<int>(1, 6)(random);
        Step_Queued = true;
        QMetaObject::invokeMethod(
            window.get(),
            [this] {
                Step_Queued = false;
                if (Emu::Loop_Active() && Handler_Depth == Activation_Depth) Run_Step();
            },
            Qt::QueuedConnection);
    }

    void Run_Storm()
    {
        const Storm_Case& c = GetParam();
        random.seed(c.Seed);
        Total_Steps = Storm_Steps(c.Default_Steps);
        Make_Files(c.Limit_Speed);
        Start();
        model.Messages.clear();
        ASSERT_EQ(Emu::Limit_Speed != 0, c.Limit_Speed);

        CPU6502::Trace_Hook = Watch_Instruction;
        toolkit.On_DoEvents = [this] { Loop_Yield(); };
        Clock.start();
        window->Open_Later(QString::fromStdString(Path("demo.nes")));
        while (!Failed && (Steps_Done < Total_Steps || Emu::Loop_Active())) {
            QCoreApplication::processEvents();
            if (!Started) {
                if (Clock.elapsed() > 10000) {
                    ADD_FAILURE() << "the frame loop never ran";
                    break;
                }
                continue;
            }
            // Paused: the next command comes from the idle window.
            if (!Emu::Loop_Active() && Handler_Depth == 0) Run_Step();
            if (Clock.elapsed() > Time_Limit_Ms && !Emu::Loop_Active()) {
                ADD_FAILURE() << "the storm ran out of time after " << Steps_Done << " steps";
                break;
            }
        }
        const double seconds = static_cast<double>(Clock.elapsed()) / 1000.0;
        toolkit.On_DoEvents = nullptr;
        CPU6502::Trace_Hook = nullptr;
        if (Failed) return;

        SCOPED_TRACE("after the storm");
        EXPECT_EQ(Steps_Done, Total_Steps);
        Check_State();
        Check_Settings();
        EXPECT_FALSE(model.Running);
        EXPECT_GT(Steps_In_Loop, Total_Steps / 4) << "too few steps were issued from inside the running loop";
        EXPECT_GT(Loop_Yields, Total_Steps) << "the loop hardly ran between the steps";
        std::cout << "[ storm    ] seed " << c.Seed << ", " << Total_Steps << " steps (" << Steps_In_Loop
                  << " inside the running loop), limit speed " << (c.Limit_Speed ? "on" : "off") << ": " << seconds
                  << " s, " << Loop_Yields << " loop yields, " << toolkit.Messages.size() << " messages\n";
        RecordProperty("steps", Total_Steps);
        RecordProperty("milliseconds", static_cast<int>(seconds * 1000));
    }

    static constexpr qint64 Time_Limit_Ms = 250'000;

    std::mt19937 random;
    Model model;
    int Total_Steps = 0;
    int Steps_Done = 0;
    int Steps_In_Loop = 0;
    long Loop_Yields = 0;
    int Yields_To_Next_Step = 1;
    bool Started = false;
    bool Step_Queued = false;
    bool Failed = false;
    std::string Last_Step = "start-up";
    QElapsedTimer Clock;
};

TEST_P(Storm, CommandsAndKeysFromInsideTheRunningLoopKeepTheStateTable)
{
#ifdef KESTRANO_DEMO_NES
    if (!fs::exists(KESTRANO_DEMO_NES)) GTEST_SKIP() << "demo cartridge not built";
    Run_Storm();
#else
    GTEST_SKIP() << "demo cartridge not built";
#endif
}

// The window events that a DoEvents runs must meet the menus and icons as the
// program stands at that moment: the frame loop sets the running state on entry,
// after the last window update, and the first click inside it must already find
// Pause and Reset enabled and the play icon shown.
TEST_F(Window_Fixture, EventsInsideTheLoopsFirstDoEventsSeeTheRunningState)
{
    Write_Text(Path("tiny.nes"), Background_Cartridge());
    Start();
    struct Seen {
        bool Start_Enabled, Pause_Enabled, Pause_Checked, Reset_Enabled;
        std::vector<std::string> Icons;
    };
    std::vector<Seen> seen;
    bool paused_by_entry = false;
    bool armed = false;
    toolkit.On_DoEvents = [&] {
        if (armed || !Emu::Loop_Active()) return;  // once, and not in the load command's own DoEvents
        armed = true;
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                seen.push_back({Action(Emu::Menu_Emu_Start)->isEnabled(), Action(Emu::Menu_Emu_Pause)->isEnabled(),
                                Action(Emu::Menu_Emu_Pause)->isChecked(), Action(Emu::Menu_Emu_Reset)->isEnabled(),
                                Icon_Names(Shown_Icons())});
                Action(Emu::Menu_Emu_Pause)->trigger();
                paused_by_entry = Emu::Stop_Request != 0;
                Emu::Stop_Request = True16;  // ends the loop also when the entry refused the click
            },
            Qt::QueuedConnection);
    };
    window->Open_Later(QString::fromStdString(Path("tiny.nes")));
    QElapsedTimer guard;
    guard.start();
    while (seen.empty() && guard.elapsed() < 10000) QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].Start_Enabled);
    EXPECT_TRUE(seen[0].Pause_Enabled) << "the click on Pause would be refused";
    EXPECT_FALSE(seen[0].Pause_Checked);
    EXPECT_TRUE(seen[0].Reset_Enabled);
    EXPECT_EQ(seen[0].Icons, std::vector<std::string>{"imgplay"});
    EXPECT_TRUE(paused_by_entry) << "the Pause entry chosen in the first DoEvents did nothing";
    QCoreApplication::processEvents();
    EXPECT_FALSE(Emu::Loop_Active());
}

// The load command lets events run while it draws the new cartridge's tiles, after
// the mapping. A click on Pause then must meet the mapped cartridge's entries
// (Pause disabled), not those of the paused cartridge before it: resuming there
// would run the frame loop inside the load, before the load has finished.
TEST_F(Window_Fixture, AClickDuringALoadMeetsTheEntriesOfTheMappedCartridge)
{
    Write_Text(Path("first.nes"), Background_Cartridge());
    Write_Text(Path("second.nes"), Background_Cartridge());
    Start();
    bool paused = false;
    toolkit.On_DoEvents = [&] {
        if (paused || !Emu::Loop_Active()) return;
        paused = true;
        QMetaObject::invokeMethod(window.get(), [] { Emu::Menu_Emu_Pause_Click(); }, Qt::QueuedConnection);
    };
    window->Open_Later(QString::fromStdString(Path("first.nes")));
    QElapsedTimer guard;
    guard.start();
    while (!(paused && !Emu::Loop_Active()) && guard.elapsed() < 10000) QCoreApplication::processEvents();
    ASSERT_TRUE(paused);
    ASSERT_EQ(Emu::Stop_Request, True16);

    bool clicked = false;
    bool pause_enabled = true;
    bool in_click = false;
    bool loop_ran_in_click = false;
    bool stopped = false;
    bool stop_queued = false;
    toolkit.On_DoEvents = [&] {
        if (Emu::Loop_Active()) {
            if (in_click) loop_ran_in_click = true;
            // Every activation is paused again, so that the test ends also when one ran too early.
            if (!stop_queued && Emu::Stop_Request == 0) {
                stop_queued = true;
                QMetaObject::invokeMethod(
                    window.get(),
                    [&] {
                        stop_queued = false;
                        stopped = true;
                        Emu::Menu_Emu_Pause_Click();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        // Start is enabled only between the mapping and the loop's entry.
        if (clicked || Emu::Menu_Emu_Start.Enabled == False16) return;
        clicked = true;
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                in_click = true;
                pause_enabled = Action(Emu::Menu_Emu_Pause)->isEnabled();
                Action(Emu::Menu_Emu_Pause)->trigger();
                in_click = false;
            },
            Qt::QueuedConnection);
    };
    Emu::Load_File_And_Start(Path("second.nes"));
    toolkit.On_DoEvents = nullptr;
    ASSERT_TRUE(clicked) << "the load let no events run after the mapping";
    EXPECT_FALSE(pause_enabled);
    EXPECT_FALSE(loop_ran_in_click) << "the click resumed the frame loop inside the load";
    EXPECT_TRUE(stopped) << "the loaded cartridge did not run";
    EXPECT_FALSE(Emu::Loop_Active());
}

const Storm_Case Storm_Cases[] = {
    {"Seed1", 1, false, 1000},
    {"Seed20240607", 20240607, false, 1000},
    {"Seed777", 777, false, 1000},
    {"Seed1LimitSpeed", 1, true, 300},
    {"Seed777LimitSpeed", 777, true, 300},
};

INSTANTIATE_TEST_SUITE_P(Seeds, Storm, ::testing::ValuesIn(Storm_Cases),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
