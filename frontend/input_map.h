#pragma once
// One table of actions for keys and pads: the joypad buttons of both joypads, their turbo buttons and
// the program's hotkeys. Every action has up to two bindings, each a key (with modifiers) or a pad
// control; the window hands its key events and the pad layer its pad states to this table, which
// sets the joypad bits and runs the hotkeys' commands. Keys carry Qt's key numbers and the settings
// Qt's portable key names, so the window passes its events on unchanged; nothing here needs Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Input {

// Qt's key numbers (Qt::Key) for the keys this table names; printable keys are their upper-case
// character's code point.
namespace Keys {
constexpr int Space = 0x20;
constexpr int Escape = 0x01000000;
constexpr int Tab = 0x01000001;
constexpr int Backtab = 0x01000002;
constexpr int Backspace = 0x01000003;
constexpr int Return = 0x01000004;
constexpr int Enter = 0x01000005;
constexpr int Insert = 0x01000006;
constexpr int Delete = 0x01000007;
constexpr int Pause = 0x01000008;
constexpr int Print = 0x01000009;
constexpr int SysReq = 0x0100000A;
constexpr int Clear = 0x0100000B;
constexpr int Home = 0x01000010;
constexpr int End = 0x01000011;
constexpr int Left = 0x01000012;
constexpr int Up = 0x01000013;
constexpr int Right = 0x01000014;
constexpr int Down = 0x01000015;
constexpr int PageUp = 0x01000016;
constexpr int PageDown = 0x01000017;
constexpr int Shift = 0x01000020;
constexpr int Control = 0x01000021;
constexpr int Meta = 0x01000022;
constexpr int Alt = 0x01000023;
constexpr int CapsLock = 0x01000024;
constexpr int NumLock = 0x01000025;
constexpr int ScrollLock = 0x01000026;
constexpr int F1 = 0x01000030;  // F1 to F35 follow one another
constexpr int Menu = 0x01000055;
}  // namespace Keys

// Qt's modifier bits (Qt::KeyboardModifier).
namespace Mods {
constexpr int Shift = 0x02000000;
constexpr int Ctrl = 0x04000000;
constexpr int Alt = 0x08000000;
constexpr int Meta = 0x10000000;
constexpr int Keypad = 0x20000000;
constexpr int All = Shift | Ctrl | Alt | Meta;
}  // namespace Mods

// A key with modifiers as Qt's portable text ("Z", "Ctrl+L", "Meta+Ctrl+Alt+Shift+X"), and back;
// Parse_Key returns false for text that names no key.
std::string Key_Name(int key, int modifiers);
bool Parse_Key(std::string_view text, int& key, int& modifiers);

// A control of a pad. Game controllers (pads that SDL's controller database or its own rules map)
// name their controls as SDL does: buttons by SDL_GameControllerButton, axes by
// SDL_GameControllerAxis. Other pads give raw buttons, axes and hats. A direction is the D-pad or
// the left stick of a controller, the first hat or the first two axes of a raw pad.
struct Pad_Control {
    enum Kind : uint8_t { None, Button, Axis_Minus, Axis_Plus, Direction, Raw_Button, Raw_Axis_Minus, Raw_Axis_Plus, Raw_Hat };
    Kind Type = None;
    // Button and axis numbers; Direction: 0 up, 1 down, 2 left, 3 right; Raw_Hat: hat * 16 + one of
    // the hat bits (1 up, 2 right, 4 down, 8 left).
    int Index = 0;
    bool operator==(const Pad_Control&) const = default;
};
std::string Control_Name(const Pad_Control& control);  // "a", "lefty-", "up", "button3", "hat0left"
bool Parse_Control(std::string_view text, Pad_Control& control);

// Controller button and axis numbers (SDL's).
namespace Pad_Buttons {
constexpr int A = 0, B = 1, X = 2, Y = 3, Back = 4, Guide = 5, Start = 6, Left_Stick = 7, Right_Stick = 8,
              Left_Shoulder = 9, Right_Shoulder = 10, Dpad_Up = 11, Dpad_Down = 12, Dpad_Left = 13,
              Dpad_Right = 14, Count = 21;
}
namespace Pad_Axes {
constexpr int Left_X = 0, Left_Y = 1, Right_X = 2, Right_Y = 3, Left_Trigger = 4, Right_Trigger = 5, Count = 6;
}
// An axis counts as pressed past this magnitude (of 32767).
constexpr int Axis_Dead_Zone = 16000;

