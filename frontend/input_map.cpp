#include "frontend/input_map.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>

#include "core/machine.h"
#include "driver/commands.h"
#include "driver/full_console.h"
#include "driver/run_flags.h"
#include "frontend/input_devices.h"
#include "frontend/main_form.h"
#include "frontend/settings.h"

namespace Input {

namespace {

// Qt's portable names of the keys that have one; every other key below 0x100 is its character.
struct Key_Text {
    int Key;
    std::string_view Name;
};
constexpr Key_Text Key_Names[] = {
    {Keys::Space, "Space"},      {Keys::Escape, "Esc"},      {Keys::Tab, "Tab"},
    {Keys::Backtab, "Backtab"},  {Keys::Backspace, "Backspace"}, {Keys::Return, "Return"},
    {Keys::Enter, "Enter"},      {Keys::Insert, "Ins"},      {Keys::Delete, "Del"},
    {Keys::Pause, "Pause"},      {Keys::Print, "Print"},     {Keys::SysReq, "SysReq"},
    {Keys::Clear, "Clear"},      {Keys::Home, "Home"},       {Keys::End, "End"},
    {Keys::Left, "Left"},        {Keys::Up, "Up"},           {Keys::Right, "Right"},
    {Keys::Down, "Down"},        {Keys::PageUp, "PgUp"},     {Keys::PageDown, "PgDown"},
    {Keys::Shift, "Shift"},      {Keys::Control, "Control"}, {Keys::Meta, "Meta"},
    {Keys::Alt, "Alt"},          {Keys::CapsLock, "CapsLock"}, {Keys::NumLock, "NumLock"},
    {Keys::ScrollLock, "ScrollLock"}, {Keys::Menu, "Menu"},
};
constexpr int F_Keys = 35;

// Modifier prefixes in the order Qt writes them.
struct Modifier_Text {
    int Bit;
    std::string_view Name;
};
constexpr Modifier_Text Modifier_Names[] = {
    {Mods::Meta, "Meta"}, {Mods::Ctrl, "Ctrl"}, {Mods::Alt, "Alt"}, {Mods::Shift, "Shift"}, {Mods::Keypad, "Num"},
};

bool Same_Text(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void Append_Utf8(std::string& text, int code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One key without modifiers; false when the text names none.
bool Parse_Plain_Key(std::string_view text, int& key)
{
    if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F) {
        const char c = text[0];
        key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        return true;
    }
    // A Latin-1 character in UTF-8, upper case as Qt's key numbers are.
    if (text.size() == 2 && (static_cast<uint8_t>(text[0]) & 0xE0) == 0xC0 && (static_cast<uint8_t>(text[1]) & 0xC0) == 0x80) {
        const int code = ((static_cast<uint8_t>(text[0]) & 0x1F) << 6) | (static_cast<uint8_t>(text[1]) & 0x3F);
        if (code < 0xA0 || code > 0xFF) return false;
        key = code >= 0xE0 && code != 0xF7 && code != 0xFF ? code - 0x20 : code;
        return true;
    }
    for (const Key_Text& each : Key_Names) {
        if (Same_Text(text, each.Name)) {
            key = each.Key;
            return true;
        }
    }
    if (Same_Text(text, "Escape")) return key = Keys::Escape, true;
    if (Same_Text(text, "Ctrl")) return key = Keys::Control, true;
    if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
        int n = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9' || n > F_Keys) return false;
            n = n * 10 + (text[i] - '0');
        }
        if (n < 1 || n > F_Keys || text[1] == '0') return false;
        key = Keys::F1 + n - 1;
        return true;
    }
    return false;
}

constexpr std::string_view Button_Names[Pad_Buttons::Count] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2", "paddle3", "paddle4", "touchpad",
};
constexpr std::string_view Axis_Names[Pad_Axes::Count] = {"leftx", "lefty", "rightx", "righty", "lefttrigger",
                                                          "righttrigger"};
constexpr std::string_view Direction_Names[4] = {"up", "down", "left", "right"};
struct Hat_Text {
    int Bit;
    std::string_view Name;
};
constexpr Hat_Text Hat_Names[] = {{1, "up"}, {2, "right"}, {4, "down"}, {8, "left"}};

// A whole number of at most three digits at the front of text, removed from it.
bool Take_Number(std::string_view& text, int& n)
{
    size_t digits = 0;
    n = 0;
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9')
        n = n * 10 + (text[digits++] - '0');
    if (digits == 0) return false;
    text.remove_prefix(digits);
    return true;
}

bool Is_Guid(std::string_view text)
{
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- The table ----

struct Entry {
    Action_Def Def;
    Binding Bind[Slots];
    bool Key_Held[Slots] = {false, false};
    bool Pad_Held = false;
    bool Direct_Held = false;  // Hold
};

constexpr std::string_view Button_Setting_Names[8] = {"a", "b", "select", "start", "up", "down", "left", "right"};
constexpr std::string_view Button_Labels[8] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};

