// The main window without a window system: start-up from a settings file, the
// CPU-core, palette and video-option commands, and the keyboard.
#include <string>

#include "core/machine.h"
#include "main_form_fixture.h"

namespace Frontend_Test {
namespace {

using namespace Emu;
using Ini_Declarations::Ini_Read;
using NES_Hardware::Joypad_Buttons;

struct Start_Case {
    const char* Name;
    const char* File;  // nullptr: no settings file
    int16_t Masks = False16;
    std::string Core = "tamsk";
    int16_t Cycles = 40;
    int Palette_Entry = 8;
    int16_t Skip = 0;
    std::string Skip_Text = "0";
    int16_t Speed = True16;
    int16_t Scale = 2;
    const char* After = nullptr;  // the whole file afterwards, where the case checks it
};

const Start_Case Start_Cases[] = {
    {.Name = "no settings file", .File = nullptr, .After = "[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\n"},
    {.Name = "empty settings file", .File = "", .After = "[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\n"},
    {.Name = "orbel core",
     .File = "[CPU]\nCore=orbel\n",
     .Core = "orbel",
     .Cycles = 100,
     .After = "[CPU]\nCore=orbel\n[Video]\npalette=kestrano\n"},
    {.Name = "every setting, lower-case section names",
     .File = "[video]\nmasks=on\npalette=lcd\nspeedlimit=off\nscale=3\n[cpu]\ncore=orbel\n[general]\nframeskip=7\n",
     .Masks = True16,
     .Core = "orbel",
     .Cycles = 100,
     .Palette_Entry = 2,
     .Skip = 7,
     .Skip_Text = "7",
     .Speed = False16,
     .Scale = 3,
     .After = "[video]\nmasks=on\npalette=lcd\nspeedlimit=off\nscale=3\n[cpu]\ncore=orbel\n[general]\nframeskip=7\n"},
    {.Name = "masks On is not on", .File = "[Video]\nmasks=On\n"},
    {.Name = "masks quoted on", .File = "[Video]\nmasks=\"on\"\n", .Masks = True16},
    {.Name = "core in the wrong case",
     .File = "[CPU]\nCore=Tamsk\n",
     .After = "[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\n"},
    {.Name = "unknown core", .File = "[CPU]\nCore=z80\n"},
    {.Name = "unknown palette",
     .File = "[Video]\npalette=LCD\n",
     .After = "[Video]\npalette=kestrano\n[CPU]\nCore=tamsk\n"},
    {.Name = "frame skip 7", .File = "[General]\nFrameskip=7\n", .Skip = 7, .Skip_Text = "7"},
    {.Name = "frame skip 30 is kept", .File = "[General]\nFrameskip=30\n", .Skip = 30, .Skip_Text = "30"},
    {.Name = "frame skip 0", .File = "[General]\nFrameskip=0\n", .Skip = 0, .Skip_Text = "0"},
    {.Name = "frame skip with letters", .File = "[General]\nFrameskip=7abc\n", .Skip = 0, .Skip_Text = "0"},
    {.Name = "frame skip negative", .File = "[General]\nFrameskip=-3\n", .Skip = 0, .Skip_Text = "0"},
    {.Name = "frame skip with blanks", .File = "[General]\nFrameskip=\" 7\"\n", .Skip = 7, .Skip_Text = " 7"},
    {.Name = "frame skip too large", .File = "[General]\nFrameskip=99999\n", .Skip = 0, .Skip_Text = "0"},
    {.Name = "frame skip empty", .File = "[General]\nFrameskip=\n", .Skip = 0, .Skip_Text = "0"},
    {.Name = "speed limit OFF is not off", .File = "[Video]\nspeedlimit=OFF\n"},
    {.Name = "scale 1", .File = "[Video]\nscale=1\n", .Scale = 1},
    {.Name = "scale 4 is not a scale", .File = "[Video]\nscale=4\n", .Scale = 2},
};

void Expect_Started(const Start_Case& c)
{
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Use_Masks, c.Masks);
    EXPECT_EQ(Menu_Video_Mask.Checked, c.Masks);

