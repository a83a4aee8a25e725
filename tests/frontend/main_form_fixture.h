#pragma once
// The main window's state back to its design before each test, in a fresh
// application folder, and the design's palette table to check against.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/basic.h"
#include "core/opcodes.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/main_form.h"
#include "settings_fixture.h"
#include "support/reset_state.h"
#include "video/tile_cache.h"

namespace Frontend_Test {

struct Palette_Row {
    const char* Key;
    const char* Label;
    const char* Setting;
};

// menu_pal1 to menu_pal8. Typed again from the window's design on purpose, so that
// a wrong row in the program's Palette_Table shows.
inline const Palette_Row Palette_Rows[8] = {
    {"VS Excite Bike", "VS Excite Bike", "vsexcite"},
    {"LCD Screen", "LCD Screen", "lcd"},
    {"Black_White", "Black & White", "bw"},
    {"Red", "Red", "red"},
    {"PALLMOOR", "Pallmoor", "pallmoor"},
    {"Quenloft", "Quenloft", "quenloft"},
    {"Dravish", "Dravish", "dravish"},
    {"Kestrano", "Kestrano Personal", "kestrano"},
};

inline Emu::Control* const All_Controls[] = {
    &Emu::Menu_File_Open,      &Emu::menuEnviar,        &Emu::Menu_File_Exit,     &Emu::Menu_Emu_Start,
    &Emu::Menu_Emu_Pause,      &Emu::Menu_Emu_Reset,    &Emu::Menu_Emu_Debugg,    &Emu::cpucore,
    &Emu::cputamsk,            &Emu::cpuorbel,          &Emu::menu_pal_select,    &Emu::menu_pal1,
    &Emu::menu_pal2,           &Emu::menu_pal3,         &Emu::menu_pal4,          &Emu::menu_pal5,
    &Emu::menu_pal6,           &Emu::menu_pal7,         &Emu::menu_pal8,          &Emu::Menu_Video_DobleBuff,
    &Emu::Menu_Video_Mask,     &Emu::Menu_Video_Modo2X, &Emu::Menu_Video_Dirty,   &Emu::Menu_Video_Speed,
    &Emu::Menu_Video_Scale1,   &Emu::Menu_Video_Scale2, &Emu::Menu_Video_Scale3,  &Emu::menu_help_disabled,
    &Emu::Menu_Help_Keys,      &Emu::Menu_Help_About,   &Emu::lblfrmskp,          &Emu::lblpal,
    &Emu::imgload,             &Emu::imgstop,           &Emu::imgpause,           &Emu::imgplay,
};

// Every control as the window's design has it, taken before any test changed one.
inline const std::vector<Emu::Control>& Design_Controls()
{
    static const std::vector<Emu::Control> design = [] {
        std::vector<Emu::Control> copy;
        for (const Emu::Control* control : All_Controls) copy.push_back(*control);
        return copy;
    }();
    return design;
}

inline void Reset_Main_Form_State()
{
    using namespace Emu;
    Test_Support::Reset_Machine_State();
    for (size_t i = 0; i < std::size(All_Controls); ++i) *All_Controls[i] = Design_Controls()[i];
    Stop_Request = Running = Rom_Loaded = 0;
    Cycles_Per_Line = Frame_Skip = 0;
    Double_Buffer = Mode_2X = Dirty_Rectangles = Use_Masks = Limit_Speed = 0;
    Palette_Key.clear();
    Full_Redraw = 0;
    Core_Setting.clear();
    Frameskip_Text.clear();
    Window_Scale = 2;
    std::fill(std::begin(CPU6502::Opcode_Table), std::end(CPU6502::Opcode_Table), CPU6502::Opcode_Entry{});
}

class Main_Form : public Temporary_Folder {
protected:
    void SetUp() override
    {
        Design_Controls();
        Temporary_Folder::SetUp();
        Reset_Main_Form_State();
    }

    void TearDown() override
    {
        Toolkit::Headless::On_DoEvents = nullptr;
        Temporary_Folder::TearDown();
    }

    // Starts the window from the given settings file (nullptr: none).
    void Start_With(const char* file)
    {
        std::error_code ignored;
        fs::remove(ini, ignored);
        if (file) Put(file);
        Reset_Main_Form_State();
        Toolkit::Headless::Messages.clear();
        Emu::Form_Load();
    }
};

}  // namespace Frontend_Test