Pad_Control Control_Of(Pad_Control::Kind kind, int index) { return {kind, index}; }

Action_Def Make(std::string name, std::string label, Binding first, Binding second = {})
{
    Action_Def def;
    def.Name = std::move(name);
    def.Label = std::move(label);
    def.Defaults[0] = std::move(first);
    def.Defaults[1] = std::move(second);
    return def;
}

std::vector<Action_Def> Design_Table()
{
    std::vector<Action_Def> table;
    // The design's joypad keys, in bit order; joypad 2 has keys of its own that nothing else uses.
    const int keys[2][8] = {{'Z', 'X', 'A', 'S', Keys::Up, Keys::Down, Keys::Left, Keys::Right},
                            {'G', 'F', 'R', 'T', 'I', 'K', 'J', 'L'}};
    // On a pad the console's layout: A right of B, so A on the east face button and B on the south
    // one (SDL's "b" and "a").
    const Pad_Control pad_controls[8] = {
        Control_Of(Pad_Control::Button, Pad_Buttons::B),     Control_Of(Pad_Control::Button, Pad_Buttons::A),
        Control_Of(Pad_Control::Button, Pad_Buttons::Back),  Control_Of(Pad_Control::Button, Pad_Buttons::Start),
        Control_Of(Pad_Control::Direction, 0),               Control_Of(Pad_Control::Direction, 1),
        Control_Of(Pad_Control::Direction, 2),               Control_Of(Pad_Control::Direction, 3),
    };
    for (int joypad = 0; joypad < 2; ++joypad) {
        const std::string prefix = "joypad" + std::to_string(joypad + 1);
        const std::string label = "Joypad " + std::to_string(joypad + 1) + " ";
        for (int bit = 0; bit < 8; ++bit) {
            Action_Def def;
            def.Name = prefix + "." + std::string(Button_Setting_Names[bit]);
            def.Label = label + std::string(Button_Labels[bit]);
            def.Defaults[0] = Binding::Of_Key(keys[joypad][bit]);
            def.Defaults[1] = Binding::Of_Pad(joypad + 1, pad_controls[bit]);
            table.push_back(std::move(def));
        }
        // Turbo buttons have no key by default (the design has none); on a pad they sit above the
        // buttons they repeat: north above east (A), west beside south (B).
        table.push_back(Make(prefix + ".turboa", label + "Turbo A", {},
                             Binding::Of_Pad(joypad + 1, Control_Of(Pad_Control::Button, Pad_Buttons::Y))));
        table.push_back(Make(prefix + ".turbob", label + "Turbo B", {},
                             Binding::Of_Pad(joypad + 1, Control_Of(Pad_Control::Button, Pad_Buttons::X))));
    }
    Action_Def up = Make("frameskip.up", "Increase frame skip", Binding::Of_Key('+'));
    up.Repeats = true;
    up.On_Press = [] { Emu::Form_KeyPress('+'); };
    Action_Def down = Make("frameskip.down", "Decrease frame skip", Binding::Of_Key('-'));
    down.Repeats = true;
    down.On_Press = [] { Emu::Form_KeyPress('-'); };
    table.push_back(std::move(up));
    table.push_back(std::move(down));
    table.push_back(Make("load", "Load...", Binding::Of_Key('L', Mods::Ctrl)));
    table.push_back(Make("quit", "Quit", Binding::Of_Key(Keys::F1 + 8)));
    table.push_back(Make("about", "About", Binding::Of_Key(Keys::F1)));
    // Joypads 3 and 4 of the full console's four-player adapters: the third and fourth pads, as the
    // first two are mapped; no keys by default (the keyboard holds two players).
    for (int joypad = 2; joypad < Joypads; ++joypad) {
        const std::string prefix = "joypad" + std::to_string(joypad + 1);
        const std::string label = "Joypad " + std::to_string(joypad + 1) + " ";
        for (int bit = 0; bit < 8; ++bit)
            table.push_back(Make(prefix + "." + std::string(Button_Setting_Names[bit]), label + std::string(Button_Labels[bit]),
                                 {}, Binding::Of_Pad(joypad + 1, pad_controls[bit])));
        table.push_back(Make(prefix + ".turboa", label + "Turbo A", {},
                             Binding::Of_Pad(joypad + 1, Control_Of(Pad_Control::Button, Pad_Buttons::Y))));
        table.push_back(Make(prefix + ".turbob", label + "Turbo B", {},
                             Binding::Of_Pad(joypad + 1, Control_Of(Pad_Control::Button, Pad_Buttons::X))));
    }
    Action_Def microphone = Make("microphone", "Microphone (Famicom)", Binding::Of_Key('M'));
    microphone.On_Press = [] { Full_Console::Microphone = true; };
    microphone.On_Release = [] { Full_Console::Microphone = false; };
    table.push_back(std::move(microphone));
    return table;
}

