// The debugger and trace logger windows under the offscreen platform: the "&Debug" menu, the
// debugger opened at power-on paused at the reset vector, a breakpoint set, hit within its frame
// (the loop pauses there) and stepped over, the registers edited, labels found beside the
// cartridge, the design's mode, the trace logger writing its filtered lines, and the windows'
// places kept in the settings file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/machine.h"
#include "dialog_test_support.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/qt/debugger_window.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/qt_toolkit.h"
#include "frontend/qt/trace_window.h"
#include "support/ines_image.h"
#include "support/reset_state.h"
#include "support/scratch_folder.h"

namespace {

// $C000 LDX #0 / $C002 JSR $C010 / $C005 INX / $C006 STX $0300 / $C009 JMP $C002;
// $C010 LDA #$20 / $C012 STA $0301 / $C015 RTS.
std::vector<uint8_t> Game()
{
    return Test_Support::Ines_Image(1, 1)
        .Fill_Prg(0xEA)
        .Put(0xC000, {0xA2, 0x00, 0x20, 0x10, 0xC0, 0xE8, 0x8E, 0x00, 0x03, 0x4C, 0x02, 0xC0})
        .Put(0xC010, {0xA9, 0x20, 0x8D, 0x01, 0x03, 0x60})
        .Vectors(0xC000, 0xC000, 0xC000)
        .File();
}

class Debugger_In_The_Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialog_Test_Support::App();
        Test_Support::Reset_Program_State();
        folder = Test_Support::Make_Scratch_Folder("kestrano-debugger-gui");
        ASSERT_FALSE(folder.empty());
        toolkit.App_Folder = folder;
        toolkit.On_MsgBox = [](const Gui::Qt_Toolkit::Message&) {};
        cartridge = folder + "/game.nes";
        const std::vector<uint8_t> image = Game();
        std::ofstream(cartridge, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    void TearDown() override
    {
        toolkit.On_DoEvents = nullptr;
        window.reset();
        Full_Console::Unload();
        Test_Support::Reset_Program_State();
        Test_Support::Remove_Scratch_Folder(folder);
    }

    void Start(const std::string& mode = "full")
    {
        window = std::make_unique<Gui::Emu>(toolkit);
        window->Start_Mode = mode;
        window->Start_Up();
        // A run that no stop ends is paused after a while, so that a test fails rather than hangs.
        running.start();
        toolkit.On_DoEvents = [this] {
            if (running.elapsed() > 20000 && Emu::Stop_Request == 0) Emu::Stop_Request = True16;
        };
    }

    // As kestrano --debugger game.nes does, once the event loop runs.
    Gui::Debugger_Window* Open_At_Power_On()
    {
        Gui::Debugger_Window::Open_At_Power_On(window.get(), QString::fromStdString(cartridge));
        QElapsedTimer guard;
        guard.start();
        while (!(Gui::Debugger_Window::Instance() && Gui::Debugger_Window::Instance()->isVisible()) &&
               guard.elapsed() < 5000)
            QCoreApplication::processEvents();
        return Gui::Debugger_Window::Instance();
    }

    QMenu* Debug_Menu() const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("&Debug")) return menu->menu();
        return nullptr;
    }

    // The disassembly's row of an address.
    static QTreeWidgetItem* Row(Gui::Debugger_Window* d, const QString& address)
    {
        for (int i = 0; i < d->Disassembly->topLevelItemCount(); ++i)
            if (d->Disassembly->topLevelItem(i)->text(1) == address) return d->Disassembly->topLevelItem(i);
        return nullptr;
    }

    static bool Add(Gui::Debugger_Window* d, const QString& kind, const QString& range, const QString& condition = {},
                    int hit = 1)
    {
        d->Kind_Choice->setCurrentText(kind);
        d->Range_Field->setText(range);
        d->Condition_Field->setText(condition);
        d->Hit_Field->setValue(hit);
        return d->Add_From_Form();
    }

    static Console::Cpu_Registers Registers() { return Full_Console::Machine()->Registers(); }

    Gui::Qt_Toolkit toolkit;
    std::unique_ptr<Gui::Emu> window;
    std::string folder;
    std::string cartridge;
    QElapsedTimer running;
};

