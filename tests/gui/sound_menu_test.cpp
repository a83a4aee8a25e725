// The "&Sound" submenu of the main window under the offscreen platform: its entries, enabled in
// full console mode only, Ctrl+M, the settings they store, and the status line of a missing device.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "frontend/qt/main_window.h"
#include "frontend/sound_controls.h"
#include "window_fault_support.h"

namespace {

using namespace Window_Fault_Support;

// The audio unit's output face, enough for the window's sound to drive.
struct Idle_Unit {
    enum Channel { Pulse_1, Pulse_2, Triangle, Noise, Dmc, Channel_Count };
    bool output_enabled = true;
    void Set_Output_Enabled(bool on) { output_enabled = on; }
    void Set_Rate_Adjust(double) {}
    void Set_Volume(double) {}
    void Set_Channel_Enabled(Channel, bool) {}
    size_t Take_Samples(int16_t*, size_t) { return 0; }
};

class Sound_Menu : public Window_Fixture {
protected:
    void TearDown() override
    {
        Full_Console::Selected = false;
        Sound::Set_Full_Console(false);
        Window_Fixture::TearDown();
        unsetenv("SDL_AUDIODRIVER");
    }

    // As the "Full Console" entry does; the window's timer brings the menu along.
    void Choose_Full_Console()
    {
        Full_Console::Selected = true;
        QElapsedTimer waited;
        waited.start();
        while (!Action(Emu::Menu_Sound)->isEnabled() && waited.elapsed() < 2000) QCoreApplication::processEvents();
    }

    std::vector<std::string> Captions(QMenu* menu) const
    {
        std::vector<std::string> captions;
        for (QAction* action : menu->actions())
            captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return captions;
    }
};

TEST_F(Sound_Menu, EntriesSitAtTheEndOfCpuControlAndWaitForTheFullConsole)
{
    Start();
    std::vector<std::string> menus;
    for (QAction* menu : window->menuBar()->actions()) menus.push_back(menu->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&CPU Control", "&Video", "&Debug", "&Help"}));

    QMenu* cpu = window->menuBar()->actions()[1]->menu();
    ASSERT_NE(cpu, nullptr);
    // At the end of the menu, where only the input window's entry (and its separator) follows.
    const QList<QAction*> entries = cpu->actions();
    const qsizetype sound_at = entries.indexOf(Action(Emu::Menu_Sound));
    ASSERT_GE(sound_at, 0);
    for (qsizetype i = sound_at + 1; i < entries.size(); ++i)
        EXPECT_TRUE(entries[i]->isSeparator() || entries[i] == Action(Emu::Menu_Emu_Input)) << i;
    QMenu* sound = Action(Emu::Menu_Sound)->menu();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Captions(sound), (std::vector<std::string>{"Sound On", "-", "Volume 25%", "Volume 50%", "Volume 75%",
                                                         "Volume 100%", "-", "Pulse 1", "Pulse 2", "Triangle",
                                                         "Noise", "DMC", "-", "Cartridge Sound"}));
    QMenu* chips = Action(Emu::Menu_Sound_Cartridge)->menu();
    ASSERT_NE(chips, nullptr);
    std::vector<std::string> chip_entries;
    for (const Sound::Row& row : Sound::Expansion_Menu) chip_entries.push_back(row.Control->Caption);
    EXPECT_EQ(Captions(chips), chip_entries);
    EXPECT_EQ(chip_entries.front(), "VRC6 Pulse 1");
    EXPECT_EQ(chip_entries.back(), "MMC5 PCM");
    EXPECT_EQ(Action(Emu::Menu_Sound_On)->shortcut().toString().toStdString(), "Ctrl+M");
    EXPECT_TRUE(Action(Emu::Menu_Sound_On)->isChecked());
    EXPECT_TRUE(Action(Emu::Menu_Sound_Volume100)->isChecked());
    for (QAction* entry : sound->actions())
        if (!entry->isSeparator()) {
            EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
        }
    EXPECT_FALSE(Action(Emu::Menu_Sound)->isEnabled());

    // Ctrl+M does nothing in the design's mode.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(Sound::Current.On);

    Choose_Full_Console();
    EXPECT_TRUE(Action(Emu::Menu_Sound)->isEnabled());
    for (QAction* entry : sound->actions())
        if (!entry->isSeparator()) {
            EXPECT_TRUE(entry->isEnabled()) << entry->text().toStdString();
        }
}

TEST_F(Sound_Menu, EntriesStoreTheirSettingsAndTheNextStartShowsThem)
{
    Write_Text(Ini_File(), "[Sound]\nvolume=50\nnoise=off\n");
    Start();
    EXPECT_TRUE(Action(Emu::Menu_Sound_Volume50)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Sound_Volume100)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Sound_Noise)->isChecked());
    Choose_Full_Console();

    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(Sound::Current.On);
    EXPECT_FALSE(Action(Emu::Menu_Sound_On)->isChecked());
    Action(Emu::Menu_Sound_Volume75)->trigger();
    EXPECT_TRUE(Action(Emu::Menu_Sound_Volume75)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Sound_Volume50)->isChecked());
    Action(Emu::Menu_Sound_Pulse2)->trigger();
    EXPECT_FALSE(Action(Emu::Menu_Sound_Pulse2)->isChecked());
    // Start-up's own keys follow.
    EXPECT_EQ(Read_Text(Ini_File()),
              "[Sound]\nvolume=75\nnoise=off\nenabled=off\npulse2=off\n[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\n");

    window.reset();
    Full_Console::Selected = false;
    Sound::Set_Full_Console(false);
    Start();
    EXPECT_FALSE(Action(Emu::Menu_Sound_On)->isChecked());
    EXPECT_TRUE(Action(Emu::Menu_Sound_Volume75)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Sound_Pulse2)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Sound_Noise)->isChecked());
    EXPECT_TRUE(Action(Emu::Menu_Sound_Dmc)->isChecked());
}

TEST_F(Sound_Menu, NoSoundDeviceShowsOneLineInTheStatusRowAndUnchecksSound)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Start();
    Choose_Full_Console();
    Emu::Limit_Speed = True16;
    Idle_Unit unit;
    Sound::At_Frame(unit);
    EXPECT_EQ(window->Status_Message().toStdString().rfind("Sound off: no sound", 0), 0u)
        << window->Status_Message().toStdString();
    EXPECT_FALSE(Action(Emu::Menu_Sound_On)->isChecked());
    EXPECT_FALSE(unit.output_enabled);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