std::deque<Entry> Table;
Setting_Reader Last_Reader;
int Turbo_Count = 0;  // frames since the turbo phase last changed
bool Turbo_Pressed = true;
// The boundary right after a turbo button goes down ends no whole frame of its rhythm.
bool Turbo_Fresh = false;
bool Turbo_Held[Joypads][2] = {};  // joypad, A/B: any binding of the turbo action held

bool Any_Turbo_Held()
{
    for (const auto& joypad : Turbo_Held)
        if (joypad[0] || joypad[1]) return true;
    return false;
}
bool Paused_In_Background = false;

void Fill_Table()
{
    Table.clear();
    for (Action_Def& def : Design_Table()) {
        Entry entry;
        for (int s = 0; s < Slots; ++s) entry.Bind[s] = def.Defaults[s];
        entry.Def = std::move(def);
        Table.push_back(std::move(entry));
    }
}

Entry& At(Action_Id id)
{
    if (Table.empty()) Fill_Table();
    return Table[static_cast<size_t>(id)];
}

bool Valid(Action_Id id)
{
    if (Table.empty()) Fill_Table();
    return id >= 0 && id < static_cast<Action_Id>(Table.size());
}

// ---- Joypad bits ----

uint8_t& Joypad_Target(int joypad)
{
    if (Joypad_Byte) {
        if (uint8_t* byte = Joypad_Byte(joypad)) return *byte;
    }
    if (joypad == 1) return Full_Console::Pad_2_Buttons;
    if (joypad == 2) return Full_Console::Pad_3_Buttons;
    if (joypad == 3) return Full_Console::Pad_4_Buttons;
    return Emu::Joypad_Latched ? Emu::Joypad_Latch : NES_Hardware::Joypad_Buttons;
}

bool Joypad_Ignored(int joypad) { return joypad == 0 && !Joypad_Byte && Emu::Joypad_Keys_Ignored; }

bool Turbo_Holds(int joypad, int bit) { return bit < 2 && Turbo_Held[joypad][bit] && Turbo_Pressed; }

bool Bit_Held(int joypad, int bit)
{
    const Entry& button = At(Joypad_Button(joypad, bit));
    return button.Key_Held[0] || button.Key_Held[1] || button.Pad_Held || button.Direct_Held ||
           Turbo_Holds(joypad, bit);
}

void Press_Bit(int joypad, int bit)
{
    if (Joypad_Ignored(joypad)) return;
    uint8_t& buttons = Joypad_Target(joypad);
    buttons = static_cast<uint8_t>(buttons | (1 << bit));
}

// Releases the bit unless another binding or the turbo still holds it.
void Release_Bit(int joypad, int bit)
{
    if (Joypad_Ignored(joypad) || Bit_Held(joypad, bit)) return;
    uint8_t& buttons = Joypad_Target(joypad);
    buttons = static_cast<uint8_t>(buttons & (255 - (1 << bit)));
}

// The joypad and bit of a joypad action; turbo actions give their button's bit.
void Joypad_Of(Action_Id id, int& joypad, int& bit, bool& turbo)
{
    joypad = id < Joypad3_A ? id / 10 : 2 + (id - Joypad3_A) / 10;
    const int index = id < Joypad3_A ? id % 10 : (id - Joypad3_A) % 10;
    turbo = index >= 8;
    bit = turbo ? index - 8 : index;
}

void Update_Turbo(int joypad, int which)
{
    const Entry& turbo = At(Turbo_Button(joypad, which));
    const bool held = turbo.Key_Held[0] || turbo.Key_Held[1] || turbo.Pad_Held || turbo.Direct_Held;
    if (held == Turbo_Held[joypad][which]) return;
    if (held && !Any_Turbo_Held()) {
        // The first turbo button held starts the rhythm pressed.
        Turbo_Pressed = true;
        Turbo_Count = 0;
        Turbo_Fresh = true;
    }
    Turbo_Held[joypad][which] = held;
    if (held && Turbo_Pressed)
        Press_Bit(joypad, which);
    else if (!held)
        Release_Bit(joypad, which);
}

// A joypad action's source changed: press on a new hold, release when nothing holds it any more.
void Joypad_Source_Changed(Action_Id id, bool pressed)
{
    int joypad = 0, bit = 0;
    bool turbo = false;
    Joypad_Of(id, joypad, bit, turbo);
    if (turbo) {
        Update_Turbo(joypad, bit);
        return;
    }
    if (pressed)
        Press_Bit(joypad, bit);
    else
        Release_Bit(joypad, bit);
}

// ---- Keys ----

int Modifier_Bit_Of_Key(int key)
{
    switch (key) {
    case Keys::Shift: return Mods::Shift;
    case Keys::Control: return Mods::Ctrl;
    case Keys::Alt: return Mods::Alt;
    case Keys::Meta: return Mods::Meta;
    default: return 0;
    }
}