TEST_F(Debugger_In_The_Window, OpensAtPowerOnPausedBeforeTheFirstInstruction)
{
    Start();
    QMenu* debug = Debug_Menu();
    ASSERT_NE(debug, nullptr);
    const QList<QAction*> titles = window->menuBar()->actions();
    EXPECT_EQ(titles.indexOf(debug->menuAction()) + 1, titles.size() - 1) << "just before &Help";
    // The menu's last two entries (after the viewers').
    const QList<QAction*> entries = debug->actions();
    ASSERT_GE(entries.size(), 2);
    QAction* debugger_entry = entries[entries.size() - 2];
    QAction* trace_entry = entries.back();
    EXPECT_EQ(debugger_entry->text(), QStringLiteral("&Debugger..."));
    EXPECT_EQ(debugger_entry->shortcut().toString(), QStringLiteral("Ctrl+D"));
    EXPECT_EQ(trace_entry->text(), QStringLiteral("&Trace Logger..."));
    EXPECT_EQ(trace_entry->shortcut().toString(), QStringLiteral("Ctrl+T"));
    EXPECT_FALSE(window->Action_Of(Emu::Menu_Emu_Debugg)->isEnabled()) << "the design's entry stays disabled";

    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(Full_Console::Machine(), nullptr);
    EXPECT_EQ(Full_Console::Machine()->Frames(), 0u);
    EXPECT_EQ(Full_Console::Machine()->Cycles(), 7u) << "the reset sequence only";
    EXPECT_NE(Emu::Stop_Request, 0);
    EXPECT_TRUE(window->Action_Of(Emu::Menu_Emu_Pause)->isChecked());
    EXPECT_TRUE(d->Status->text().startsWith(QStringLiteral("Paused at $C000"))) << d->Status->text().toStdString();
    EXPECT_EQ(d->Register_Field[0]->text(), QStringLiteral("C000"));
    EXPECT_EQ(d->Register_Field[4]->text(), QStringLiteral("FD"));
    EXPECT_TRUE(d->Flag_Box[3]->isChecked()) << "I";
    QTreeWidgetItem* pc = Row(d, QStringLiteral("C000"));
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(d->Disassembly->currentItem(), pc);
    EXPECT_TRUE(pc->text(0).contains(QChar(0x25B6)));
    EXPECT_EQ(pc->text(4), QStringLiteral("LDX #$00"));
    EXPECT_EQ(pc->text(2), QStringLiteral("00")) << "the bank";
    EXPECT_EQ(Row(d, QStringLiteral("C002"))->text(4), QStringLiteral("JSR $C010"));
    EXPECT_TRUE(d->Step_Into_Button->isEnabled());
    EXPECT_FALSE(d->Break_Button->isEnabled());
    EXPECT_TRUE(d->Mode_Note->isHidden());

    // The menu entry opens the same window again.
    d->close();
    debugger_entry->trigger();
    EXPECT_EQ(Gui::Debugger_Window::Instance(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->Core(), nullptr);
}

TEST_F(Debugger_In_The_Window, ABreakpointIsSetHitWithinItsFrameAndSteppedOver)
{
    Start();
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    // Refused: an address that is none, a condition that does not parse.
    EXPECT_FALSE(Add(d, "Execute", "zz9"));
    EXPECT_FALSE(d->Problem->text().isEmpty());
    EXPECT_FALSE(Add(d, "Execute", "C002", "X =="));
    EXPECT_TRUE(d->Problem->text().contains(QStringLiteral("Not added")));
    // Open without a breakpoint the console runs its plain frames; one attaches the debugger.
    Debug::Target* target = Emulation::Full_Console().Debug_Target();
    EXPECT_EQ(target->Attached(), nullptr);
    ASSERT_TRUE(Add(d, "Execute", "C002", "X == 2"));
    EXPECT_EQ(target->Attached(), d->Core());
    ASSERT_EQ(d->Breakpoint_List->topLevelItemCount(), 1);
    EXPECT_TRUE(Row(d, QStringLiteral("C002"))->text(0).contains(QChar(0x25CF)));

    d->Continue_Button->click();
    EXPECT_FALSE(Emu::Loop_Active());
    EXPECT_NE(Emu::Stop_Request, 0) << "paused";
    EXPECT_EQ(Registers().pc, 0xC002);
    EXPECT_EQ(Registers().x, 2);
    // The loop did not run on to the frame's end.
    EXPECT_EQ(Full_Console::Machine()->Frames(), 0u);
    EXPECT_TRUE(d->Status->text().contains(QStringLiteral("breakpoint 1: execution of $C002")))
        << d->Status->text().toStdString();
    EXPECT_EQ(d->Breakpoint_List->topLevelItem(0)->text(4), QStringLiteral("1")) << "hits";
    EXPECT_EQ(d->Register_Field[0]->text(), QStringLiteral("C002"));

    d->Step_Over_Button->click();
    EXPECT_EQ(Registers().pc, 0xC005);
    EXPECT_EQ(Registers().a, 0x20);
    EXPECT_EQ(Full_Console::Machine()->Peek(0x0301), 0x20);
    EXPECT_EQ(Registers().x, 2);
    d->Step_Into_Button->click();
    EXPECT_EQ(Registers().pc, 0xC006);
    d->Disassembly->setCurrentItem(Row(d, QStringLiteral("C009")));
    d->Run_To_Button->click();
    EXPECT_EQ(Registers().pc, 0xC009);
    d->Step_Into_Button->click();
    d->Step_Into_Button->click();
    EXPECT_EQ(Registers().pc, 0xC010) << "into the routine";
    d->Step_Out_Button->click();
    EXPECT_EQ(Registers().pc, 0xC005);

    // A write breakpoint stops after the writing instruction, naming the address and the value.
    d->Breakpoint_List->setCurrentItem(d->Breakpoint_List->topLevelItem(0));
    d->Remove_Selected();
    ASSERT_TRUE(Add(d, "Write", "0300"));
    d->Continue_Button->click();
    EXPECT_EQ(Registers().pc, 0xC009);
    EXPECT_TRUE(d->Status->text().contains(QStringLiteral("write $0300 = $04"))) << d->Status->text().toStdString();

    // Resumed by the main window's Pause, the next hit pauses it again and the window shows where.
    window->Action_Of(Emu::Menu_Emu_Pause)->trigger();
    EXPECT_EQ(Registers().pc, 0xC009);
    EXPECT_EQ(Registers().x, 5);
    EXPECT_TRUE(d->Status->text().contains(QStringLiteral("write $0300 = $05"))) << d->Status->text().toStdString();
    EXPECT_TRUE(window->Action_Of(Emu::Menu_Emu_Pause)->isChecked());

    // With the breakpoints off the main window's Pause goes on from the stop, over frame ends.
    d->Breakpoint_List->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(target->Attached(), nullptr);
    int passes = 0;
    toolkit.On_DoEvents = [&] {
        if (++passes > 10 && Emu::Stop_Request == 0) window->Action_Of(Emu::Menu_Emu_Pause)->trigger();
    };
    window->Action_Of(Emu::Menu_Emu_Pause)->trigger();
    EXPECT_GT(Full_Console::Machine()->Frames(), 0u);
    EXPECT_EQ(d->Core()->Breakpoints()[0].Hits, 2);
}

TEST_F(Debugger_In_The_Window, BreakStopsTheRunningLoopWithoutABreakpoint)
{
    Start();
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    int passes = 0;
    toolkit.On_DoEvents = [&] {
        if (Emu::Loop_Active() && Emu::Stop_Request == 0 && ++passes == 3) {
            d->Refresh();
            EXPECT_TRUE(d->Break_Button->isEnabled());
            d->Break_Button->click();
        }
        if (passes > 1000 && Emu::Stop_Request == 0) Emu::Stop_Request = True16;
    };
    d->Continue_Button->click();
    EXPECT_LT(passes, 1000) << "Break stopped it";
    EXPECT_NE(Emu::Stop_Request, 0);
    EXPECT_TRUE(d->Status->text().contains(QStringLiteral("after Break"))) << d->Status->text().toStdString();
    EXPECT_EQ(Emulation::Full_Console().Debug_Target()->Attached(), nullptr) << "nothing left to stop for";
    const uint16_t pc = Registers().pc;
    EXPECT_TRUE(pc == 0xC002 || pc == 0xC005 || pc == 0xC006 || pc == 0xC009 || pc == 0xC010 || pc == 0xC012 ||
                pc == 0xC015)
        << pc;
}

TEST_F(Debugger_In_The_Window, RegistersAndFlagsAreEditedWhilePaused)
{
    Start();
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    d->Register_Field[1]->setText(QStringLiteral("7f"));
    emit d->Register_Field[1]->editingFinished();
    EXPECT_EQ(Registers().a, 0x7F);
    d->Flag_Box[5]->setChecked(true);
    EXPECT_EQ(Registers().p & 0x01, 0x01) << "C";
    d->Register_Field[0]->setText(QStringLiteral("C010"));
    emit d->Register_Field[0]->editingFinished();
    EXPECT_EQ(Registers().pc, 0xC010);
    EXPECT_TRUE(d->Status->text().startsWith(QStringLiteral("Paused at $C010")));
    EXPECT_TRUE(Row(d, QStringLiteral("C010"))->text(0).contains(QChar(0x25B6)));
    d->Step_Into_Button->click();
    EXPECT_EQ(Registers().a, 0x20);
    EXPECT_EQ(Registers().p & 0x01, 0x01);
    // The stack shows what the routine will return to after a JSR.
    d->Register_Field[0]->setText(QStringLiteral("C002"));
    emit d->Register_Field[0]->editingFinished();
    d->Step_Into_Button->click();
    ASSERT_GE(d->Stack->count(), 2);
    EXPECT_EQ(d->Stack->item(0)->text(), QStringLiteral("01FC  04"));
    EXPECT_EQ(d->Stack->item(1)->text(), QStringLiteral("01FD  C0"));

    // A run to an address never reached (the filling after the routine's RTS) gives up after its
    // frames and says so.
    QTreeWidgetItem* never = Row(d, QStringLiteral("C016"));
    ASSERT_NE(never, nullptr);
    d->Disassembly->setCurrentItem(never);
    d->Run_To_Button->click();
    EXPECT_TRUE(d->Status->text().contains(QStringLiteral("no stop within"))) << d->Status->text().toStdString();
    EXPECT_GE(Full_Console::Machine()->Frames(), 59u);
}

TEST_F(Debugger_In_The_Window, LabelsBesideTheCartridgeNameTheDisassemblyAndTheBreakpoints)
{
    std::ofstream(folder + "/game.nes.ram.nl") << "$0300#counter#\n";
    // Program ROM offset $10: $C010 (of the 16 KiB mirrored at $8000 and $C000, the higher).
    std::ofstream(folder + "/game.mlb") << "P:0010:routine\n";
    Start();
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Problem->text().isEmpty()) << d->Problem->text().toStdString();
    EXPECT_EQ(Row(d, QStringLiteral("C002"))->text(4), QStringLiteral("JSR routine"));
    EXPECT_EQ(Row(d, QStringLiteral("C006"))->text(4), QStringLiteral("STX counter"));
    EXPECT_EQ(Row(d, QStringLiteral("C010"))->text(5), QStringLiteral("routine"));
    ASSERT_TRUE(Add(d, "Execute", "routine"));
    EXPECT_EQ(d->Core()->Breakpoints()[0].First, 0xC010);
    d->Continue_Button->click();
    EXPECT_EQ(Registers().pc, 0xC010);
    EXPECT_TRUE(d->Status->text().startsWith(QStringLiteral("Paused at $C010 (routine)")));

    // A file that is no label file says why, and the others still count.
    std::ofstream(folder + "/bad.nl") << "no dollar\n";
    d->Load_Label_Files({folder + "/bad.nl"});
    EXPECT_TRUE(d->Problem->text().contains(QStringLiteral("bad.nl")));
    EXPECT_EQ(d->Core()->Names().Name(0x0300, &d->Core()->Emulation()), "counter");
}

