// The "&Sound" submenu at the end of "&CPU Control", where the full console is chosen: sound on or
// off (Ctrl+M), the volume steps, a toggle for each of the audio unit's channels and, in "Cartridge
// Sound", for each channel of the cartridges' sound chips. The menu bar keeps the design's four
// menus, with the program's own "&Debug" before "&Help". What the entries do lives in
// frontend/sound_controls.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTimer>

#include "frontend/qt/main_window.h"
#include "frontend/sound_controls.h"

namespace Gui {

namespace {

constexpr int Follow_Interval_Ms = 200;

}  // namespace

void Emu::Build_Sound_Menu()
{
    using namespace ::Emu;
    // A sound that had to go off says why in the status row.
    Sound::On_Status = [this](const std::string& text) {
        Show_Status_Message(QString::fromStdString(text));
        Sync_Controls();
    };
    QMenu* cpu = nullptr;
    for (QAction* action : menuBar()->actions())
        if (action->text() == QStringLiteral("&CPU Control")) cpu = action->menu();
    if (cpu == nullptr) return;
    cpu->addSeparator();
    QMenu* sound = Add_Submenu(cpu, Menu_Sound);

    Sound::Install();
    // The menu follows the chosen mode, and the device closes soon after the console stops.
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, [this] {
        if (Sound::Follow_Emulation()) Sync_Controls();
    });
    follow->start(Follow_Interval_Ms);

    Add_Entry(sound, Menu_Sound_On, Sound::Menu_Sound_On_Click, true, QKeySequence(Qt::CTRL | Qt::Key_M));
    sound->addSeparator();
    for (int step = 0; step < Sound::Volume_Steps; ++step)
        Add_Entry(sound, *Sound::Volume_Menu[step], [step] { Sound::Menu_Sound_Volume_Click(step); }, true);
    sound->addSeparator();
    for (int channel = 0; channel < Sound::Channel_Count; ++channel)
        Add_Entry(sound, *Sound::Channel_Menu[channel].Control,
                  [channel] { Sound::Menu_Sound_Channel_Click(channel); }, true);
    // The cartridges' sound chips, heard only with a cartridge that has one.
    sound->addSeparator();
    QMenu* chips = Add_Submenu(sound, Menu_Sound_Cartridge);
    for (int channel = 0; channel < Sound::Expansion_Count; ++channel)
        Add_Entry(chips, *Sound::Expansion_Menu[channel].Control,
                  [channel] { Sound::Menu_Sound_Expansion_Click(channel); }, true);
}

}  // namespace Gui