// The modifiers that block joypad keys: Shift, Ctrl and Alt, less those bound as joypad keys.
bool Joypad_Blocked(int modifiers)
{
    int blocking = Mods::Shift | Mods::Ctrl | Mods::Alt;
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        if (!Is_Joypad_Action(id)) continue;
        for (const Binding& b : At(id).Bind)
            if (b.Type == Binding::Key) blocking &= ~Modifier_Bit_Of_Key(b.Key_Code);
    }
    return (modifiers & blocking) != 0;
}

bool Symbol_Key(int key) { return key > 0x20 && key <= 0xFF && !(key >= 'A' && key <= 'Z'); }

bool Hotkey_Matches(const Binding& b, int key, int modifiers)
{
    if (b.Type != Binding::Key || b.Key_Code != key) return false;
    int relevant = Mods::All;
    if (Symbol_Key(key)) relevant &= ~Mods::Shift;
    return (b.Modifiers & relevant) == (modifiers & relevant);
}

// ---- Pads ----

const Pad_State* Pad_For(const Binding& b, const std::vector<Pad_State>& pads, size_t& from)
{
    for (; from < pads.size(); ++from) {
        if (b.Pad_Guid.empty() ? static_cast<int>(from) + 1 == b.Pad_Number : pads[from].Guid == b.Pad_Guid)
            return &pads[from++];
    }
    return nullptr;
}

bool Binding_Pressed(const Binding& b, const std::vector<Pad_State>& pads)
{
    if (b.Type != Binding::Pad) return false;
    size_t from = 0;
    while (const Pad_State* pad = Pad_For(b, pads, from))
        if (Control_Pressed(*pad, b.Control)) return true;
    return false;
}

bool Axis_Past(int16_t value, bool plus) { return plus ? value > Axis_Dead_Zone : value < -Axis_Dead_Zone; }

void Store_Action(const Entry& entry)
{
    for (int s = 0; s < Slots; ++s)
        Ini_Declarations::Ini_Write("Input", entry.Def.Name + "." + std::to_string(s + 1), Binding_Text(entry.Bind[s]));
}

// Whether an action before this one in the table, or this one's earlier slot, has the binding.
bool In_Use_Before(const Binding& binding, Action_Id id, const Entry& entry, int slot)
{
    if (binding.Type == Binding::None) return false;
    for (Action_Id other = 0; other < id; ++other)
        for (const Binding& b : Table[static_cast<size_t>(other)].Bind)
            if (b == binding) return true;
    return slot == 1 && entry.Bind[0] == binding;
}

// A stored binding counts when it reads, suits the action (joypad keys take no modifiers) and is not
// taken already by an action before it in the table; otherwise the slot keeps its default, or stays
// empty when that is taken.
void Apply_Settings(Action_Id id, Entry& entry, const Setting_Reader& read)
{
    const bool joypad = Is_Joypad_Action(id);
    for (int s = 0; s < Slots; ++s) {
        entry.Bind[s] = entry.Def.Defaults[s];
        Binding stored;
        if (Parse_Binding(read(entry.Def.Name + "." + std::to_string(s + 1)), stored) &&
            !(joypad && stored.Type == Binding::Key && stored.Modifiers != 0) && !In_Use_Before(stored, id, entry, s))
            entry.Bind[s] = stored;
        else if (In_Use_Before(entry.Bind[s], id, entry, s))
            entry.Bind[s] = {};
    }
}

// A binding that changes while held lets go of what it held.
void Let_Go(Action_Id id, int slot)
{
    Entry& entry = At(id);
    if (!entry.Key_Held[slot]) return;
    entry.Key_Held[slot] = false;
    if (Is_Joypad_Action(id))
        Joypad_Source_Changed(id, false);
    else if (entry.Def.On_Release)
        entry.Def.On_Release();
}

}  // namespace

std::string Key_Name(int key, int modifiers)
{
    std::string text;
    for (const Modifier_Text& m : Modifier_Names) {
        if (modifiers & m.Bit) {
            text += m.Name;
            text += '+';
        }
    }
    for (const Key_Text& each : Key_Names) {
        if (each.Key == key) return text + std::string(each.Name);
    }
    if (key >= Keys::F1 && key < Keys::F1 + F_Keys) return text + "F" + std::to_string(key - Keys::F1 + 1);
    if (key > 0x20 && key < 0x7F) return text + static_cast<char>(key);
    if (key >= 0xA0 && key <= 0xFF) {
        Append_Utf8(text, key);
        return text;
    }
    return {};
}