TEST_F(Debugger_In_The_Window, TheDesignsModeSaysItHasNoDebuggerAndShowsItsRegisters)
{
    Start("design");
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Mode_Note->isHidden());
    EXPECT_TRUE(d->Mode_Note->text().contains(QStringLiteral("design's emulation has no debugger")));
    for (QPushButton* button : {d->Continue_Button, d->Step_Into_Button, d->Step_Over_Button, d->Frame_Button})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(d->Register_Field[0]->text(), QStringLiteral("C000"));
    EXPECT_TRUE(d->Register_Field[0]->isReadOnly());
    // Its code from the PC on, read from its memory, and its stack.
    ASSERT_GE(d->Disassembly->topLevelItemCount(), 3);
    EXPECT_EQ(d->Disassembly->topLevelItem(0)->text(1), QStringLiteral("C000"));
    EXPECT_EQ(d->Disassembly->topLevelItem(0)->text(4), QStringLiteral("LDX #$00"));
    EXPECT_EQ(d->Disassembly->topLevelItem(1)->text(4), QStringLiteral("JSR $C010"));
    EXPECT_TRUE(d->Core() == nullptr || d->Core()->Breakpoints().empty());
}

TEST_F(Debugger_In_The_Window, TheTraceLoggerWritesTheLinesThatPassItsFilters)
{
    Start();
    ASSERT_NE(Open_At_Power_On(), nullptr);
    QMenu* debug = Debug_Menu();
    ASSERT_NE(debug, nullptr);
    debug->actions().back()->trigger();
    Gui::Trace_Window* t = Gui::Trace_Window::Instance();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    // Refused filters leave it stopped.
    t->From_Field->setText(QStringLiteral("C009"));
    t->To_Field->setText(QStringLiteral("C005"));
    EXPECT_FALSE(t->Start());
    EXPECT_FALSE(t->Problem->text().isEmpty());
    t->From_Field->setText(QStringLiteral("C005"));
    t->To_Field->setText(QStringLiteral("$C009"));
    t->Condition_Field->setText(QStringLiteral("X >="));
    EXPECT_FALSE(t->Start());
    EXPECT_FALSE(t->Logging());

    const std::string file = folder + "/trace.txt";
    t->Condition_Field->setText(QStringLiteral("X >= 2 && [$0301] == $20"));
    t->To_File->setChecked(true);
    t->File_Field->setText(QString::fromStdString(file));
    ASSERT_TRUE(t->Start()) << t->Problem->text().toStdString();
    // Two frames: more lines than the window keeps.
    Emulation::Current().Run_Frame();
    Emulation::Current().Run_Frame();
    t->Stop();
    std::vector<std::string> written;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) written.push_back(line);
    ASSERT_GT(written.size(), 5000u);
    const std::regex form("C00[5-9]  A:20 X:[0-9A-F]{2} Y:00 P:[0-9A-F]{2} SP:FD CYC:[0-9]+");
    for (const std::string& line : written) {
        ASSERT_TRUE(std::regex_match(line, form)) << line;
        ASSERT_TRUE(line.compare(0, 4, "C007") != 0 && line.compare(0, 4, "C008") != 0) << "no instruction there";
        ASSERT_GE(std::stoi(line.substr(13, 2), nullptr, 16), 2) << line;
    }
    // The first: the STX of the second round (X = 2), after the reset's 7 cycles, LDX's 2, a round of
    // 27 and the JSR, LDA, STA, RTS and INX of the next (6 + 2 + 4 + 6 + 2).
    EXPECT_EQ(written[0], "C006  A:20 X:02 Y:00 P:24 SP:FD CYC:" + std::to_string(7 + 2 + 27 + 20));
    // The window holds the file's last lines.
    const QStringList shown = t->Lines->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(shown[i].toStdString(), written[written.size() - 5000 + static_cast<size_t>(i)]) << i;
}

