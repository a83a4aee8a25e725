#pragma once
// Puts the process-wide state back to the values the program starts with between
// tests: one reset for each module, and Reset_Program_State for all of them.
// Only inline state is touched, so every test program can use every reset
// whatever it links.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "cartridge/cartridge.h"
#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/full_console.h"
#include "driver/reload.h"
#include "driver/run_ahead.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/main_form.h"
#include "frontend/picture_shape.h"
#include "frontend/recent_files.h"
#include "frontend/settings.h"
#include "frontend/time_controls.h"
#include "frontend/toolkit.h"
#include "video/background.h"
#include "video/sprites.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Test_Support {

// The processor, its memory, the picture unit and the joypad.
inline void Reset_Machine_State()
{
    using namespace CPU6502;
    AC = XR = YR = SP = 0;
    PC = 0;
    Flag_N = Flag_V = Flag_B = Flag_D = Flag_I = Flag_Z = Flag_C = 0;
    Cycle_Count = 0;
    std::fill(std::begin(Cpu_Memory), std::end(Cpu_Memory), int16_t{0});
    Current_Opcode = 0;
    Effective_Address = 0;
    Operand_Value = 0;

    using namespace NES_Hardware;
    Ppu_Control = Ppu_Mask = Ppu_Status = 0;
    Sprite_Address = 0;
    Vram_Address = 0;
    Vram_First_Read = 0;
    Joypad_Buttons = 0;
    Joypad_Shift = 0;
    std::fill(std::begin(Video_Memory), std::end(Video_Memory), int16_t{0});
    std::fill(std::begin(Sprite_Memory), std::end(Sprite_Memory), int16_t{0});
}

// The opcode table not built yet, and no trace.
inline void Reset_Interpreter_State()
{
    std::fill(std::begin(CPU6502::Opcode_Table), std::end(CPU6502::Opcode_Table), CPU6502::Opcode_Entry{});
    CPU6502::Trace_Hook = nullptr;
    CPU6502::Trace_Cycle_Total = 0;
}

// No cartridge chosen or read.
inline void Reset_Cartridge_State()
{
    using namespace Declaraciones;
    Rom_File_Name.clear();
    Rom_Folder.clear();
    Rom_Chosen_Entry = {};
    Rom_Header = {};
    Rom_Data_Size = 0;
    Rom_Data.clear();
    Mapper_Number = 0;
}

// Every surface cleared to its background colour (as Cls does), nothing drawn or saved.
inline void Reset_Video_State()
{
    using namespace Emu;
    auto clear = [](Surface& s) { std::fill(s.Pixels.begin(), s.Pixels.end(), s.Back_Color); };
    for (Surface& s : Pant) clear(s);
    for (Surface& s : Pat) clear(s);
    clear(Sprite);
    std::fill(std::begin(Name_Shadow), std::end(Name_Shadow), uint8_t{0});
    std::fill(std::begin(Dirty_Tiles), std::end(Dirty_Tiles), int16_t{0});
    Sprites_Shown = 0;
    std::fill(std::begin(Saved_X), std::end(Saved_X), int16_t{0});
    std::fill(std::begin(Saved_Y), std::end(Saved_Y), int16_t{0});
    Palette_Key.clear();
    Full_Redraw = 0;
    Tile_Cache_Generation = 0;
}

// The run flags and the frame loop's counters, hook and speed.
inline void Reset_Driver_State()
{
    using namespace Emu;
    Stop_Request = Running = Rom_Loaded = 0;
    Cycles_Per_Line = Frame_Skip = 0;
    Double_Buffer = Mode_2X = Dirty_Rectangles = Use_Masks = Limit_Speed = 0;
    Line_Counter = Frame_Counter = Cycle_Carry = 0;
    Frame_Boundary_Hook = nullptr;
    Input_Poll_Hook = nullptr;
    Picture_Shown_Hook = nullptr;
    Speed_Factor = 1.0;
    Run_Ahead::Frames = 0;
    Picture_Shape::Current = {};
    Loaded_Cartridge.clear();
    On_Cartridge_Mapped = nullptr;
    Full_Console::Selected = false;
    Full_Console::Pad_2_Buttons = 0;
    Full_Console::Pad_3_Buttons = Full_Console::Pad_4_Buttons = 0;
    Full_Console::Devices = {};
    Full_Console::Zapper_X = Full_Console::Zapper_Y = -1;
    Full_Console::Zapper_Trigger = Console::Trigger::Released;
    Full_Console::Microphone = false;
    Full_Console::After_Frame = nullptr;
    Emulation::After_Frame = nullptr;
    Emulation::On_Loaded = nullptr;
    Emulation::Offer_Full_Console = nullptr;
    Emulation::On_Changed = nullptr;
    Emulation::On_Debugger_Stop = nullptr;
}

