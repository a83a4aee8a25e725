// Faults from outside the program, met through the desktop window: settings files
// that cannot be read, are not text or are huge, and cartridge files that vanish,
// are folders, are huge or may not be read, loaded while a cartridge runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cartridge/qt/file_lists.h"
#include "core/machine.h"
#include "driver/commands.h"
#include "video/surface.h"
#include "window_fault_support.h"

namespace {

using namespace Window_Fault_Support;
using Dialog_Test_Support::Click_Item;
using Dialog_Test_Support::When_Modal;
using Message = Gui::Qt_Toolkit::Message;

std::string Seeded_Garbage(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// ---- settings file faults ------------------------------------------------------

struct Settings_Fault {
    const char* Name;
    bool Needs_Non_Root;  // file permissions do not hold back root
    // Lays out the fault in the program's folder.
    std::function<void(const std::string& folder)> Make;
    int16_t Frame_Skip;  // as start-up reads it
    int16_t Scale;
    // Whether the settings the commands change are stored in that folder's file.
    bool Stored;
    // The file in use is the one in the user's configuration folder.
    bool In_Config_Folder = false;
};

// The program's fallback for a folder it may not write to.
std::string Config_Folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
}

const std::string Big_Filler = [] {
    std::string text = "[Filler]\n";
    for (int i = 0; text.size() < 10'000'000; ++i)
        text += "entry" + std::to_string(i) + "=some value that nobody reads, kept as it is\n";
    return text;
}();

const Settings_Fault Settings_Faults[] = {
    {"AFolder", false,
     [](const std::string& folder) {
         fs::create_directory(folder + "/kestrano.ini");
         Write_Text(folder + "/kestrano.ini/inside", "[General]\nFrameskip=9\n");
     },
     0, 2, false},
    {"WithoutReadPermission", true,
     [](const std::string& folder) {
         Write_Text(folder + "/kestrano.ini", "[General]\nFrameskip=9\n[Video]\nscale=3\n");
         fs::permissions(folder + "/kestrano.ini", fs::perms::none);
     },
     0, 2, false},
    {"BinaryGarbage", false,
     [](const std::string& folder) { Write_Text(folder + "/kestrano.ini", Seeded_Garbage(65536, 7)); }, 0, 2, true},
    {"GarbageThenSettings", false,
     [](const std::string& folder) {
         Write_Text(folder + "/kestrano.ini",
                    Seeded_Garbage(4096, 11) + "\n[General]\nFrameskip=6\n" + Seeded_Garbage(4096, 12));
     },
     6, 2, true},
    {"TenMegabytes", false,
     [](const std::string& folder) {
         Write_Text(folder + "/kestrano.ini", Big_Filler + "[General]\nFrameskip=12\n[Video]\nscale=3\n");
     },
     12, 3, true},
    {"LinesOf100000Characters", false,
     [](const std::string& folder) {
         const std::string long_text(100'000, 'x');
         Write_Text(folder + "/kestrano.ini", "[Video]\npalette=" + long_text + "\n" + long_text + "\n[" +
                                                  std::string(100'000, 'S') + "]\nkey=value\n" + "[General]\nlastdir=/" +
                                                  std::string(100'000, 'd') + "\nFrameskip=4\n" + long_text + "=" +
                                                  long_text + "\n");
     },
     4, 2, true},
    {"InAReadOnlyFolder", true,
     [](const std::string& folder) {
         Write_Text(folder + "/kestrano.ini", "[General]\nFrameskip=9\n");
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
     },
     // The program does not keep its settings in a folder it may not write; it
     // starts from the user's configuration folder, which holds none.
     0, 2, false},
    {"InAReadOnlyConfigurationFolder", true,
     [](const std::string& folder) {
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         const std::string config = Config_Folder();
         fs::create_directories(config);
         Write_Text(config + "/kestrano.ini", "[General]\nFrameskip=5\n[Video]\nscale=3\n");
         fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec);
     },
     5, 3, false, true},
};

class Settings_Faults_At_Start_Up : public Window_Fixture, public ::testing::WithParamInterface<Settings_Fault> {
protected:
    // The configuration folder that the program falls back on lies in a home of
    // the test's own.
    void SetUp() override
    {
        Window_Fixture::SetUp();
        saved_home = qgetenv("HOME");
        home = folder + ".home";
        fs::create_directory(home);
        qputenv("HOME", QByteArray::fromStdString(home));
        QStandardPaths::setTestModeEnabled(true);
    }

    void TearDown() override
    {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", saved_home);
        Window_Fixture::TearDown();
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(home, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(home, ignored);
    }

    std::string Settings_File() const
    {
        return GetParam().In_Config_Folder ? Config_Folder() + "/kestrano.ini" : Ini_File();
    }

    // The settings file as its own bytes, or its listing when it is a folder. A
    // file without read permission lends it for the look.
    std::string Snapshot() const
    {
        const std::string path = Settings_File();
        if (fs::is_directory(path)) {
            std::string shot = "folder:";
            for (const auto& entry : fs::directory_iterator(path))
                shot += entry.path().filename().string() + "=" + Read_Text(entry.path().string()) + ";";
            return shot;
        }
        const fs::perms mode = fs::status(path).permissions();
        fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
        std::string shot = Read_Text(path);
        fs::permissions(path, mode);
        return shot;
    }

    QByteArray saved_home;
    std::string home;
};

TEST_P(Settings_Faults_At_Start_Up, TheProgramStartsReadsWhatItCanAndKeepsTheFile)
{
    const Settings_Fault& c = GetParam();
    if (c.Needs_Non_Root && Running_As_Root())
        GTEST_SKIP() << "running as root: root reads and writes every file and folder, so this fault cannot be made";
    c.Make(folder);
    struct stat before_status {};
    ASSERT_EQ(stat(Settings_File().c_str(), &before_status), 0);

    Start();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Emu::Frame_Skip, c.Frame_Skip);
    EXPECT_EQ(Emu::Window_Scale, c.Scale);
    EXPECT_EQ(Emu::Cycles_Per_Line, 40);
    EXPECT_EQ(Icon_Names(Shown_Icons()), std::vector<std::string>{"imgstop"});

    // A few commands that write settings, and the Load ROM window, which reads one.
    QTest::keyClick(window.get(), '+');
    Action(Emu::menu_pal4)->trigger();
    Action(Emu::Menu_Video_Scale1)->trigger();
    Action(Emu::cpuorbel)->trigger();
    When_Modal([](QWidget* modal) {
        auto* open = qobject_cast<Gui::OpenROM*>(modal);
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(open->Boton_Cancel, Qt::LeftButton);
    });
    Action(Emu::Menu_File_Open)->trigger();

    ASSERT_EQ(toolkit.Messages.size(), 1u);
    EXPECT_EQ(toolkit.Messages[0].Text, "You Need to Restart Kestrano, to change CPU core!");
    EXPECT_EQ(Emu::Frame_Skip, c.Frame_Skip + 1);
    EXPECT_EQ(Emu::Window_Scale, 1);
    EXPECT_EQ(Icon_Names(Shown_Icons()), std::vector<std::string>{"imgload"});

    // Restore what the fault took away only now, to look at the file.
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    struct stat after_status {};
    ASSERT_EQ(stat(Settings_File().c_str(), &after_status), 0) << "the settings file is gone";
    EXPECT_EQ(before_status.st_mode, after_status.st_mode) << "the file changed its kind or its permissions";
    if (c.Stored) {
        const std::string after = Read_Text(Settings_File());
        EXPECT_EQ(Ini_Declarations::Ini_Read("General", "frameskip"), std::to_string(c.Frame_Skip + 1));
        EXPECT_EQ(Ini_Declarations::Ini_Read("Video", "palette"), "red");
        EXPECT_EQ(Ini_Declarations::Ini_Read("Video", "scale"), "1");
        EXPECT_EQ(Ini_Declarations::Ini_Read("CPU", "Core"), "orbel");
        EXPECT_EQ(Parse_Settings(after).Get("CPU", "Core"), "orbel");
    }
}

// The bytes of a settings file the program can read are kept: unchanged when it
// could not be written, else every line but those of the written keys.
TEST_P(Settings_Faults_At_Start_Up, AReadableFileIsNeverDestroyed)
{
    const Settings_Fault& c = GetParam();
    if (c.Needs_Non_Root && Running_As_Root())
        GTEST_SKIP() << "running as root: root reads and writes every file and folder, so this fault cannot be made";
    c.Make(folder);
    const std::string before = Snapshot();

    Start();
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.get(), '+');
    QTest::keyClick(window.get(), '-');
    Action(Emu::menu_pal6)->trigger();
    Action(Emu::Menu_Video_Scale3)->trigger();
    Action(Emu::Menu_Video_Speed)->trigger();

    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    const std::string after = Snapshot();
    if (c.Stored) {
        EXPECT_TRUE(Keeps_Other_Lines(before, after, {"core", "palette", "frameskip", "scale", "speedlimit"}))
            << "a line of the old file was lost";
        EXPECT_EQ(Parse_Settings(after).Get("Video", "palette"), "quenloft");
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Settings_Faults_At_Start_Up, ::testing::ValuesIn(Settings_Faults),
                         [](const auto& test) { return std::string(test.param.Name); });

// ---- cartridge faults while a cartridge runs ----------------------------------

// Runs the tiny cartridge in the window; once three frames were drawn, the action
// runs among the events of one of the loop's DoEvents calls; three frames after it
// the Pause entry ends the run.
class Load_While_Running : public Window_Fixture {
protected:
    void SetUp() override
    {
        Window_Fixture::SetUp();
        Write_Text(Ini_File(), "[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\nspeedlimit=off\n[General]\nlastdir=" +
                                   folder + "\n");
        Write_Text(Path("tiny.nes"), Background_Cartridge());
        Start();
    }

    void Run(const std::function<void()>& action)
    {
        int frames = 0;
        int16_t last_line = 0;
        int phase = 0;
        bool busy = false;
        toolkit.On_DoEvents = [&] {
            if (busy || !Emu::Loop_Active()) return;
            const bool drawn = Emu::Line_Counter == 8 && last_line != 8;
            last_line = Emu::Line_Counter;
            if (!drawn) return;
            ++frames;
            if (phase == 0 && frames == 3) {
                phase = 1;
                Before = Emu::Pant[0].Pixels;
                QMetaObject::invokeMethod(
                    window.get(),
                    [&] {
                        busy = true;
                        Reset_Runs_Before = CPU6502::Cpu_Memory[2];
                        action();
                        busy = false;
                        Messages = toolkit.Messages;
                        frames = 0;
                        phase = 2;
                    },
                    Qt::QueuedConnection);
            } else if (phase == 2 && frames == 3) {
                phase = 3;
                After = Emu::Pant[0].Pixels;
                Running_After = Emu::Running != 0 && Emu::Stop_Request == 0;
                Menus_After = {Action(Emu::Menu_Emu_Start)->isEnabled(), Action(Emu::Menu_Emu_Pause)->isEnabled(),
                               Action(Emu::Menu_Emu_Pause)->isChecked(), Action(Emu::Menu_Emu_Reset)->isEnabled()};
                Icons_After = Icon_Names(Shown_Icons());
                QMetaObject::invokeMethod(
                    window.get(), [this] { Action(Emu::Menu_Emu_Pause)->trigger(); }, Qt::QueuedConnection);
            }
        };
        window->Open_Later(QString::fromStdString(Path("tiny.nes")));
        QElapsedTimer guard;
        guard.start();
        while (phase < 3 && guard.elapsed() < 20000) QCoreApplication::processEvents();
        toolkit.On_DoEvents = nullptr;
        EXPECT_EQ(phase, 3) << "the run did not get through";
        while (Emu::Loop_Active() && guard.elapsed() < 20000) QCoreApplication::processEvents();
        EXPECT_FALSE(Emu::Loop_Active());
    }

    // The Load ROM window answered from a timer: the file clicked, the fault made,
    // then the load button.
    void Load_Through_The_Window(const std::string& name, const std::function<void()>& between)
    {
        When_Modal([this, name, between](QWidget* modal) {
            auto* open = qobject_cast<Gui::OpenROM*>(modal);
            ASSERT_NE(open, nullptr);
            QListWidgetItem* item = nullptr;
            for (int i = 0; i < open->Archivos->count(); ++i)
                if (open->Archivos->item(i)->text().toStdString() == name) item = open->Archivos->item(i);
            if (item == nullptr) {
                ADD_FAILURE() << name << " is not listed";
                QTest::mouseClick(open->Boton_Cancel, Qt::LeftButton);
                return;
            }
            Click_Item(open->Archivos, item);
            if (between) between();
            QTest::mouseClick(open->Boton_Abrir, Qt::LeftButton);
        });
        Action(Emu::Menu_File_Open)->trigger();
    }

    // A failed load resumes the cartridge that ran before, from where it stopped,
    // with the whole picture drawn again.
    void Expect_The_Previous_Cartridge_Resumed(const std::string& message)
    {
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, message);
        EXPECT_EQ(Messages[0].Style, Toolkit::vbCritical);
        EXPECT_EQ(Messages[0].Title, "Sorry");
        EXPECT_TRUE(Running_After);
        EXPECT_EQ(Menus_After, (std::vector<bool>{false, true, false, true}));
        EXPECT_EQ(Icons_After, std::vector<std::string>{"imgplay"});
        EXPECT_NE(Emu::Rom_Loaded, 0);
        EXPECT_EQ(CPU6502::Cpu_Memory[2], Reset_Runs_Before) << "the previous cartridge was reset";
        EXPECT_EQ(Reset_Runs_Before, 1);
        ASSERT_EQ(After.size(), Before.size());
        EXPECT_TRUE(After == Before) << "the picture was not drawn again in full";
        EXPECT_NE(std::count(Before.begin(), Before.end(), Emu::Black), static_cast<long>(Before.size()))
            << "the tiny cartridge's picture is all black";
    }

    std::vector<uint32_t> Before, After;
    std::vector<Message> Messages;
    bool Running_After = false;
    std::vector<bool> Menus_After;
    std::vector<std::string> Icons_After;
    int16_t Reset_Runs_Before = 0;
};

struct Cartridge_Fault {
    const char* Name;
    const char* File;     // as listed and clicked
    bool Needs_Non_Root;  // file permissions do not hold back root
    std::function<void(const std::string& path)> Before_Show;
    std::function<void(const std::string& path)> Between_Click_And_Load;
};

void Sparse(const std::string& path, const std::string& start, uintmax_t size)
{
    Write_Text(path, start);
    fs::resize_file(path, size);
}

constexpr uintmax_t Hundred_Megabytes = 100u << 20;

const Cartridge_Fault Cartridge_Faults[] = {
    {"VanishesBetweenClickAndLoad", "gone.nes", false,
     [](const std::string& path) { Write_Text(path, Background_Cartridge()); },
     [](const std::string& path) { fs::remove(path); }},
    {"BecomesAFolderNamedLikeACartridge", "dir.nes", false,
     [](const std::string& path) { Write_Text(path, Background_Cartridge()); },
     [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
         Write_Text(path + "/inside.nes", Background_Cartridge());
     }},
    {"HundredMegabytesWithoutAHeader", "big.nes", false,
     [](const std::string& path) { Sparse(path, "", Hundred_Megabytes); }, nullptr},
    {"WithoutReadPermission", "locked.nes", true,
     [](const std::string& path) {
         Write_Text(path, Background_Cartridge());
         fs::permissions(path, fs::perms::none);
     },
     nullptr},
};

class Cartridge_Faults_In_The_Window : public Load_While_Running,
                                       public ::testing::WithParamInterface<Cartridge_Fault> {};

TEST_P(Cartridge_Faults_In_The_Window, FailedLoadReportsAndResumesThePreviousCartridge)
{
    const Cartridge_Fault& c = GetParam();
    if (c.Needs_Non_Root && Running_As_Root())
        GTEST_SKIP() << "running as root: root reads every file, so no cartridge can be made unreadable";
    const std::string path = Path(c.File);
    c.Before_Show(path);
    Run([&] {
        Load_Through_The_Window(c.File, [&] {
            if (c.Between_Click_And_Load) c.Between_Click_And_Load(path);
        });
    });
    Expect_The_Previous_Cartridge_Resumed("Error Opening (" + Gui::Upper_Name(QString::fromLatin1(c.File)) +
                                          "), please check this file!.");
}

INSTANTIATE_TEST_SUITE_P(Faults, Cartridge_Faults_In_The_Window, ::testing::ValuesIn(Cartridge_Faults),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(Load_While_Running, DroppedFolderNamedLikeACartridgeIsRefused)
{
    fs::create_directory(Path("dropped.nes"));
    Run([&] { Emu::Load_File_And_Start(Path("dropped.nes")); });
    Expect_The_Previous_Cartridge_Resumed("Error Opening (dropped.nes), please check this file!.");
}

// A header claiming 255 PRG and 255 CHR banks of mapper 0 is a cartridge the reader
// accepts: it reads the 6,266,880 bytes announced, and the mapping copies no bank
// of a count it does not know, so the machine keeps the previous program and
// patterns and starts that program from its reset vector.
TEST_F(Load_While_Running, HundredMegabytesClaiming255BanksStartsThePreviousProgramAgain)
{
    Sparse(Path("banks.nes"), std::string("NES\x1A\xFF\xFF\x00\x00", 8), Hundred_Megabytes);
    std::vector<int16_t> program_before;
    std::vector<int16_t> patterns_before;
    Run([&] {
        program_before.assign(CPU6502::Cpu_Memory + 0x8000, CPU6502::Cpu_Memory + 0x10000);
        patterns_before.assign(NES_Hardware::Video_Memory, NES_Hardware::Video_Memory + 0x2000);
        Load_Through_The_Window("banks.nes", nullptr);
    });
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Declaraciones::Rom_Data_Size, 255 * 24576);
    EXPECT_EQ(Declaraciones::Rom_Data.size(), 255u * 24576u + 1u);
    EXPECT_TRUE(std::equal(program_before.begin(), program_before.end(), CPU6502::Cpu_Memory + 0x8000));
    EXPECT_TRUE(std::equal(patterns_before.begin(), patterns_before.end(), NES_Hardware::Video_Memory));
    EXPECT_EQ(CPU6502::Cpu_Memory[2], Reset_Runs_Before + 1) << "the program did not start again";
    EXPECT_TRUE(Running_After);
    EXPECT_EQ(Menus_After, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(Icons_After, std::vector<std::string>{"imgplay"});
}

}  // namespace