TEST_F(Debugger_In_The_Window, TheWindowsComeBackWhereTheyWereLeft)
{
    Start();
    Gui::Debugger_Window* d = Open_At_Power_On();
    ASSERT_NE(d, nullptr);
    const QRect place(40, 30, 1000, 760);
    d->setGeometry(place);
    d->close();
    std::ifstream in(folder + "/kestrano.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("geometry=40,30,1000,760"), std::string::npos) << text.str();
    delete d;
    EXPECT_EQ(Gui::Debugger_Window::Instance(), nullptr);
    d = Gui::Debugger_Window::Open(window.get());
    EXPECT_EQ(d->geometry(), place);

    Gui::Trace_Window* t = Gui::Trace_Window::Open(window.get());
    const QRect trace_place(60, 50, 800, 640);
    t->setGeometry(trace_place);
    t->close();
    delete t;
    EXPECT_EQ(Gui::Trace_Window::Open(window.get())->geometry(), trace_place);
}

TEST(Debugger_Command_Line, DebuggerIsAnOptionThatOpensTheWindowOnTheFullConsoleForThisStartOnly)
{
    char pattern[] = "/tmp/kestrano-debugger-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(folder));
    env.remove("XDG_CONFIG_HOME");
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess help;
    help.setProcessEnvironment(env);
    help.start(QStringLiteral(KESTRANO_GUI_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_TRUE(help.readAllStandardOutput().contains("--debugger"));

    // A portable copy keeps its settings beside it: the window's place shows that it opened.
    const std::string program = folder + "/kestrano";
    std::filesystem::copy_file(KESTRANO_GUI_PATH, program);
    const std::vector<uint8_t> image = Game();
    std::ofstream(folder + "/game.nes", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QString::fromStdString(program), {QStringLiteral("--debugger"), QString::fromStdString(folder + "/game.nes")});
    ASSERT_TRUE(run.waitForStarted(5000));
    EXPECT_FALSE(run.waitForFinished(2000)) << run.readAllStandardError().toStdString();
    run.kill();
    run.waitForFinished();
    std::ifstream in(folder + "/kestrano.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Debugger]"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("full"), std::string::npos) << "the mode chosen is not stored";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