    EXPECT_EQ(Core_Setting, c.Core);
    EXPECT_EQ(cputamsk.Checked, To_Bool16(c.Core == "tamsk"));
    EXPECT_EQ(cpuorbel.Checked, To_Bool16(c.Core == "orbel"));
    EXPECT_EQ(Cycles_Per_Line, c.Cycles);
    EXPECT_EQ(Ini_Read("CPU", "Core"), c.Core);

    for (int k = 0; k < 8; ++k) EXPECT_EQ(Palette_Menu[k]->Checked, To_Bool16(k + 1 == c.Palette_Entry)) << k + 1;
    const Palette_Row& palette = Palette_Rows[c.Palette_Entry - 1];
    EXPECT_EQ(Palette_Key, palette.Key);
    EXPECT_EQ(lblpal.Caption, palette.Label);
    EXPECT_EQ(Ini_Read("Video", "palette"), palette.Setting);

    EXPECT_EQ(Double_Buffer, True16);
    EXPECT_EQ(Mode_2X, True16);
    EXPECT_EQ(Dirty_Rectangles, True16);

    EXPECT_EQ(Frame_Skip, c.Skip);
    EXPECT_EQ(Frameskip_Text, c.Skip_Text);
    EXPECT_EQ(lblfrmskp.Caption, c.Skip_Text);

    EXPECT_EQ(Limit_Speed, c.Speed);
    EXPECT_EQ(Menu_Video_Speed.Checked, c.Speed);
    EXPECT_EQ(Window_Scale, c.Scale);
    EXPECT_EQ(Menu_Video_Scale1.Checked, To_Bool16(c.Scale == 1));
    EXPECT_EQ(Menu_Video_Scale2.Checked, To_Bool16(c.Scale == 2));
    EXPECT_EQ(Menu_Video_Scale3.Checked, To_Bool16(c.Scale == 3));

    EXPECT_EQ(Rom_Loaded, False16);
    EXPECT_EQ(Menu_Emu_Start.Enabled, False16);
    EXPECT_EQ(Menu_Emu_Pause.Enabled, False16);
    EXPECT_EQ(Menu_Emu_Reset.Enabled, False16);
    EXPECT_EQ(imgstop.Visible, True16);
    EXPECT_EQ(imgload.Visible, False16);
    EXPECT_EQ(imgpause.Visible, False16);
    EXPECT_EQ(imgplay.Visible, False16);

    EXPECT_EQ(CPU6502::Opcode_Table[0xA9].Mnemonic, "LDA");
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Main_Form, StartsFromTheSettingsFile)
{
    for (const Start_Case& c : Start_Cases) {
        std::error_code ignored;
        fs::remove(ini, ignored);
        if (c.File) Put(c.File);
        Reset_Main_Form_State();
        // State a previous run could have left, which start-up must put right.
        Rom_Loaded = False16;
        Menu_Emu_Start.Enabled = True16;
        imgplay.Visible = True16;
        Form_Load();
        Expect_Started(c);
        if (c.After) {
            EXPECT_EQ(Contents().value_or("<no file>"), c.After) << c.Name;
        }
    }
}

TEST_F(Main_Form, StartsWithEveryStoredPalette)
{
    for (int k = 0; k < 8; ++k) {
        const std::string file = std::string("[Video]\npalette=") + Palette_Rows[k].Setting + "\n";
        Start_With(file.c_str());
        Expect_Started({.Name = Palette_Rows[k].Setting, .File = "", .Palette_Entry = k + 1});
        EXPECT_EQ(Contents(), file + "[CPU]\nCore=tamsk\n");
    }
}

struct Core_Case {
    const char* Stored;
    void (*Click)();
    const char* Chosen;
    int16_t Cycles;  // as set at start-up, kept until the next one
};

TEST_F(Main_Form, CoreCommandsStoreTheCoreAndAskForARestart)
{
    const Core_Case cases[] = {
        {"orbel", cputamsk_Click, "tamsk", 100},
        {"tamsk", cpuorbel_Click, "orbel", 40},
        {"tamsk", cputamsk_Click, "tamsk", 40},
    };
    for (const Core_Case& c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + " -> " + c.Chosen);
        Start_With((std::string("[CPU]\nCore=") + c.Stored + "\n").c_str());
        ASSERT_TRUE(Toolkit::Headless::Messages.empty());
        c.Click();
        EXPECT_EQ(Ini_Read("CPU", "Core"), c.Chosen);
        EXPECT_EQ(Core_Setting, c.Chosen);
        EXPECT_EQ(cputamsk.Checked, To_Bool16(std::string(c.Chosen) == "tamsk"));
        EXPECT_EQ(cpuorbel.Checked, To_Bool16(std::string(c.Chosen) == "orbel"));
        EXPECT_EQ(Cycles_Per_Line, c.Cycles);
        ASSERT_EQ(Toolkit::Headless::Messages.size(), 1u);
        EXPECT_EQ(Toolkit::Headless::Messages[0].Text, "You Need to Restart Kestrano, to change CPU core!");
        EXPECT_EQ(Toolkit::Headless::Messages[0].Style, Toolkit::vbOKOnly);
        EXPECT_EQ(Toolkit::Headless::Messages[0].Title, Toolkit::App_Title);
    }
}