bool Parse_Key(std::string_view text, int& key, int& modifiers)
{
    modifiers = 0;
    while (true) {
        const size_t plus = text.find('+');
        // A "+" at the very end (or alone) is the key itself: "+", "Ctrl++".
        if (plus == std::string_view::npos || plus + 1 == text.size() || plus == 0) break;
        const std::string_view name = text.substr(0, plus);
        bool found = false;
        for (const Modifier_Text& m : Modifier_Names) {
            if (Same_Text(name, m.Name)) {
                modifiers |= m.Bit;
                found = true;
            }
        }
        if (!found) return false;
        text.remove_prefix(plus + 1);
    }
    return Parse_Plain_Key(text, key);
}

std::string Control_Name(const Pad_Control& control)
{
    const int i = control.Index;
    switch (control.Type) {
    case Pad_Control::Button:
        return i >= 0 && i < Pad_Buttons::Count ? std::string(Button_Names[i]) : std::string();
    case Pad_Control::Axis_Minus:
    case Pad_Control::Axis_Plus:
        if (i < 0 || i >= Pad_Axes::Count) return {};
        if (i >= Pad_Axes::Left_Trigger) return control.Type == Pad_Control::Axis_Plus ? std::string(Axis_Names[i]) : std::string();
        return std::string(Axis_Names[i]) + (control.Type == Pad_Control::Axis_Plus ? "+" : "-");
    case Pad_Control::Direction:
        return i >= 0 && i < 4 ? std::string(Direction_Names[i]) : std::string();
    case Pad_Control::Raw_Button: return "button" + std::to_string(i);
    case Pad_Control::Raw_Axis_Minus: return "axis" + std::to_string(i) + "-";
    case Pad_Control::Raw_Axis_Plus: return "axis" + std::to_string(i) + "+";
    case Pad_Control::Raw_Hat:
        for (const Hat_Text& h : Hat_Names)
            if ((i & 15) == h.Bit) return "hat" + std::to_string(i / 16) + std::string(h.Name);
        return {};
    case Pad_Control::None: break;
    }
    return {};
}

bool Parse_Control(std::string_view text, Pad_Control& control)
{
    for (int i = 0; i < Pad_Buttons::Count; ++i)
        if (text == Button_Names[i]) return control = {Pad_Control::Button, i}, true;
    for (int i = 0; i < 4; ++i)
        if (text == Direction_Names[i]) return control = {Pad_Control::Direction, i}, true;
    for (int i = 0; i < Pad_Axes::Count; ++i) {
        if (i >= Pad_Axes::Left_Trigger) {
            if (text == Axis_Names[i]) return control = {Pad_Control::Axis_Plus, i}, true;
            continue;
        }
        if (text.size() == Axis_Names[i].size() + 1 && text.substr(0, Axis_Names[i].size()) == Axis_Names[i]) {
            if (text.back() == '+') return control = {Pad_Control::Axis_Plus, i}, true;
            if (text.back() == '-') return control = {Pad_Control::Axis_Minus, i}, true;
        }
    }
    int n = 0;
    if (text.substr(0, 6) == "button") {
        text.remove_prefix(6);
        if (!Take_Number(text, n) || !text.empty()) return false;
        return control = {Pad_Control::Raw_Button, n}, true;
    }
    if (text.substr(0, 4) == "axis") {
        text.remove_prefix(4);
        if (!Take_Number(text, n) || text.size() != 1) return false;
        if (text[0] == '+') return control = {Pad_Control::Raw_Axis_Plus, n}, true;
        if (text[0] == '-') return control = {Pad_Control::Raw_Axis_Minus, n}, true;
        return false;
    }
    if (text.substr(0, 3) == "hat") {
        text.remove_prefix(3);
        if (!Take_Number(text, n) || n > 15) return false;
        for (const Hat_Text& h : Hat_Names)
            if (text == h.Name) return control = {Pad_Control::Raw_Hat, n * 16 + h.Bit}, true;
    }
    return false;
}

std::string Binding_Text(const Binding& binding)
{
    switch (binding.Type) {
    case Binding::Key: return Key_Name(binding.Key_Code, binding.Modifiers);
    case Binding::Pad:
        return "pad:" + (binding.Pad_Guid.empty() ? std::to_string(binding.Pad_Number) : binding.Pad_Guid) + ":" +
               Control_Name(binding.Control);
    case Binding::None: break;
    }
    return "none";
}

bool Parse_Binding(std::string_view text, Binding& binding)
{
    if (text == "none") {
        binding = {};
        return true;
    }
    if (text.substr(0, 4) == "pad:") {
        text.remove_prefix(4);
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view pad = text.substr(0, colon);
        Pad_Control control;
        if (!Parse_Control(text.substr(colon + 1), control)) return false;
        if (pad == "1" || pad == "2" || pad == "3" || pad == "4") {
            binding = Binding::Of_Pad(pad[0] - '0', control);
            return true;
        }
        if (!Is_Guid(pad)) return false;
        binding = Binding::Of_Pad(std::string(pad), control);
        return true;
    }
    int key = 0, modifiers = 0;
    if (!Parse_Key(text, key, modifiers)) return false;
    binding = Binding::Of_Key(key, modifiers);
    return true;
}

