// What a new user meets first, beyond the design: a hint over the empty picture that names the
// keys that load a cartridge and offers the demo cartridge, and "Open...", the desktop's standard
// file dialog (a path can be typed or pasted), starting in the last folder or the home folder.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/commands.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/qt_toolkit.h"
#include "frontend/settings.h"
#include "video/surface.h"

#ifndef KESTRANO_BIN_TO_DATA
#define KESTRANO_BIN_TO_DATA "../share"
#endif
#ifndef KESTRANO_BUILT_DEMO
#define KESTRANO_BUILT_DEMO ""
#endif

namespace Gui {

namespace {

constexpr int Hint_Margin = 12;

QString Native_Folder(const std::string& setting) { return QFile::decodeName(QByteArray::fromStdString(setting)); }

}  // namespace

QString Find_Demo(const std::string& program_folder, const QString& built_demo)
{
    const QString installed = QDir(QString::fromStdString(program_folder))
                                  .filePath(QStringLiteral(KESTRANO_BIN_TO_DATA "/kestrano/demo.nes"));
    if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed);
    if (!built_demo.isEmpty() && QFileInfo(built_demo).isFile()) return built_demo;
    return {};
}

QString Start_Folder()
{
    // The folder the Load ROM window (and this program's file dialog) last loaded from.
    const QString last = Native_Folder(Ini_Declarations::Ini_Read("General", "Lastdir"));
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

void Emu::Build_First_Steps()
{
    using namespace ::Emu;
    // At the end of "&CPU Control", after the entries of the other features (the menu bar keeps the
    // design's four menus, and "&File" the design's entries).
    for (QAction* menu : menuBar()->actions()) {
        if (menu->text() != QStringLiteral("&CPU Control")) continue;
        menu->menu()->addSeparator();
        Add_Entry(menu->menu(), Menu_Emu_Open, [this] { Open_With_File_Dialog(); }, false,
                  QKeySequence(Qt::CTRL | Qt::Key_O));
    }

    Demo_Cartridge = Find_Demo(Toolkit_Layer.App_Path(), QStringLiteral(KESTRANO_BUILT_DEMO));
    Start_Hint = new QWidget(Screen);
    Start_Hint->setObjectName(QStringLiteral("start_hint"));
    Start_Hint->setFocusPolicy(Qt::NoFocus);
    Start_Hint->setAttribute(Qt::WA_StyledBackground);
    Start_Hint->setStyleSheet(
        QStringLiteral("#start_hint { background: rgb(34, 40, 64); border: 1px solid rgb(90, 100, 140); }"
                       "#start_hint QLabel { color: rgb(230, 230, 235); }"));
    auto* column = new QVBoxLayout(Start_Hint);
    column->setContentsMargins(Hint_Margin, Hint_Margin, Hint_Margin, Hint_Margin);
    Start_Hint_Text = new QLabel(Start_Hint);
    Start_Hint_Text->setTextFormat(Qt::PlainText);
    Start_Hint_Text->setAlignment(Qt::AlignCenter);
    column->addWidget(Start_Hint_Text);
    Demo_Button = new QPushButton(QStringLiteral("Play the Demo"), Start_Hint);
    // The keys stay the window's: the button is for the mouse.
    Demo_Button->setFocusPolicy(Qt::NoFocus);
    column->addWidget(Demo_Button, 0, Qt::AlignHCenter);
    connect(Demo_Button, &QPushButton::clicked, this, [this] {
        if (!Demo_Cartridge.isEmpty()) Open_Later(Demo_Cartridge);
    });
    Start_Hint->hide();
}

void Emu::Update_Start_Hint()
{
    if (Start_Hint == nullptr) return;
    // Over an empty picture only: no cartridge loaded and nothing drawn.
    const ::Emu::Surface& screen = ::Emu::Pant[0];
    const size_t pixels = std::min(screen.Pixels.size(), static_cast<size_t>(screen.Width) * 240);
    const bool wanted = ::Emu::Rom_Loaded == 0 &&
                        std::all_of(screen.Pixels.begin(), screen.Pixels.begin() + static_cast<std::ptrdiff_t>(pixels),
                                    [&](uint32_t pixel) { return pixel == screen.Pixels.front(); });
    if (!wanted) {
        if (Start_Hint->isVisible()) {
            Start_Hint->hide();
            // The whole picture, not only the part the hint covered: a cartridge loaded paused has
            // drawn nothing the window painted yet.
            Screen->update();
        }
        return;
    }
    // The keys as bound now.
    const auto key_of = [this](const ::Emu::Control& control) {
        const QAction* action = Action_Of(control);
        const QKeySequence key = action ? action->shortcut() : QKeySequence();
        return key.isEmpty() ? QString() : key.toString(QKeySequence::NativeText) + QStringLiteral("   ");
    };
    const QString text = QStringLiteral("No cartridge loaded.\n\n"
                                        "%1\"File\" \"Load...\"\n"
                                        "%2\"CPU Control\" \"Open...\"\n"
                                        "or drop a .nes file on this window")
                             .arg(key_of(::Emu::Menu_File_Open), key_of(::Emu::Menu_Emu_Open));
    if (Start_Hint_Text->text() != text) Start_Hint_Text->setText(text);
    const bool demo = !Demo_Cartridge.isEmpty();
    if (Demo_Button->isVisibleTo(Start_Hint) != demo) Demo_Button->setVisible(demo);
    // Centred on the picture, at every scale and in full screen.
    const QSize size = Start_Hint->sizeHint().boundedTo(Screen->size());
    const QRect place(QPoint((Screen->width() - size.width()) / 2, (Screen->height() - size.height()) / 2), size);
    if (Start_Hint->geometry() != place) Start_Hint->setGeometry(place);
    if (!Start_Hint->isVisible()) Start_Hint->show();
}

void Emu::Open_With_File_Dialog()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Cartridge"), Start_Folder(),
                                     QStringLiteral("NES cartridges and music (*.nes *.NES *.nsf *.NSF *.nsfe *.NSFE);;All files (*)"));
    if (path.isEmpty()) return;
    // The Load ROM window starts in the same folder next time.
    Ini_Declarations::Ini_Write("General", "lastdir",
                                QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    ::Emu::Load_File_And_Start(QFileInfo(path).absoluteFilePath().toStdString());
}

}  // namespace Gui
