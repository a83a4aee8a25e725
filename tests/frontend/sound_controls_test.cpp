// The "Sound" settings, the "&Sound" menu's commands and the window's sound at each frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "frontend/sound_controls.h"
#include "frontend/time_controls.h"
#include "settings_fixture.h"

namespace Frontend_Test {

namespace {

// An audio unit's output face, recording what the window's sound does with it.
struct Recording_Unit {
    enum Channel { Pulse_1, Pulse_2, Triangle, Noise, Dmc, Channel_Count };
    bool output_enabled = true;
    double volume = 1;
    bool channel_on[Channel_Count] = {true, true, true, true, true};
    double adjust = 1;
    size_t pending = 0;

    void Set_Output_Enabled(bool on) { output_enabled = on; }
    void Set_Rate_Adjust(double factor) { adjust = factor; }
    void Set_Volume(double v) { volume = v; }
    void Set_Channel_Enabled(Channel c, bool on) { channel_on[c] = on; }
    void Run_Frame()
    {
        if (output_enabled) pending += 800;
    }
    size_t Take_Samples(int16_t* out, size_t max)
    {
        const size_t n = std::min(pending, max);
        std::fill_n(out, n, int16_t{1000});
        pending -= n;
        return n;
    }
};

class Sound_Controls : public Temporary_Folder {
protected:
    void SetUp() override
    {
        Temporary_Folder::SetUp();
        Sound::On_Status = [this](const std::string& text) { statuses.push_back(text); };
    }
    void TearDown() override
    {
        Sound::Set_Full_Console(false);
        Full_Console::Selected = false;
        Sound::On_Status = nullptr;
        Ini_Declarations::Settings_Folder.clear();
        Sound::Load_Settings();
        unsetenv("SDL_AUDIODRIVER");
        Temporary_Folder::TearDown();
    }
    std::vector<std::string> statuses;
};

TEST_F(Sound_Controls, WithoutASoundSectionEverythingIsOnAndNothingIsWritten)
{
    Put("[Video]\npalette=lcd\n");
    Sound::Load_Settings();
    EXPECT_TRUE(Sound::Current.On);
    EXPECT_EQ(Sound::Current.Volume, 100);
    for (bool on : Sound::Current.Channel_On) EXPECT_TRUE(on);
    EXPECT_EQ(Emu::Menu_Sound_On.Checked, True16);
    EXPECT_EQ(Emu::Menu_Sound_Volume100.Checked, True16);
    EXPECT_EQ(Emu::Menu_Sound_Volume50.Checked, False16);
    EXPECT_EQ(Contents(), "[Video]\npalette=lcd\n");
}

TEST_F(Sound_Controls, StoredValuesAreReadExactly)
{
    struct Case {
        const char* file;
        bool on;
        int volume;
        std::vector<bool> channels;
    };
    const Case cases[] = {
        {"[Sound]\nenabled=off\n", false, 100, {true, true, true, true, true}},
        {"[sound]\nENABLED=off\nvolume=50\n", false, 50, {true, true, true, true, true}},
        {"[Sound]\nenabled=Off\nvolume=25\n", true, 25, {true, true, true, true, true}},
        {"[Sound]\nvolume=60\n", true, 100, {true, true, true, true, true}},
        {"[Sound]\nvolume=075\n", true, 100, {true, true, true, true, true}},
        {"[Sound]\nvolume=75\npulse2=off\nnoise=off\n", true, 75, {true, false, true, false, true}},
        {"[Sound]\npulse1=off\ntriangle=off\ndmc=off\n", true, 100, {false, true, false, true, false}},
        {"[Sound]\npulse1=no\n", true, 100, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file);
        Sound::Load_Settings();
        EXPECT_EQ(Sound::Current.On, c.on);
        EXPECT_EQ(Emu::Menu_Sound_On.Checked, To_Bool16(c.on));
        EXPECT_EQ(Sound::Current.Volume, c.volume);
        for (int k = 0; k < Sound::Volume_Steps; ++k)
            EXPECT_EQ(Sound::Volume_Menu[k]->Checked, To_Bool16(Sound::Volume_Percent[k] == c.volume));
        for (int ch = 0; ch < Sound::Channel_Count; ++ch) {
            EXPECT_EQ(Sound::Current.Channel_On[ch], c.channels[ch]) << ch;
            EXPECT_EQ(Sound::Channel_Menu[ch].Control->Checked, To_Bool16(c.channels[ch])) << ch;
        }
    }
}

// The output filter: the console's unless the file says "none"; it reaches the audio unit with the
// other choices, and reading it writes nothing.
TEST_F(Sound_Controls, TheFilterSettingReachesTheUnit)
{
    struct Filter_Unit : Recording_Unit {
        enum class Filter { Console, None };
        Filter filter = Filter::Console;
        int calls = 0;
        void Set_Filter(Filter f)
        {
            filter = f;
            ++calls;
        }
    };
    struct Case {
        const char* file;
        bool console;
    };
    const Case cases[] = {
        {"[Video]\npalette=lcd\n", true},
        {"[Sound]\nfilter=none\n", false},
        {"[Sound]\nfilter=console\n", true},
        {"[Sound]\nfilter=None\n", true},
        {"[Sound]\nfilter=off\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file);
        Sound::Load_Settings();
        EXPECT_EQ(Sound::Current.Console_Filter, c.console);
        Filter_Unit unit;
        unit.filter = c.console ? Filter_Unit::Filter::None : Filter_Unit::Filter::Console;
        Sound::Apply_Settings(unit);
        EXPECT_EQ(unit.calls, 1);
        EXPECT_EQ(unit.filter, c.console ? Filter_Unit::Filter::Console : Filter_Unit::Filter::None);
        EXPECT_EQ(Contents(), c.file);
    }
}

TEST_F(Sound_Controls, CommandsStoreTheirSettingAndLeaveEveryOtherKeyAsItWas)
{
    const std::string design = "[Video]\npalette=lcd\nmasks=on\n[CPU]\nCore=orbel\n[General]\nFrameskip=3\nlastdir=/x\n";
    Put(design);
    Sound::Load_Settings();
    Sound::Menu_Sound_On_Click();
    Sound::Menu_Sound_Volume_Click(1);
    Sound::Menu_Sound_Channel_Click(2);
    Sound::Menu_Sound_Channel_Click(4);
    Sound::Menu_Sound_Channel_Click(4);
    Sound::Menu_Sound_Volume_Click(4);  // no such step
    Sound::Menu_Sound_Channel_Click(5);  // no such channel
    EXPECT_FALSE(Sound::Current.On);
    EXPECT_EQ(Emu::Menu_Sound_On.Checked, False16);
    EXPECT_EQ(Emu::Menu_Sound_Volume50.Checked, True16);
    EXPECT_EQ(Emu::Menu_Sound_Volume100.Checked, False16);
    EXPECT_EQ(Emu::Menu_Sound_Triangle.Checked, False16);
    EXPECT_EQ(Emu::Menu_Sound_Dmc.Checked, True16);
    EXPECT_EQ(Contents(), design + "[Sound]\nenabled=off\nvolume=50\ntriangle=off\ndmc=on\n");

    // What was stored is what the next start reads.
    Sound::Current = {};
    Sound::Load_Settings();
    EXPECT_FALSE(Sound::Current.On);
    EXPECT_EQ(Sound::Current.Volume, 50);
    EXPECT_FALSE(Sound::Current.Channel_On[2]);
    EXPECT_TRUE(Sound::Current.Channel_On[4]);
}

// The cartridges' sound chips' switches: read from their keys, stored by their commands, handed
// to a unit that mixes chips (and not asked of one that does not).
TEST_F(Sound_Controls, ChipChannelSwitchesAreStoredAndReachTheUnit)
{
    Put("[Sound]\nvrc6_saw=off\nn163_8=off\n5b_square_a=yes\nvrc7_6=off\n");
    Sound::Load_Settings();
    for (int ch = 0; ch < Sound::Expansion_Count; ++ch) {
        const bool off = ch == 2 || ch == 13 || ch == 22;  // vrc6_saw, n163_8, vrc7_6
        EXPECT_EQ(Sound::Current.Expansion_On[ch], !off) << ch;
        EXPECT_EQ(Sound::Expansion_Menu[ch].Control->Checked, To_Bool16(!off)) << ch;
    }
    Sound::Menu_Sound_Expansion_Click(3);
    Sound::Menu_Sound_Expansion_Click(2);
    Sound::Menu_Sound_Expansion_Click(Sound::Expansion_Count);  // no such channel
    EXPECT_EQ(Contents(), "[Sound]\nvrc6_saw=on\nn163_8=off\n5b_square_a=off\nvrc7_6=off\n");

    struct Chip_Unit : Recording_Unit {
        bool chip_on[Sound::Expansion_Count] = {};
        void Set_Expansion_Channel_Enabled(int c, bool on) { chip_on[c] = on; }
    } unit;
    Sound::Apply_Settings(unit);
    for (int ch = 0; ch < Sound::Expansion_Count; ++ch)
        EXPECT_EQ(unit.chip_on[ch], Sound::Current.Expansion_On[ch]) << ch;
    Recording_Unit plain;
    Sound::Apply_Settings(plain);  // compiles and runs without the chips' call
}

TEST_F(Sound_Controls, TheMenuIsEnabledOnlyInFullConsoleMode)
{
    std::vector<Emu::Control*> entries{&Emu::Menu_Sound, &Emu::Menu_Sound_On};
    for (Emu::Control* v : Sound::Volume_Menu) entries.push_back(v);
    for (const Sound::Row& row : Sound::Channel_Menu) entries.push_back(row.Control);
    for (Emu::Control* e : entries) EXPECT_EQ(e->Enabled, False16) << e->Caption;
    Sound::Set_Full_Console(true);
    EXPECT_TRUE(Sound::Full_Console());
    for (Emu::Control* e : entries) EXPECT_EQ(e->Enabled, True16) << e->Caption;
    Sound::Set_Full_Console(false);
    for (Emu::Control* e : entries) EXPECT_EQ(e->Enabled, False16) << e->Caption;
}

TEST_F(Sound_Controls, TheMenuFollowsTheChosenModeAndTheDeviceClosesWhenTheConsoleIsNotRunning)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Sound::Load_Settings();
    Full_Console::Selected = true;
    EXPECT_TRUE(Sound::Follow_Emulation());
    EXPECT_EQ(Emu::Menu_Sound.Enabled, True16);
    EXPECT_FALSE(Sound::Follow_Emulation()) << "no change";

    Emu::Limit_Speed = True16;
    Recording_Unit unit;
    unit.Run_Frame();
    Sound::At_Frame(unit);
    ASSERT_TRUE(Sound::Window_Output().Is_Open());
    // Nothing loaded runs on the full console (paused, stopped or the design's mode): closed.
    Sound::Follow_Emulation();
    EXPECT_FALSE(Sound::Window_Output().Is_Open());

    Full_Console::Selected = false;
    EXPECT_TRUE(Sound::Follow_Emulation());
    EXPECT_EQ(Emu::Menu_Sound.Enabled, False16);
    EXPECT_EQ(Emu::Menu_Sound_On.Enabled, False16);
}

TEST_F(Sound_Controls, NoDeviceTurnsSoundOffForTheSessionWithOneStatusLine)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Put("[Sound]\nvolume=75\n");
    Sound::Load_Settings();
    Sound::Set_Full_Console(true);
    Emu::Limit_Speed = True16;
    Recording_Unit unit;
    for (int f = 0; f < 3; ++f) {
        unit.Run_Frame();
        Sound::At_Frame(unit);
    }
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].rfind("Sound off: no sound", 0), 0u) << statuses[0];
    EXPECT_FALSE(Sound::Current.On);
    EXPECT_EQ(Emu::Menu_Sound_On.Checked, False16);
    EXPECT_FALSE(unit.output_enabled);
    EXPECT_EQ(unit.volume, 0.75);
    EXPECT_FALSE(Sound::Window_Output().Is_Open());
    // Not stored: the next start tries again.
    EXPECT_EQ(Contents(), "[Sound]\nvolume=75\n");

    // Turning sound on again tries again (and fails again, once more in the status row).
    Sound::Menu_Sound_On_Click();
    Sound::At_Frame(unit);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(Sound_Controls, TheWindowSoundPlaysOnlyPacedInFullConsoleModeWithSoundOn)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Sound::Load_Settings();
    Recording_Unit unit;
    Emu::Limit_Speed = True16;
    auto frame = [&] {
        unit.Run_Frame();
        Sound::At_Frame(unit);
    };

    frame();  // the design's mode: no device
    EXPECT_FALSE(Sound::Window_Output().Is_Open());
    EXPECT_FALSE(unit.output_enabled);

    Sound::Set_Full_Console(true);
    frame();
    frame();
    ASSERT_TRUE(Sound::Window_Output().Is_Open()) << Sound::Window_Output().Last_Error();
    EXPECT_TRUE(unit.output_enabled);
    EXPECT_GT(Sound::Window_Output().Queue_Fill(), 0u);

    Emu::Limit_Speed = False16;  // unlimited: muted, the queue emptied, the unit idle
    frame();
    EXPECT_EQ(Sound::Window_Output().Queue_Fill(), 0u);
    EXPECT_FALSE(unit.output_enabled);
    const uint64_t queued = Sound::Window_Output().Queued_Samples();
    for (int f = 0; f < 100; ++f) frame();
    EXPECT_EQ(Sound::Window_Output().Queued_Samples(), queued);

    Emu::Limit_Speed = True16;
    Time_Controls::Set_Fast_Forward(true);
    frame();
    EXPECT_FALSE(unit.output_enabled);
    Time_Controls::Set_Fast_Forward(false);
    frame();
    frame();
    EXPECT_TRUE(unit.output_enabled);
    EXPECT_GT(Sound::Window_Output().Queued_Samples(), queued);

    Sound::Menu_Sound_Channel_Click(3);
    Sound::Menu_Sound_Volume_Click(0);
    frame();
    EXPECT_FALSE(unit.channel_on[3]);
    EXPECT_EQ(unit.volume, 0.25);

    Sound::Menu_Sound_On_Click();  // off: the device closes
    EXPECT_FALSE(Sound::Window_Output().Is_Open());
    frame();
    EXPECT_FALSE(unit.output_enabled);
    Sound::Menu_Sound_On_Click();
    frame();
    EXPECT_TRUE(Sound::Window_Output().Is_Open());
    Sound::Set_Full_Console(false);
    EXPECT_FALSE(Sound::Window_Output().Is_Open());
    EXPECT_TRUE(statuses.empty());
}

}  // namespace

}  // namespace Frontend_Test