TEST_F(Main_Form, PaletteCommandsCheckOneEntryAndStoreIt)
{
    Start_With("[General]\nlastdir=/roms\n");
    for (int k = 1; k <= 8; ++k) {
        Full_Redraw = 0;
        menu_pal_Click(k);
        for (int other = 1; other <= 8; ++other)
            EXPECT_EQ(Palette_Menu[other - 1]->Checked, To_Bool16(other == k)) << k << " " << other;
        EXPECT_EQ(Palette_Key, Palette_Rows[k - 1].Key);
        EXPECT_EQ(lblpal.Caption, Palette_Rows[k - 1].Label);
        EXPECT_EQ(Ini_Read("Video", "palette"), Palette_Rows[k - 1].Setting);
        EXPECT_EQ(Full_Redraw, 0) << "no cartridge, nothing to redraw";
    }
    EXPECT_EQ(Ini_Read("General", "lastdir"), "/roms");

    menu_pal_Click(0);
    menu_pal_Click(9);
    EXPECT_EQ(Palette_Key, "Kestrano");
    EXPECT_EQ(menu_pal8.Checked, True16);
    EXPECT_EQ(Ini_Read("Video", "palette"), "kestrano");
}

TEST_F(Main_Form, DoubleBufferToggles)
{
    Start_With(nullptr);
    Full_Redraw = 0;
    Menu_Video_DobleBuff_Click();
    EXPECT_EQ(Double_Buffer, False16);
    EXPECT_EQ(Menu_Video_DobleBuff.Checked, False16);
    EXPECT_EQ(Full_Redraw, True16) << "the screens are set up again";
    Menu_Video_DobleBuff_Click();
    EXPECT_EQ(Double_Buffer, True16);
    EXPECT_EQ(Menu_Video_DobleBuff.Checked, True16);
}

TEST_F(Main_Form, MaskToggleIsNotStored)
{
    Start_With(nullptr);
    const std::string before = Contents().value_or("");
    ASSERT_EQ(Menu_Video_Mask.Checked, False16);
    Full_Redraw = 0;
    Menu_Video_Mask_Click();
    EXPECT_EQ(Use_Masks, True16);
    EXPECT_EQ(Menu_Video_Mask.Checked, True16);
    EXPECT_EQ(Full_Redraw, True16);
    Menu_Video_Mask_Click();
    EXPECT_EQ(Use_Masks, False16);
    EXPECT_EQ(Menu_Video_Mask.Checked, False16);
    EXPECT_EQ(Contents(), before);
}

TEST_F(Main_Form, Mode2XSwitchesDoubleBufferOn)
{
    Start_With(nullptr);
    Menu_Video_Modo2X_Click();
    EXPECT_EQ(Mode_2X, False16);
    EXPECT_EQ(Double_Buffer, True16) << "switching 2X off leaves the double buffer";
    Menu_Video_DobleBuff_Click();
    ASSERT_EQ(Double_Buffer, False16);

    Full_Redraw = 0;
    Menu_Video_Modo2X_Click();
    EXPECT_EQ(Mode_2X, True16);
    EXPECT_EQ(Menu_Video_Modo2X.Checked, True16);
    EXPECT_EQ(Double_Buffer, True16);
    EXPECT_EQ(Menu_Video_DobleBuff.Checked, True16);
    EXPECT_EQ(Full_Redraw, True16);
}