std::string Binding_Label(const Binding& binding)
{
    switch (binding.Type) {
    case Binding::Key: return Key_Name(binding.Key_Code, binding.Modifiers);
    case Binding::Pad:
        return "Pad " +
               (binding.Pad_Guid.empty() ? std::to_string(binding.Pad_Number)
                                         : binding.Pad_Guid.substr(0, 4) + "\u2026" + binding.Pad_Guid.substr(28)) +
               " " + Control_Name(binding.Control);
    case Binding::None: break;
    }
    return {};
}

Action_Id Register(Action_Def def)
{
    const Action_Id existing = Find(def.Name);
    if (existing != No_Action) {
        Entry& entry = At(existing);
        if (def.On_Press) entry.Def.On_Press = std::move(def.On_Press);
        if (def.On_Release) entry.Def.On_Release = std::move(def.On_Release);
        return existing;
    }
    Entry entry;
    for (int s = 0; s < Slots; ++s) entry.Bind[s] = def.Defaults[s];
    entry.Def = std::move(def);
    const auto id = static_cast<Action_Id>(Table.size());
    if (Last_Reader) Apply_Settings(id, entry, Last_Reader);
    Table.push_back(std::move(entry));
    return id;
}

void Set_Commands(Action_Id id, std::function<void()> on_press, std::function<void()> on_release)
{
    if (!Valid(id)) return;
    At(id).Def.On_Press = std::move(on_press);
    At(id).Def.On_Release = std::move(on_release);
}

int Action_Count()
{
    if (Table.empty()) Fill_Table();
    return static_cast<int>(Table.size());
}

Action_Id Find(std::string_view name)
{
    for (Action_Id id = 0; id < Action_Count(); ++id)
        if (Same_Text(At(id).Def.Name, name)) return id;
    return No_Action;
}

const Action_Def& Definition(Action_Id id) { return At(id).Def; }

bool Is_Joypad_Action(Action_Id id)
{
    return (id >= 0 && id < Builtin::Frame_Skip_Up) || (id >= Builtin::Joypad3_A && id < Builtin::Microphone);
}

const Binding& Bound(Action_Id id, int slot) { return At(id).Bind[slot]; }

bool Is_Default(Action_Id id)
{
    const Entry& entry = At(id);
    return entry.Bind[0] == entry.Def.Defaults[0] && entry.Bind[1] == entry.Def.Defaults[1];
}

bool All_Default()
{
    for (Action_Id id = 0; id < Action_Count(); ++id)
        if (!Is_Default(id)) return false;
    return true;
}

Action_Id User_Of(const Binding& binding, Action_Id except, int* slot)
{
    if (binding.Type == Binding::None) return No_Action;
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        if (id == except) continue;
        for (int s = 0; s < Slots; ++s) {
            if (At(id).Bind[s] == binding) {
                if (slot) *slot = s;
                return id;
            }
        }
    }
    return No_Action;
}

void Set_Binding(Action_Id id, int slot, const Binding& binding)
{
    if (!Valid(id) || slot < 0 || slot >= Slots) return;
    int other_slot = 0;
    const Action_Id other = User_Of(binding, id, &other_slot);
    if (other != No_Action) {
        Let_Go(other, other_slot);
        At(other).Bind[other_slot] = {};
        Store_Action(At(other));
    }
    Entry& entry = At(id);
    // The same binding twice in one action is one binding.
    if (binding.Type != Binding::None && entry.Bind[1 - slot] == binding) {
        Let_Go(id, 1 - slot);
        entry.Bind[1 - slot] = {};
    }
    Let_Go(id, slot);
    entry.Bind[slot] = binding;
    Store_Action(entry);
}

void Clear_Binding(Action_Id id, int slot) { Set_Binding(id, slot, {}); }

void Restore_Defaults()
{
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        Entry& entry = At(id);
        for (int s = 0; s < Slots; ++s) {
            Let_Go(id, s);
            entry.Bind[s] = entry.Def.Defaults[s];
        }
        Store_Action(entry);
    }
}

void Load_Settings()
{
    Load_Settings([](const std::string& key) { return Ini_Declarations::Ini_Read("Input", key); });
}

void Load_Settings(const Setting_Reader& read)
{
    Last_Reader = read;
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        for (int s = 0; s < Slots; ++s) Let_Go(id, s);
        Apply_Settings(id, At(id), read);
    }
    Full_Console::Devices = Full_Console::Parse_Devices(read("port1"), read("port2"), read("adapter"));
    Input_Devices::Check_Entries();
    Background_Input = read("background") == "on";
    Pause_In_Background = read("pauseinbackground") == "on";
    Turbo_Rate = 2;
    const std::string rate = read("turborate");
    if (!rate.empty() && rate.size() <= 2 && std::all_of(rate.begin(), rate.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int n = std::atoi(rate.c_str());
        if (n >= 1 && n <= 60) Turbo_Rate = n;
    }
}

