#include "frontend/main_form.h"

#include <cstdint>
#include <optional>

#include "cartridge/cartridge.h"
#include "core/atomic_file.h"
#include "core/basic.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "driver/commands.h"
#include "console/battery.h"
#include "console/music_file.h"
#include "console/palette.h"
#include "driver/frame_loop.h"
#include "driver/emulation.h"
#include "driver/full_console.h"
#include "driver/run_ahead.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/input_map.h"
#include "frontend/settings.h"
#include "frontend/time_controls.h"
#include "frontend/toolkit.h"
#include "video/tile_cache.h"

namespace Emu {

namespace {

using Ini_Declarations::Ini_Read;
using Ini_Declarations::Ini_Write;

constexpr int Default_Palette = 8;
// The "Emulation" "region" values, in the order of Region_Menu.
constexpr const char* Region_Keys[4] = {"auto", "ntsc", "pal", "dendy"};

constexpr int16_t Max_Frame_Skip = 25;

int16_t Toggled(int16_t flag) { return To_Bool16(flag == 0); }

// One choice of the "CPU Core" menu is checked: a design core, or the full console.
void Show_Core()
{
    const bool full = !Emulation::Selected().Uses_Cpu_Core();
    cputamsk.Checked = To_Bool16(!full && Core_Setting == "tamsk");
    cpuorbel.Checked = To_Bool16(!full && Core_Setting == "orbel");
    cpufull.Checked = To_Bool16(full);
}

void Select_Mode(Emulation::Engine& engine, bool store)
{
    Emulation::Select(engine);
    Show_Core();
    // Before the first load the status row names the emulation that will run.
    if (Rom_Loaded == 0) lblmode.Caption = engine.Display_Name();
    if (store) Ini_Write("Emulation", "Mode", engine.Mode_Name());
}

// A palette file as the status row's label shows it: its name without the folder.
std::string File_Label(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void Choose_Core(const std::string& core)
{
    Ini_Write("CPU", "Core", core);
    Core_Setting = core;
    if (!Emulation::Selected().Uses_Cpu_Core()) {
        // Leaving the full console: the design's emulation with this core starts at the next load,
        // which sets up the processor anew, so no restart is needed.
        Cycles_Per_Line = core == "orbel" ? 100 : 40;
        Select_Mode(Emulation::Design(), true);
        return;
    }
    Show_Core();
    Toolkit::MsgBox("You Need to Restart Kestrano, to change CPU core!", Toolkit::vbOKOnly);
}

void Show_Scale()
{
    for (int16_t s = 1; s <= Max_Window_Scale; ++s)
        Scale_Menu[s - 1]->Checked = To_Bool16(!Fit_To_Screen && Window_Scale == s);
    Menu_Video_Fit.Checked = To_Bool16(Fit_To_Screen);
}

// A stored frame skip: decimal digits only, blanks around them allowed; anything
// else ("7abc", "-3", "", or a value past 32767) gives 0. Values above 25 are kept.
std::optional<int16_t> Whole_Number(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    int32_t value = 0;
    for (size_t i = first; i <= last; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > INT16_MAX) return std::nullopt;
    }
    return static_cast<int16_t>(value);
}

// The keys of the input table (Qt's numbers) for the key codes the key handlers receive; 0 for a
// code that names no key there.
int Key_Of_Code(int16_t KeyCode)
{
    if ((KeyCode >= 'A' && KeyCode <= 'Z') || (KeyCode >= '0' && KeyCode <= '9')) return KeyCode;
    if (KeyCode >= 112 && KeyCode < 112 + 24) return Input::Keys::F1 + (KeyCode - 112);
    switch (KeyCode) {
    case 8: return Input::Keys::Backspace;
    case 9: return Input::Keys::Tab;
    case 13: return Input::Keys::Return;
    case 16: return Input::Keys::Shift;
    case 17: return Input::Keys::Control;
    case 18: return Input::Keys::Alt;
    case 27: return Input::Keys::Escape;
    case 32: return Input::Keys::Space;
    case 33: return Input::Keys::PageUp;
    case 34: return Input::Keys::PageDown;
    case 35: return Input::Keys::End;
    case 36: return Input::Keys::Home;
    case 37: return Input::Keys::Left;
    case 38: return Input::Keys::Up;
    case 39: return Input::Keys::Right;
    case 40: return Input::Keys::Down;
    case 45: return Input::Keys::Insert;
    case 46: return Input::Keys::Delete;
    default: return 0;
    }
}

int Modifiers_Of(int16_t Shift)
{
    int modifiers = 0;
    if (Shift & vbShiftMask) modifiers |= Input::Mods::Shift;
    if (Shift & vbCtrlMask) modifiers |= Input::Mods::Ctrl;
    if (Shift & vbAltMask) modifiers |= Input::Mods::Alt;
    return modifiers;
}

// After the design's refusal of a cartridge the full console runs: play it there this time, from
// now on (the choice stored as "Full Console"), or not.
bool Offer_Full_Console()
{
    // A music file has no mapper: the offer names what it is.
    const std::optional<std::vector<uint8_t>> file = Declaraciones::Read_Cartridge_Bytes(size_t{16} << 20);
    const bool music = file && Console::Is_Music_File(*file);
    const int answer = Toolkit::Ask(music ? std::string("The full console plays this music file. Play it there?")
                                          : "The full console plays this cartridge (mapper " +
                                                std::to_string(Declaraciones::Mapper_Number) + "). Play it there?",
                                    {"This Time", "Always", "No"}, "Full Console");
    if (answer == 1) Select_Mode(Emulation::Full_Console(), true);
    return answer == 0 || answer == 1;
}

void Store_Frame_Skip()
{
    Frameskip_Text = std::to_string(Frame_Skip);
    Ini_Write("General", "Frameskip", Frameskip_Text);
    lblfrmskp.Caption = Frameskip_Text;
}

}  // namespace

void Form_Load()
{
    Ini_Declarations::Remove_Leftovers();
    // The program's own folders of save states and battery saves: what writes cut short by a kill
    // left there goes.
    Files::Remove_Leftovers(Time_Controls::States_Folder());
    if (const std::string saves = Console::Saves_Folder(); !saves.empty()) Files::Remove_Leftovers(saves);
    Use_Masks = To_Bool16(Ini_Read("Video", "masks") == "on");
    // The check mark follows the flag; the design's mark would claim masks that are off.
    Menu_Video_Mask.Checked = Use_Masks;

    // A missing or unknown core would leave the processor without cycles; "tamsk" is the default.
    Core_Setting = Ini_Read("CPU", "Core");
    if (Core_Setting != "tamsk" && Core_Setting != "orbel") Core_Setting = "tamsk";
    Show_Core();
    Ini_Write("CPU", "Core", Core_Setting);

    // A missing or unknown palette would draw every tile black; "kestrano" is the default.
    const std::string palette = Ini_Read("Video", "palette");
    int entry = Default_Palette;
    for (int k = 0; k < 8; ++k) {
        if (palette == Palette_Table[k].Setting) {
            entry = k + 1;
            break;
        }
    }
    menu_pal_Click(entry);

    Double_Buffer = True16;
    Mode_2X = True16;
    Dirty_Rectangles = True16;

    if (Core_Setting == "tamsk") Cycles_Per_Line = 40;
    if (Core_Setting == "orbel") Cycles_Per_Line = 100;

    Frameskip_Text = Ini_Read("General", "frameskip");
    const std::optional<int16_t> stored = Whole_Number(Frameskip_Text);
    Frame_Skip = stored.value_or(0);
    // Nothing stored, or no whole number, shows the 0 in effect, as the window's design does.
    if (!stored) Frameskip_Text.assign(1, '0');
    lblfrmskp.Caption = Frameskip_Text;

    Limit_Speed = To_Bool16(Ini_Read("Video", "speedlimit") != "off");
    Run_Ahead::Frames = Run_Ahead::Parse(Ini_Read("Video", "runahead").c_str());
    for (int i = 0; i <= Run_Ahead::Max_Frames; ++i) Run_Ahead_Menu[i]->Checked = To_Bool16(i == Run_Ahead::Frames);
    Menu_Video_Speed.Checked = Limit_Speed;
    const std::string scale = Ini_Read("Video", "scale");
    Window_Scale = scale == "1" ? 1 : scale == "3" ? 3 : 2;
    // The sizes beyond the first three have a key of their own, which wins when set.
    const std::string size = Ini_Read("Video", "size");
    Fit_To_Screen = size == "fit";
    if (size.size() == 1 && size[0] > '3' && size[0] <= '0' + Max_Window_Scale)
        Window_Scale = static_cast<int16_t>(size[0] - '0');
    Show_Scale();

    Rom_Loaded = False16;
    Menu_Emu_Start.Enabled = False16;
    Menu_Emu_Pause.Enabled = False16;
    Menu_Emu_Reset.Enabled = False16;
    imgstop.Visible = True16;
    imgload.Visible = False16;
    imgpause.Visible = False16;
    imgplay.Visible = False16;

    // Our own: the emulation the next load uses; anything but "full" is the design's.
    Select_Mode(Ini_Read("Emulation", "Mode") == "full" ? Emulation::Full_Console() : Emulation::Design(), false);
    Emulation::Offer_Full_Console = Offer_Full_Console;
    Full_Console::Warm_Up = Ini_Read("Emulation", "warmup") == "on";
    Full_Console::Old_Mmc3_Irq = Ini_Read("Emulation", "mmc3irq") == "old";
    const std::string region = Ini_Read("Emulation", "region");
    Full_Console::Region_Setting = Full_Console::Region_Choice::Auto;
    for (int i = 1; i < 4; ++i)
        if (region == Region_Keys[i]) Full_Console::Region_Setting = static_cast<Full_Console::Region_Choice>(i);
    for (int i = 0; i < 4; ++i)
        Region_Menu[i]->Checked = To_Bool16(static_cast<int>(Full_Console::Region_Setting) == i);
    const std::string console_palette = Ini_Read("Video", "consolepalette");
    std::string ignored;
    const bool from_file = !console_palette.empty() && Full_Console::Colours().Load_File(console_palette, ignored);
    menu_pal_ntsc.Checked = To_Bool16(!from_file);
    menu_pal_file.Checked = To_Bool16(from_file);
    Full_Console::Set_Colours_Label(from_file ? File_Label(console_palette) : "NTSC");

    CPU6502::Build_Opcode_Table();
}

void Form_KeyDown(int16_t KeyCode, int16_t Shift) { Input::Joypad_Key_Down(Key_Of_Code(KeyCode), Modifiers_Of(Shift)); }

void Form_KeyUp(int16_t KeyCode, int16_t Shift) { Input::Joypad_Key_Up(Key_Of_Code(KeyCode), Modifiers_Of(Shift)); }

void Form_KeyPress(int16_t KeyAscii)
{
    if (KeyAscii == '+' && Frame_Skip < Max_Frame_Skip) {
        ++Frame_Skip;
        Store_Frame_Skip();
    } else if (KeyAscii == '-' && Frame_Skip > 0) {
        --Frame_Skip;
        Store_Frame_Skip();
    }
}

void cputamsk_Click() { Choose_Core("tamsk"); }

void cpufull_Click()
{
    // Chosen again while checked: back to the design's emulation with its core.
    Select_Mode(Emulation::Selected().Uses_Cpu_Core() ? Emulation::Full_Console() : Emulation::Design(), true);
}

bool Choose_Mode_For_Session(const std::string& mode)
{
    Emulation::Engine* engine = Emulation::By_Name(mode);
    if (!engine) return false;
    Select_Mode(*engine, false);
    return true;
}

void Menu_Region_Click(int index)
{
    if (index < 0 || index >= 4) return;
    Full_Console::Region_Setting = static_cast<Full_Console::Region_Choice>(index);
    for (int i = 0; i < 4; ++i) Region_Menu[i]->Checked = To_Bool16(i == index);
    Ini_Write("Emulation", "region", Region_Keys[index]);
}

void Menu_Run_Ahead_Click(int frames)
{
    if (frames < 0 || frames > Run_Ahead::Max_Frames) return;
    Run_Ahead::Frames = frames;
    for (int i = 0; i <= Run_Ahead::Max_Frames; ++i) Run_Ahead_Menu[i]->Checked = To_Bool16(i == frames);
    // Off leaves the settings as a fresh start has them.
    if (frames != 0 || !Ini_Read("Video", "runahead").empty())
        Ini_Write("Video", "runahead", frames == 0 ? "" : std::to_string(frames));
}

void menu_pal_ntsc_Click()
{
    Full_Console::Colours().Use_Ntsc();
    menu_pal_ntsc.Checked = True16;
    menu_pal_file.Checked = False16;
    Ini_Write("Video", "consolepalette", "");
    Full_Console::Set_Colours_Label("NTSC");
    Full_Console::Show_Picture();
}

bool Use_Console_Palette_File(const std::string& path)
{
    std::string message;
    if (!Full_Console::Colours().Load_File(path, message)) {
        Toolkit::MsgBox(message, Toolkit::vbExclamation, "");
        return false;
    }
    menu_pal_ntsc.Checked = False16;
    menu_pal_file.Checked = True16;
    Ini_Write("Video", "consolepalette", path);
    Full_Console::Set_Colours_Label(File_Label(path));
    Full_Console::Show_Picture();
    return true;
}
void cpuorbel_Click() { Choose_Core("orbel"); }

void menu_pal_Click(int Index)
{
    if (Index < 1 || Index > 8) return;
    const Palette& choice = Palette_Table[Index - 1];
    for (int k = 0; k < 8; ++k) Palette_Menu[k]->Checked = To_Bool16(k == Index - 1);
    Palette_Key = choice.Key;
    Emulation::Current().Design_Palette_Chosen(choice.Label);
    Ini_Write("Video", "palette", choice.Setting);
}

void Menu_Video_DobleBuff_Click()
{
    Double_Buffer = Toggled(Double_Buffer);
    Menu_Video_DobleBuff.Checked = Double_Buffer;
    Setup_Screens();
}

void Menu_Video_Mask_Click()
{
    Use_Masks = Toggled(Use_Masks);
    Menu_Video_Mask.Checked = Use_Masks;
    Setup_Screens();
}

void Menu_Video_Modo2X_Click()
{
    Mode_2X = Toggled(Mode_2X);
    Menu_Video_Modo2X.Checked = Mode_2X;
    if (Mode_2X != 0 && Double_Buffer == 0) Menu_Video_DobleBuff_Click();
    Setup_Screens();
}

void Menu_Video_Dirty_Click()
{
    Dirty_Rectangles = Toggled(Dirty_Rectangles);
    Menu_Video_Dirty.Checked = Dirty_Rectangles;
}

void Menu_Video_Speed_Click()
{
    Limit_Speed = Toggled(Limit_Speed);
    Menu_Video_Speed.Checked = Limit_Speed;
    Ini_Write("Video", "speedlimit", Limit_Speed != 0 ? "on" : "off");
}

void Menu_Video_Scale_Click(int16_t scale)
{
    if (scale < 1 || scale > 3) return;
    const bool was_fit = Fit_To_Screen;
    Window_Scale = scale;
    Fit_To_Screen = false;
    Show_Scale();
    Ini_Write("Video", "scale", std::to_string(scale));
    // A larger size or "Fit to Screen" chosen before would win at the next start.
    if (was_fit || !Ini_Read("Video", "size").empty()) Ini_Write("Video", "size", "");
}

void Menu_Video_Size_Click(int16_t scale)
{
    if (scale <= 3) {
        Menu_Video_Scale_Click(scale);
        return;
    }
    if (scale > Max_Window_Scale) return;
    Window_Scale = scale;
    Fit_To_Screen = false;
    Show_Scale();
    Ini_Write("Video", "size", std::to_string(scale));
}

void Use_Window_Scale(int16_t scale)
{
    if (scale < 1 || scale > Max_Window_Scale) return;
    Window_Scale = scale;
    Fit_To_Screen = false;
    Show_Scale();
}

void Menu_Video_Fit_Click()
{
    Fit_To_Screen = true;
    Show_Scale();
    Ini_Write("Video", "size", "fit");
}

}  // namespace Emu
