// The main window's side of the input table: the "Input..." entry, the menu entries and window keys
// as hotkeys of the table (their shortcuts follow the bindings, and a pad binding runs them too),
// the pads polled while the loop is not running, and the focus.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "driver/commands.h"
#include "driver/frame_loop.h"
#include "frontend/controls.h"
#include "frontend/input_map.h"
#include "frontend/pads.h"
#include "frontend/qt/input_window.h"
#include "frontend/qt/key_hint_menu.h"
#include "frontend/qt/main_window.h"

namespace Gui {

namespace {

// While the loop is stopped or paused the pads are read this often; with no pad connected, only
// often enough to notice one being plugged in.
constexpr int Pad_Poll_Ms = 16;
constexpr int Pad_Look_Ms = 250;
// A focus that goes from one of the program's windows to another passes through none for a moment.
constexpr int Focus_Settle_Ms = 50;

struct Hotkey_Row {
    const char* Name;   // nullptr: a built-in action of the table
    Input::Action_Id Builtin;
    const char* Label;
    ::Emu::Control* Entry;
    bool Shortcut;  // the menu entry shows and takes the keys; else the window's key handler does
    Input::Binding First;
    Input::Binding Second;
};

QMenu* Menu_Named(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

QList<QKeySequence> Key_Sequences(Input::Action_Id id)
{
    QList<QKeySequence> keys;
    for (int slot = 0; slot < Input::Slots; ++slot) {
        const Input::Binding& binding = Input::Bound(id, slot);
        if (binding.Type != Input::Binding::Key) continue;
        // The table's keys and modifiers are Qt's own numbers.
        keys << QKeySequence(binding.Key_Code | binding.Modifiers);
    }
    return keys;
}

}  // namespace

void Emu::Build_Input()
{
    using namespace ::Emu;
    using Input::Binding;
    namespace Mods = Input::Mods;
    QMenu* cpu = Menu_Named(menuBar(), QStringLiteral("&CPU Control"));
    cpu->addSeparator();
    Add_Entry(cpu, Menu_Emu_Input, [this] {
        Show_Input_Window(this);
        Apply_Bindings();
    }, false);

    // clang-format off
    const Hotkey_Row rows[] = {
        {nullptr,      Input::Load,  "",            &Menu_File_Open,         true,  {}, {}},
        {nullptr,      Input::Quit,  "",            &Menu_File_Exit,         true,  {}, {}},
        {nullptr,      Input::About, "",            &Menu_Help_About,        true,  {}, {}},
        {"fullscreen", 0, "Full Screen",            &Menu_Video_Full_Screen, true,  Binding::Of_Key(Qt::Key_F11), Binding::Of_Key(Qt::Key_Return, Mods::Alt)},
        {"screenshot", 0, "Screenshot",             &Menu_Video_Screenshot,  true,  Binding::Of_Key(Qt::Key_F12), {}},
        {"reload",     0, "Reload",                 &Menu_Emu_Reload,        true,  Binding::Of_Key(Qt::Key_R, Mods::Ctrl), {}},
        {"open",       0, "Open",                   &Menu_Emu_Open,          true,  Binding::Of_Key(Qt::Key_O, Mods::Ctrl), {}},
        {"pause",      0, "Pause",                  &Menu_Emu_Pause,         false, Binding::Of_Key(Qt::Key_Pause), Binding::Of_Key(Qt::Key_P)},
        {"reset",      0, "Reset",                  &Menu_Emu_Reset,         false, Binding::Of_Key(Qt::Key_R, Mods::Ctrl | Mods::Shift), {}},
    };
    // clang-format on
    for (const Hotkey_Row& row : rows) {
        Input::Action_Id id = row.Builtin;
        if (row.Name) {
            Input::Action_Def def;
            def.Name = row.Name;
            def.Label = row.Label;
            def.Defaults[0] = row.First;
            def.Defaults[1] = row.Second;
            id = Input::Register(def);
        }
        QAction* action = Action_Of(*row.Entry);
        if (!action) continue;
        // A pad binding, and a key the entry did not take, run the entry as a click would.
        Input::Set_Commands(id, [action] {
            if (action->isEnabled()) action->trigger();
        });
        Hotkey_Entries.push_back({id, action, row.Shortcut});
    }

    Pad_Timer = new QTimer(this);
    connect(Pad_Timer, &QTimer::timeout, this, [this] { Poll_Pads_While_Stopped(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { Update_Focus(); });
}

void Emu::Start_Input()
{
    Input::Load_Settings();
    Apply_Bindings();
    Update_Zapper_Cursor();
    if (Pads::Start()) {
        ::Emu::Input_Poll_Hook = Pads::Frame;
        Pad_Timer->start(Pad_Look_Ms);
    }
}

void Emu::Apply_Bindings()
{
    for (const Hotkey_Entry& entry : Hotkey_Entries) {
        if (!entry.Shortcut) {
            // The window's key handling takes these keys; the entry only shows them, the shortest first.
            if (!entry.Action) continue;
            QStringList names;
            for (const QKeySequence& key : Key_Sequences(entry.Id)) names << key.toString(QKeySequence::NativeText);
            std::stable_sort(names.begin(), names.end(),
                             [](const QString& a, const QString& b) { return a.size() < b.size(); });
            Key_Hint_Menu::Set_Key_Hint(entry.Action, names.join(QStringLiteral(", ")));
            continue;
        }
        QList<QKeySequence> keys = Key_Sequences(entry.Id);
        // The keypad's Enter goes with Alt+Return.
        if (keys.contains(QKeySequence(Qt::ALT | Qt::Key_Return))) keys << QKeySequence(Qt::ALT | Qt::Key_Enter);
        entry.Action->setShortcuts(keys);
    }
    Show_Time_Keys();
}

void Emu::Update_Focus()
{
    if (QApplication::activeWindow() != nullptr) {
        Input::Focus_Changed(true);
        Sync_Controls();
        return;
    }
    QTimer::singleShot(Focus_Settle_Ms, this, [this] {
        if (QApplication::activeWindow() != nullptr) return;
        Input::Focus_Changed(false);
        Sync_Controls();
    });
}

void Emu::Poll_Pads_While_Stopped()
{
    const int interval = Pads::Connected().empty() ? Pad_Look_Ms : Pad_Poll_Ms;
    if (Pad_Timer->interval() != interval) Pad_Timer->setInterval(interval);
    // While the loop runs it reads the pads once a frame itself.
    if (::Emu::Loop_Active()) return;
    Pads::Poll();
    Sync_Controls();
}

}  // namespace Gui