namespace {

// A joypad key pressed or let go: every slot bound to it follows, unless a modifier blocks it.
bool Joypad_Key(int key, int modifiers, bool down)
{
    bool bound = false;
    const bool blocked = Joypad_Blocked(modifiers);
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        if (!Is_Joypad_Action(id)) continue;
        Entry& entry = At(id);
        for (int s = 0; s < Slots; ++s) {
            const Binding& b = entry.Bind[s];
            if (b.Type != Binding::Key || b.Key_Code != key) continue;
            bound = true;
            if (blocked) continue;
            entry.Key_Held[s] = down;
            Joypad_Source_Changed(id, down);
        }
    }
    return bound;
}

}  // namespace

bool Joypad_Key_Down(int key, int modifiers) { return Joypad_Key(key, modifiers, true); }
bool Joypad_Key_Up(int key, int modifiers) { return Joypad_Key(key, modifiers, false); }

bool Key_Down(int key, int modifiers, bool auto_repeat)
{
    bool bound = auto_repeat ? false : Joypad_Key_Down(key, modifiers);
    const Action_Id hotkey = Hotkey_For(key, modifiers);
    if (hotkey == No_Action) return bound;
    Entry& entry = At(hotkey);
    for (int s = 0; s < Slots; ++s) {
        if (!Hotkey_Matches(entry.Bind[s], key, modifiers & ~Modifier_Bit_Of_Key(key))) continue;
        // Only the event tells a repeat: a press whose release has not arrived yet may be new (a
        // command that runs the frame loop returns only when the loop pauses).
        entry.Key_Held[s] = true;
        if ((!auto_repeat || entry.Def.Repeats) && entry.Def.On_Press) entry.Def.On_Press();
        break;
    }
    return true;
}

bool Key_Up(int key, int modifiers)
{
    bool bound = Joypad_Key_Up(key, modifiers);
    for (Action_Id id = Builtin::Frame_Skip_Up; id < Action_Count(); ++id) {
        if (Is_Joypad_Action(id)) continue;
        Entry& entry = At(id);
        for (int s = 0; s < Slots; ++s) {
            const Binding& b = entry.Bind[s];
            if (b.Type != Binding::Key || b.Key_Code != key) continue;
            bound = true;
            // A held hotkey ends with its key, whichever modifiers are let go first.
            Let_Go(id, s);
        }
    }
    return bound;
}

void Hold(Action_Id id, bool held)
{
    if (!Valid(id)) return;
    Entry& entry = At(id);
    if (entry.Direct_Held == held) return;
    entry.Direct_Held = held;
    if (Is_Joypad_Action(id))
        Joypad_Source_Changed(id, held);
    else
        Trigger(id, held);
}

bool Held(Action_Id id)
{
    if (!Valid(id)) return false;
    const Entry& entry = At(id);
    return entry.Key_Held[0] || entry.Key_Held[1] || entry.Pad_Held || entry.Direct_Held;
}

Action_Id Hotkey_For(int key, int modifiers)
{
    // A modifier key reports itself among the modifiers as it goes down; compare without it.
    modifiers &= ~Modifier_Bit_Of_Key(key);
    for (Action_Id id = Builtin::Frame_Skip_Up; id < Action_Count(); ++id) {
        if (Is_Joypad_Action(id)) continue;
        for (const Binding& b : At(id).Bind)
            if (Hotkey_Matches(b, key, modifiers)) return id;
    }
    return No_Action;
}

void Trigger(Action_Id id, bool pressed)
{
    if (!Valid(id)) return;
    const Action_Def& def = At(id).Def;
    if (pressed && def.On_Press) def.On_Press();
    if (!pressed && def.On_Release) def.On_Release();
}

void Release_Keys()
{
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        for (int s = 0; s < Slots; ++s) Let_Go(id, s);
        Hold(id, false);
    }
}

void Focus_Changed(bool active)
{
    if (active == Window_Active) return;
    Window_Active = active;
    if (!active) {
        Release_Keys();
        if (Pause_In_Background && Emu::Running != 0 && Emu::Stop_Request == 0) {
            Paused_In_Background = true;
            Emu::Menu_Emu_Pause_Click();
        }
        return;
    }
    const bool resume = Paused_In_Background && Emu::Stop_Request != 0 && Emu::Rom_Loaded != 0;
    Paused_In_Background = false;
    if (resume) Emu::Menu_Emu_Pause_Click();
}