TEST_F(Main_Form, DirtyRectanglesToggleOnlyTheFlag)
{
    Start_With(nullptr);
    Full_Redraw = 0;
    Menu_Video_Dirty_Click();
    EXPECT_EQ(Dirty_Rectangles, False16);
    EXPECT_EQ(Menu_Video_Dirty.Checked, False16);
    EXPECT_EQ(Full_Redraw, 0);
    Menu_Video_Dirty_Click();
    EXPECT_EQ(Dirty_Rectangles, True16);
    EXPECT_EQ(Menu_Video_Dirty.Checked, True16);
}

TEST_F(Main_Form, SpeedLimitIsStoredAndReadAtTheNextStart)
{
    Start_With(nullptr);
    Menu_Video_Speed_Click();
    EXPECT_EQ(Limit_Speed, False16);
    EXPECT_EQ(Menu_Video_Speed.Checked, False16);
    EXPECT_EQ(Ini_Read("Video", "speedlimit"), "off");

    Reset_Main_Form_State();
    Form_Load();
    EXPECT_EQ(Limit_Speed, False16);
    EXPECT_EQ(Menu_Video_Speed.Checked, False16);

    Menu_Video_Speed_Click();
    EXPECT_EQ(Limit_Speed, True16);
    EXPECT_EQ(Menu_Video_Speed.Checked, True16);
    EXPECT_EQ(Ini_Read("Video", "speedlimit"), "on");
}

TEST_F(Main_Form, ScaleIsStoredAndReadAtTheNextStart)
{
    Start_With(nullptr);
    for (int16_t scale : {1, 3, 2, 1}) {
        Menu_Video_Scale_Click(scale);
        EXPECT_EQ(Window_Scale, scale);
        EXPECT_EQ(Menu_Video_Scale1.Checked, To_Bool16(scale == 1));
        EXPECT_EQ(Menu_Video_Scale2.Checked, To_Bool16(scale == 2));
        EXPECT_EQ(Menu_Video_Scale3.Checked, To_Bool16(scale == 3));
        EXPECT_EQ(Ini_Read("Video", "scale"), std::to_string(scale));
    }
    Menu_Video_Scale_Click(0);
    Menu_Video_Scale_Click(4);
    EXPECT_EQ(Window_Scale, 1);
    EXPECT_EQ(Ini_Read("Video", "scale"), "1");

    Reset_Main_Form_State();
    Form_Load();
    EXPECT_EQ(Window_Scale, 1);
    EXPECT_EQ(Menu_Video_Scale1.Checked, True16);
    EXPECT_EQ(Menu_Video_Scale2.Checked, False16);
}

struct Joypad_Key {
    int16_t Code;
    int Bit;
};

const Joypad_Key Joypad_Keys[] = {
    {90, 0}, {88, 1}, {65, 2}, {83, 3}, {38, 4}, {40, 5}, {37, 6}, {39, 7},
};

TEST_F(Main_Form, EachJoypadKeyDrivesItsButton)
{
    for (const Joypad_Key& key : Joypad_Keys) {
        SCOPED_TRACE(key.Code);
        Joypad_Buttons = 0;
        Form_KeyDown(key.Code, 0);
        EXPECT_EQ(Joypad_Buttons, 1 << key.Bit);
        Form_KeyDown(key.Code, 0);
        EXPECT_EQ(Joypad_Buttons, 1 << key.Bit) << "a repeated press changes nothing";
        Form_KeyUp(key.Code, 0);
        EXPECT_EQ(Joypad_Buttons, 0);

        Joypad_Buttons = 0xFF;
        Form_KeyUp(key.Code, 0);
        EXPECT_EQ(Joypad_Buttons, 0xFF - (1 << key.Bit)) << "the other buttons stay held";
        Form_KeyDown(key.Code, 0);
        EXPECT_EQ(Joypad_Buttons, 0xFF);
    }
}