struct Binding {
    enum Kind : uint8_t { None, Key, Pad };
    Kind Type = None;
    int Key_Code = 0;   // Key: Qt's key number
    int Modifiers = 0;  // Key: Mods bits (hotkeys; joypad keys have none)
    // Pad: either the pad's SDL GUID (32 lower-case hex digits), or empty with Pad_Number 1 or 2: the
    // first or second pad connected, whatever it is (the defaults).
    std::string Pad_Guid;
    int Pad_Number = 0;
    Pad_Control Control;

    bool operator==(const Binding&) const = default;
    static Binding Of_Key(int key, int modifiers = 0) { return {Key, key, modifiers, {}, 0, {}}; }
    static Binding Of_Pad(int number, Pad_Control control) { return {Pad, 0, 0, {}, number, control}; }
    static Binding Of_Pad(std::string guid, Pad_Control control) { return {Pad, 0, 0, std::move(guid), 0, control}; }
};
// The settings text of a binding: a key name, "pad:GUID:control", "pad:1:control", or "none".
std::string Binding_Text(const Binding& binding);
bool Parse_Binding(std::string_view text, Binding& binding);
// A short text for people: "Z", "Ctrl+L", "Pad 1 a", "Pad 0300…0000 button3".
std::string Binding_Label(const Binding& binding);

using Action_Id = int;
constexpr Action_Id No_Action = -1;
constexpr int Slots = 2;

// The joypad actions, in the joypad's bit order (A, B, Select, Start, Up, Down, Left, Right), then
// Turbo A and Turbo B; joypad 2 follows joypad 1. Then the hotkeys of the design, then joypads 3 and 4
// (the full console's four-player adapters) and the Famicom's microphone, and any hotkey that other
// parts of the program register.
enum Builtin : Action_Id {
    Joypad1_A = 0,
    Joypad1_Turbo_A = 8,
    Joypad1_Turbo_B = 9,
    Joypad2_A = 10,
    Joypad2_Turbo_A = 18,
    Joypad2_Turbo_B = 19,
    Frame_Skip_Up = 20,    // "+"
    Frame_Skip_Down = 21,  // "-"
    Load = 22,             // Ctrl+L
    Quit = 23,             // F9
    About = 24,            // F1
    Joypad3_A = 25,
    Joypad4_A = 35,
    Microphone = 45,       // M: held, the Famicom's second-controller microphone hears a sound
    Builtin_Count = 46,
};
// joypad 0 to 3
constexpr Action_Id Joypad_Button(int joypad, int bit) { return (joypad < 2 ? joypad * 10 : 5 + joypad * 10) + bit; }
constexpr Action_Id Turbo_Button(int joypad, int which) { return Joypad_Button(joypad, 8 + which); }  // 0 A, 1 B
constexpr int Joypads = 4;

struct Action_Def {
    std::string Name;   // the key in the "Input" section, e.g. "joypad1.a" ("joypad1.a.1", "joypad1.a.2")
    std::string Label;  // for people, e.g. "Joypad 1 A"
    Binding Defaults[Slots];
    // Hotkeys: run when a binding is pressed and, for held ones (fast-forward, rewind), released.
    // Either may be empty; Repeats: a held key runs On_Press again with every repeat.
    std::function<void()> On_Press;
    std::function<void()> On_Release;
    bool Repeats = false;
};

// Adds a hotkey, or returns the one already registered under that name (its defaults stay; the
// commands are replaced when given). Settings read before it registered are applied from the file.
Action_Id Register(Action_Def def);
void Set_Commands(Action_Id id, std::function<void()> on_press, std::function<void()> on_release = {});
int Action_Count();
Action_Id Find(std::string_view name);
const Action_Def& Definition(Action_Id id);
bool Is_Joypad_Action(Action_Id id);  // the buttons and turbo buttons of the four joypads

const Binding& Bound(Action_Id id, int slot);
bool Is_Default(Action_Id id);
bool All_Default();  // nothing remapped
// Where else a binding is in use, or No_Action (slot set to that action's slot).
Action_Id User_Of(const Binding& binding, Action_Id except, int* slot = nullptr);