bool Control_Pressed(const Pad_State& pad, const Pad_Control& control)
{
    const int i = control.Index;
    if (pad.Controller) {
        switch (control.Type) {
        case Pad_Control::Button: return i >= 0 && i < 32 && ((pad.Buttons >> i) & 1) != 0;
        case Pad_Control::Axis_Minus:
        case Pad_Control::Axis_Plus:
            return i >= 0 && i < Pad_Axes::Count && Axis_Past(pad.Axes[i], control.Type == Pad_Control::Axis_Plus);
        case Pad_Control::Direction: {
            static constexpr int dpad[4] = {Pad_Buttons::Dpad_Up, Pad_Buttons::Dpad_Down, Pad_Buttons::Dpad_Left,
                                            Pad_Buttons::Dpad_Right};
            if (i < 0 || i > 3) return false;
            if ((pad.Buttons >> dpad[i]) & 1) return true;
            const int16_t axis = pad.Axes[i < 2 ? Pad_Axes::Left_Y : Pad_Axes::Left_X];
            return Axis_Past(axis, i == 1 || i == 3);
        }
        default: return false;
        }
    }
    switch (control.Type) {
    case Pad_Control::Raw_Button: return i >= 0 && static_cast<size_t>(i) < pad.Raw_Buttons.size() && pad.Raw_Buttons[i] != 0;
    case Pad_Control::Raw_Axis_Minus:
    case Pad_Control::Raw_Axis_Plus:
        return i >= 0 && static_cast<size_t>(i) < pad.Raw_Axes.size() &&
               Axis_Past(pad.Raw_Axes[i], control.Type == Pad_Control::Raw_Axis_Plus);
    case Pad_Control::Raw_Hat: {
        const size_t hat = static_cast<size_t>(i / 16);
        return hat < pad.Raw_Hats.size() && (pad.Raw_Hats[hat] & (i & 15)) != 0;
    }
    case Pad_Control::Direction: {
        static constexpr uint8_t hat_bits[4] = {1, 4, 8, 2};
        if (i < 0 || i > 3) return false;
        if (!pad.Raw_Hats.empty() && (pad.Raw_Hats[0] & hat_bits[i]) != 0) return true;
        const size_t axis = i < 2 ? 1 : 0;
        return axis < pad.Raw_Axes.size() && Axis_Past(pad.Raw_Axes[axis], i == 1 || i == 3);
    }
    // A raw pad's default buttons: south 0, east 1, back 2, start 3, west 4, north 5 (its own numbers).
    case Pad_Control::Button: {
        int raw = -1;
        switch (i) {
        case Pad_Buttons::A: raw = 0; break;
        case Pad_Buttons::B: raw = 1; break;
        case Pad_Buttons::Back: raw = 2; break;
        case Pad_Buttons::Start: raw = 3; break;
        case Pad_Buttons::X: raw = 4; break;
        case Pad_Buttons::Y: raw = 5; break;
        default: return false;
        }
        return static_cast<size_t>(raw) < pad.Raw_Buttons.size() && pad.Raw_Buttons[raw] != 0;
    }
    default: return false;
    }
}

void Pads_Read(const std::vector<Pad_State>& pads)
{
    if (Suspended) return;
    for (Action_Id id = 0; id < Action_Count(); ++id) {
        Entry& entry = At(id);
        const bool held = Binding_Pressed(entry.Bind[0], pads) || Binding_Pressed(entry.Bind[1], pads);
        if (held == entry.Pad_Held) continue;
        entry.Pad_Held = held;
        if (Is_Joypad_Action(id))
            Joypad_Source_Changed(id, held);
        else
            Trigger(id, held);
    }
}

void Frame_Tick()
{
    if (!Any_Turbo_Held()) return;
    if (Turbo_Fresh) {
        Turbo_Fresh = false;
        return;
    }
    if (++Turbo_Count < Turbo_Rate) return;
    Turbo_Count = 0;
    Turbo_Pressed = !Turbo_Pressed;
    for (int joypad = 0; joypad < Joypads; ++joypad) {
        for (int which = 0; which < 2; ++which) {
            if (!Turbo_Held[joypad][which]) continue;
            if (Turbo_Pressed)
                Press_Bit(joypad, which);
            else
                Release_Bit(joypad, which);
        }
    }
}

uint8_t Buttons(int joypad) { return Joypad_Target(joypad); }

void Reset()
{
    Fill_Table();
    Last_Reader = nullptr;
    Turbo_Count = 0;
    Turbo_Pressed = true;
    Turbo_Fresh = false;
    for (auto& row : Turbo_Held) row[0] = row[1] = false;
    Background_Input = false;
    Pause_In_Background = false;
    Turbo_Rate = 2;
    Full_Console::Pad_2_Buttons = 0;
    Full_Console::Pad_3_Buttons = 0;
    Full_Console::Pad_4_Buttons = 0;
    Full_Console::Microphone = false;
    Full_Console::Devices = {};
    Full_Console::Zapper_X = Full_Console::Zapper_Y = -1;
    Full_Console::Zapper_Trigger = Console::Trigger::Released;
    Input_Devices::Check_Entries();
    Joypad_Byte = nullptr;
    Window_Active = true;
    Paused_In_Background = false;
    Suspended = false;
}

}  // namespace Input