TEST_F(Main_Form, OtherKeysAreNoJoypadKeys)
{
    // 'z', 'B', Enter, none, out of range, and codes that share their low byte with Z and Up.
    for (int16_t code : {122, 66, 13, 0, -1, 300, 256 + 90, 256 + 38, -256 + 90}) {
        Joypad_Buttons = 0x5A;
        Form_KeyDown(code, 0);
        EXPECT_EQ(Joypad_Buttons, 0x5A) << code;
        Form_KeyUp(code, 0);
        EXPECT_EQ(Joypad_Buttons, 0x5A) << code;
    }
}

TEST_F(Main_Form, KeysWithShiftCtrlOrAltAreIgnored)
{
    Form_KeyDown(90, 0);
    for (int16_t shift : {vbShiftMask, vbCtrlMask, vbAltMask, int16_t(vbShiftMask | vbAltMask)}) {
        Form_KeyUp(90, shift);
        EXPECT_EQ(Joypad_Buttons, 1) << "button A stays pressed with shift state " << shift;
        Form_KeyDown(88, shift);
        EXPECT_EQ(Joypad_Buttons, 1) << "button B stays released with shift state " << shift;
    }
    Form_KeyUp(90, 8);  // no modifier among the bits
    EXPECT_EQ(Joypad_Buttons, 0);
    Form_KeyDown(90, 0);
    Form_KeyUp(90, 0);
    EXPECT_EQ(Joypad_Buttons, 0);
}

TEST_F(Main_Form, PlusAndMinusChangeAndStoreTheFrameSkip)
{
    Start_With("[general]\nframeskip=7\n");
    ASSERT_EQ(Frame_Skip, 7);
    Form_KeyPress('+');
    EXPECT_EQ(Frame_Skip, 8);
    EXPECT_EQ(Frameskip_Text, "8");
    EXPECT_EQ(lblfrmskp.Caption, "8");
    EXPECT_EQ(Contents(), "[general]\nframeskip=8\n[CPU]\nCore=tamsk\n[Video]\npalette=kestrano\n");

    Form_KeyPress('-');
    Form_KeyPress('-');
    EXPECT_EQ(Frame_Skip, 6);
    EXPECT_EQ(lblfrmskp.Caption, "6");
    EXPECT_EQ(Ini_Read("General", "Frameskip"), "6");

    const std::string before = Contents().value_or("");
    Form_KeyPress('=');
    Form_KeyPress('a');
    EXPECT_EQ(Frame_Skip, 6);
    EXPECT_EQ(Contents(), before);
}

TEST_F(Main_Form, FrameSkipStaysBetweenZeroAnd25)
{
    Start_With(nullptr);
    Put("marker");
    Form_KeyPress('-');
    EXPECT_EQ(Frame_Skip, 0);
    EXPECT_EQ(Contents(), "marker") << "'-' at 0 writes nothing";

    for (int i = 0; i < 30; ++i) Form_KeyPress('+');
    EXPECT_EQ(Frame_Skip, 25);
    EXPECT_EQ(lblfrmskp.Caption, "25");
    EXPECT_EQ(Ini_Read("General", "Frameskip"), "25");
    Put("marker");
    Form_KeyPress('+');
    EXPECT_EQ(Frame_Skip, 25);
    EXPECT_EQ(Contents(), "marker") << "'+' at 25 writes nothing";
}

TEST_F(Main_Form, FrameSkipAbove25CanOnlyBeLowered)
{
    Start_With("[General]\nFrameskip=30\n");
    Form_KeyPress('+');
    EXPECT_EQ(Frame_Skip, 30);
    EXPECT_EQ(Ini_Read("General", "Frameskip"), "30");
    EXPECT_EQ(lblfrmskp.Caption, "30");
    Form_KeyPress('-');
    EXPECT_EQ(Frame_Skip, 29);
    EXPECT_EQ(Ini_Read("General", "Frameskip"), "29");
    EXPECT_EQ(lblfrmskp.Caption, "29");
}

}  // namespace
}  // namespace Frontend_Test