// The user's changes: each stores the action's two bindings in the settings file at once, and a
// binding taken from another action (Set_Binding moves it) stores that action too.
void Set_Binding(Action_Id id, int slot, const Binding& binding);
void Clear_Binding(Action_Id id, int slot);
void Restore_Defaults();

// The "Input" section. A missing, unreadable or unknown entry leaves that binding at its default,
// silently, and nothing is written back. Keys: "<action>.1" and "<action>.2" (a binding text, "none"
// for a cleared one), "background" and "pauseinbackground" ("on"), "turborate" (1 to 60 frames), and
// the full console's devices (Full_Console::Devices): "port1" and "port2" ("zapper"; else a joypad),
// "adapter" ("fourscore", "famicom"; else none).
using Setting_Reader = std::function<std::string(const std::string& key)>;
void Load_Settings();  // from kestrano.ini
void Load_Settings(const Setting_Reader& read);
inline bool Background_Input = false;    // "background": pads work while the window is inactive
inline bool Pause_In_Background = false;  // "pauseinbackground"
inline int Turbo_Rate = 2;               // "turborate": frames pressed, then as many released

// Key events from the window. Joypad bindings follow the keyboard rule: with Shift, Ctrl or Alt held
// (a modifier that is itself bound to a joypad button aside) a key changes no joypad button, on press
// or release. A hotkey binding matches its key with exactly its modifiers (Shift aside for symbols,
// which already carry it: "+" is Shift+= on many keyboards). Returns whether the key is bound.
bool Key_Down(int key, int modifiers, bool auto_repeat = false);
bool Key_Up(int key, int modifiers);
// The joypad part alone (the design's KeyDown and KeyUp handlers).
bool Joypad_Key_Down(int key, int modifiers);
bool Joypad_Key_Up(int key, int modifiers);
// Holds or lets go of an action as a key of its own would (the runner's presses of actions that have
// no key); losing the keyboard lets go of it too.
void Hold(Action_Id id, bool held);
// Whether any binding of the action holds it now (a key down or a pad control pressed).
bool Held(Action_Id id);
// The hotkey a key event would run, or No_Action.
Action_Id Hotkey_For(int key, int modifiers);
// Runs a hotkey's command as its binding would.
void Trigger(Action_Id id, bool pressed);

// The window lost the keyboard: every joypad button held by a key is released, as are held
// hotkeys (fast-forward, rewind).
void Release_Keys();
// Whether the program's windows have the keyboard. Losing it releases the keys; with
// "pauseinbackground" on it pauses a running game, and coming back resumes the game only when this
// paused it (never a game the user paused). Pads are not read meanwhile unless "background" is on.
inline bool Window_Active = true;
void Focus_Changed(bool active);

// One pad as read at a poll.
struct Pad_State {
    std::string Guid;
    bool Controller = false;
    uint32_t Buttons = 0;  // controller buttons, bit n: button n
    int16_t Axes[Pad_Axes::Count] = {};
    std::vector<uint8_t> Raw_Buttons;
    std::vector<int16_t> Raw_Axes;
    std::vector<uint8_t> Raw_Hats;
};
bool Control_Pressed(const Pad_State& pad, const Pad_Control& control);
// The pads connected, in the order they were connected; called by the pad layer at every poll
// (an empty list releases everything the pads held). Presses and releases of the joypad buttons and
// hotkeys follow from the changes since the last call.
void Pads_Read(const std::vector<Pad_State>& pads);
// While set (a binding is being captured) pad states change nothing.
inline bool Suspended = false;
// Once per emulated frame: advances the turbo buttons.
void Frame_Tick();

// The buttons of each joypad (bit order A, B, Select, Start, Up, Down, Left, Right). Joypad 1 is the
// design machine's Joypad_Buttons (or, while a movie records, the latch that its recorder hands to
// it at the next frame boundary; while one plays, nothing), which the full console reads as its
// first joypad. Joypad 2 is the full console's second, Full_Console::Pad_2_Buttons, joypads 3 and 4
// Full_Console::Pad_3_Buttons and Pad_4_Buttons. A mode that keeps its joypads elsewhere sets
// Joypad_Byte to route them there.
inline std::function<uint8_t*(int joypad)> Joypad_Byte;
uint8_t Buttons(int joypad);

// Back to the design's table and defaults, nothing held (tests).
void Reset();

}  // namespace Input