// Every control object with the state the program starts with, taken before any
// test changes one.
inline const std::vector<std::pair<Emu::Control*, Emu::Control>>& Design_Controls()
{
    static const std::vector<std::pair<Emu::Control*, Emu::Control>> design = [] {
        using namespace Emu;
        std::vector<std::pair<Control*, Control>> taken;
        for (Control* control :
             {&Menu_File_Open, &menuEnviar, &Menu_File_Exit, &Menu_Emu_Start, &Menu_Emu_Pause, &Menu_Emu_Reset,
              &Menu_Emu_Debugg, &cpucore, &cputamsk, &cpuorbel, &menu_pal_select, &menu_pal1, &menu_pal2, &menu_pal3,
              &menu_pal4, &menu_pal5, &menu_pal6, &menu_pal7, &menu_pal8, &Menu_Video_DobleBuff, &Menu_Video_Mask,
              &Menu_Video_Modo2X, &Menu_Video_Dirty, &Menu_Video_Speed, &Menu_Video_Scale1, &Menu_Video_Scale2,
              &Menu_Video_Scale3, &menu_help_disabled, &Menu_Help_Keys, &Menu_Help_About, &lblfrmskp, &lblpal, &lblmode,
              &imgload, &imgstop, &imgpause, &imgplay, &Menu_Video_Scale4, &Menu_Video_Scale5, &Menu_Video_Scale6,
              &Menu_Video_Fit, &Menu_Video_Full_Screen, &Menu_Video_Screenshot, &Menu_Emu_Reload, &Menu_Emu_Watch,
              &Menu_Emu_Recent, &Menu_Emu_Recent_Clear, &cpufull, &menu_pal_ntsc, &menu_pal_file,
              &Menu_Emu_Save_State, &Menu_Emu_Load_State, &Menu_Emu_State_Slot, &Menu_Emu_Slot0, &Menu_Emu_Slot1,
              &Menu_Emu_Slot2, &Menu_Emu_Slot3, &Menu_Emu_Slot4, &Menu_Emu_Slot5, &Menu_Emu_Slot6, &Menu_Emu_Slot7,
              &Menu_Emu_Slot8, &Menu_Emu_Slot9, &Menu_Emu_Undo_Load, &Menu_Emu_Fast_Forward, &Menu_Emu_Record_Movie,
              &Menu_Emu_Play_Movie, &Menu_Emu_Stop_Movie, &Menu_Emu_Input, &Menu_Emu_Open})
            taken.emplace_back(control, *control);
        return taken;
    }();
    return design;
}
// Taken when the test program starts, before the first test runs.
inline const bool Design_Controls_Taken = (Design_Controls(), true);

// The control objects, the main window's own state, the settings folder and what of
// the time controls is not behind their functions.
inline void Reset_Frontend_State()
{
    for (const auto& [control, value] : Design_Controls()) *control = value;
    Emu::Core_Setting.clear();
    Emu::Frameskip_Text.clear();
    Emu::Window_Scale = 2;
    Emu::Fit_To_Screen = false;
    Emu::Recent_Files.clear();
    Ini_Declarations::Settings_Read_Only = false;
    Emu::Joypad_Keys_Ignored = false;
    Emu::Joypad_Latched = false;
    Emu::Joypad_Latch = 0;
    Ini_Declarations::Settings_Folder.clear();
    Time_Controls::States_Folder_Override.clear();
    Time_Controls::On_Status = nullptr;
    Time_Controls::Current_Slot = 0;
}

// The headless toolkit installed, with no hooks, no messages and no application folder.
inline void Reset_Toolkit_State()
{
    Toolkit::Install(nullptr);
    Toolkit::At_End = nullptr;
    using namespace Toolkit::Headless;
    On_DoEvents = nullptr;
    On_Show_OpenROM = nullptr;
    Messages.clear();
    On_MsgBox = nullptr;
    End_Status = 3;
    App_Folder.clear();
    Sleep_In_Wait = false;
}

// The input table lives in the front end, which not every test program links: those that do set
// this (see the input tests), and the reset below calls it.
inline void (*Reset_Input_State)() = nullptr;

inline void Reset_Program_State()
{
    Reset_Machine_State();
    Reset_Interpreter_State();
    Reset_Cartridge_State();
    Reset_Video_State();
    Reset_Driver_State();
    Reset_Frontend_State();
    Reset_Toolkit_State();
    if (Reset_Input_State) Reset_Input_State();
}

}  // namespace Test_Support
