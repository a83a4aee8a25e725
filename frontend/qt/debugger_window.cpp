#include "frontend/qt/debugger_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "core/machine.h"
#include "driver/commands.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/reload.h"
#include "driver/run_flags.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/trace_window.h"
#include "frontend/qt/window_place.h"

namespace Gui {

namespace {

constexpr const char* Place_Section = "Debugger";
constexpr int Lines_Before = 10;
constexpr int Lines_After = 30;
constexpr int Stack_Rows = 32;
constexpr int Follow_Ms = 250;
// A step over, a step out and a run to the cursor give up after this many frames.
constexpr int Step_Frames = 60;

enum Disassembly_Column { Mark_Column, Address_Column, Bank_Column, Bytes_Column, Text_Column, Label_Column,
                          Source_Column };
enum Breakpoint_Column { On_Column, Kind_Column, Range_Column, Condition_Column, Hits_Column, Stop_At_Column };

struct Kind_Row {
    const char* Name;
    unsigned Kinds;
};
const Kind_Row Kind_Rows[] = {
    {"Execute", Debug::Kind::Execute},
    {"Read", Debug::Kind::Read},
    {"Write", Debug::Kind::Write},
    {"Read or write", Debug::Kind::Read | Debug::Kind::Write},
    {"Picture unit read", Debug::Kind::Ppu_Read},
    {"Picture unit write", Debug::Kind::Ppu_Write},
    {"Picture unit read or write", Debug::Kind::Ppu_Read | Debug::Kind::Ppu_Write},
    {"NMI", Debug::Kind::Nmi},
    {"IRQ", Debug::Kind::Irq},
};

const char* Register_Names[6] = {"PC", "A", "X", "Y", "S", "P"};
const char* Flag_Names[6] = {"N", "V", "D", "I", "Z", "C"};
const uint8_t Flag_Bits[6] = {0x80, 0x40, 0x08, 0x04, 0x02, 0x01};

Debugger_Window* The_Window = nullptr;

QString Hex(unsigned value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

QString Kind_Name(unsigned kinds)
{
    for (const Kind_Row& row : Kind_Rows)
        if (row.Kinds == kinds) return QString::fromLatin1(row.Name);
    return Hex(kinds, 2);
}

// The emulation the debugger reaches: the full console's, while it is the one that runs.
Debug::Target* Running_Target()
{
    Emulation::Engine& current = Emulation::Current();
    Debug::Target* target = current.Debug_Target();
    return target && target->Ready() ? target : nullptr;
}

}  // namespace

bool Debugger_Window::Paused() { return ::Emu::Rom_Loaded != 0 && ::Emu::Stop_Request != 0; }

Debugger_Window* Debugger_Window::Instance() { return The_Window; }

Debugger_Window* Debugger_Window::Open(Emu* main)
{
    if (!The_Window) {
        The_Window = new Debugger_Window(main);
        if (!Restore_Place(The_Window, Place_Section)) The_Window->resize(1160, 720);
        Keep_Place(The_Window, Place_Section);
    }
    The_Window->show();
    The_Window->raise();
    The_Window->activateWindow();
    return The_Window;
}

void Debugger_Window::Open_At_Power_On(Emu* main, const QString& cartridge)
{
    const std::string path = cartridge.isEmpty() ? std::string() : QFileInfo(cartridge).absoluteFilePath().toStdString();
    QTimer::singleShot(0, main, [main, path] {
        if (!path.empty()) ::Emu::Load_File_Paused(path);
        main->Sync_Controls();
        Open(main);
    });
}

Debugger_Window::Debugger_Window(Emu* main) : QWidget(main, Qt::Window), main_(main)
{
    setWindowTitle(QStringLiteral("Debugger"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* layout = new QVBoxLayout(this);

    Mode_Note = new QLabel(this);
    Mode_Note->setWordWrap(true);
    Mode_Note->setTextFormat(Qt::PlainText);
    layout->addWidget(Mode_Note);

    // The commands, with the keys that run them while this window has the focus.
    auto* commands = new QHBoxLayout;
    struct Command_Row {
        QPushButton** Button;
        const char* Caption;
        QKeySequence Key;
        void (Debugger_Window::*Run)();
    };
    const Command_Row rows[] = {
        {&Continue_Button, "&Continue", QKeySequence(Qt::Key_F5), &Debugger_Window::Continue},
        {&Break_Button, "&Break", QKeySequence(Qt::Key_F6), &Debugger_Window::Break},
        {&Step_Into_Button, "Step &Into", QKeySequence(Qt::Key_F11), &Debugger_Window::Step_Into},
        {&Step_Over_Button, "Step &Over", QKeySequence(Qt::Key_F10), &Debugger_Window::Step_Over},
        {&Step_Out_Button, "Step O&ut", QKeySequence(Qt::SHIFT | Qt::Key_F11), &Debugger_Window::Step_Out},
        {&Run_To_Button, "Run to Cu&rsor", QKeySequence(Qt::Key_F4), &Debugger_Window::Run_To_Cursor},
        {&Scan_Line_Button, "Scan &Line", QKeySequence(Qt::Key_F7), &Debugger_Window::Run_Scan_Line},
        {&Frame_Button, "&Frame", QKeySequence(Qt::Key_F8), &Debugger_Window::Run_Frame},
    };
    for (const Command_Row& row : rows) {
        auto* button = new QPushButton(QString::fromLatin1(row.Caption), this);
        button->setToolTip(row.Key.toString(QKeySequence::NativeText));
        button->setFocusPolicy(Qt::NoFocus);
        *row.Button = button;
        commands->addWidget(button);
        const auto run = row.Run;
        connect(button, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
        auto* action = new QAction(this);
        action->setShortcut(row.Key);
        connect(action, &QAction::triggered, this, [this, button] {
            if (button->isEnabled()) button->click();
        });
        addAction(action);
    }
    commands->addStretch(1);
    auto* labels_button = new QPushButton(QStringLiteral("Label Files..."), this);
    labels_button->setFocusPolicy(Qt::NoFocus);
    connect(labels_button, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, QStringLiteral("Label Files"), QFileInfo(QString::fromStdString(::Emu::Loaded_Cartridge)).path(),
            QStringLiteral("Label files (*.dbg *.nl *.mlb);;All files (*)"));
        std::vector<std::string> chosen;
        for (const QString& file : files) chosen.push_back(file.toStdString());
        chosen_labels_.insert(chosen_labels_.end(), chosen.begin(), chosen.end());
        Load_Label_Files(chosen);
        Refresh();
    });
    commands->addWidget(labels_button);
    auto* trace_button = new QPushButton(QStringLiteral("Trace Logger..."), this);
    trace_button->setFocusPolicy(Qt::NoFocus);
    connect(trace_button, &QPushButton::clicked, this, [this] { Trace_Window::Open(main_); });
    commands->addWidget(trace_button);
    layout->addLayout(commands);

    Status = new QLabel(this);
    Status->setTextFormat(Qt::PlainText);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Status);

    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split, 1);

    Disassembly = new QTreeWidget(split);
    Disassembly->setColumnCount(7);
    Disassembly->setHeaderLabels({QString(), QStringLiteral("Address"), QStringLiteral("Bank"), QStringLiteral("Bytes"),
                                  QStringLiteral("Instruction"), QStringLiteral("Label"), QStringLiteral("Source")});
    Disassembly->setRootIsDecorated(false);
    Disassembly->setUniformRowHeights(true);
    Disassembly->setFont(fixed);
    Disassembly->setToolTip(QStringLiteral("Double-click a line to set or clear an execution breakpoint there."));
    connect(Disassembly, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        Toggle_At(static_cast<uint16_t>(item->data(Address_Column, Qt::UserRole).toUInt()));
    });
    split->addWidget(Disassembly);

    auto* side = new QWidget(split);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);

    auto* registers = new QGroupBox(QStringLiteral("Registers"), side);
    auto* grid = new QGridLayout(registers);
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(Register_Names[i]), registers), i / 3, 2 * (i % 3));
        Register_Field[i] = new QLineEdit(registers);
        Register_Field[i]->setFont(fixed);
        Register_Field[i]->setMaxLength(i == 0 ? 4 : 2);
        Register_Field[i]->setFixedWidth(Register_Field[i]->fontMetrics().horizontalAdvance(QStringLiteral("FFFFFF")));
        connect(Register_Field[i], &QLineEdit::editingFinished, this, [this] { Register_Edited(); });
        grid->addWidget(Register_Field[i], i / 3, 2 * (i % 3) + 1);
    }
    auto* flags = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        Flag_Box[i] = new QCheckBox(QString::fromLatin1(Flag_Names[i]), registers);
        connect(Flag_Box[i], &QCheckBox::toggled, this, [this] { Flag_Edited(); });
        flags->addWidget(Flag_Box[i]);
    }
    grid->addLayout(flags, 2, 0, 1, 6);
    grid->setColumnStretch(6, 1);
    side_layout->addWidget(registers);

    auto* middle = new QHBoxLayout;
    auto* stack_box = new QGroupBox(QStringLiteral("Stack"), side);
    auto* stack_layout = new QVBoxLayout(stack_box);
    Stack = new QListWidget(stack_box);
    Stack->setFont(fixed);
    stack_layout->addWidget(Stack);
    middle->addWidget(stack_box, 1);
    auto* picture_box = new QGroupBox(QStringLiteral("Picture"), side);
    auto* picture_layout = new QVBoxLayout(picture_box);
    Picture = new QLabel(picture_box);
    Picture->setFixedSize(256, 240);
    picture_layout->addWidget(Picture);
    middle->addWidget(picture_box);
    side_layout->addLayout(middle, 1);

    auto* breakpoints = new QGroupBox(QStringLiteral("Breakpoints"), side);
    auto* breakpoint_layout = new QVBoxLayout(breakpoints);
    Breakpoint_List = new QTreeWidget(breakpoints);
    Breakpoint_List->setColumnCount(6);
    Breakpoint_List->setHeaderLabels({QStringLiteral("On"), QStringLiteral("Kind"), QStringLiteral("Range"),
                                      QStringLiteral("Condition"), QStringLiteral("Hits"), QStringLiteral("Stop at")});
    Breakpoint_List->setRootIsDecorated(false);
    connect(Breakpoint_List, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != On_Column || !debugger_) return;
        debugger_->Enable_Breakpoint(item->data(On_Column, Qt::UserRole).toInt(), item->checkState(On_Column) == Qt::Checked);
        Attach_When_Needed();
        Show_Disassembly();
    });
    breakpoint_layout->addWidget(Breakpoint_List);
    auto* form = new QHBoxLayout;
    Kind_Choice = new QComboBox(breakpoints);
    for (const Kind_Row& row : Kind_Rows) Kind_Choice->addItem(QString::fromLatin1(row.Name), row.Kinds);
    Range_Field = new QLineEdit(breakpoints);
    Range_Field->setPlaceholderText(QStringLiteral("C000 or 0300-03FF or a label"));
    Condition_Field = new QLineEdit(breakpoints);
    Condition_Field->setPlaceholderText(QStringLiteral("condition: A == $20 && [$0300] > 4"));
    Hit_Field = new QSpinBox(breakpoints);
    Hit_Field->setRange(1, 1'000'000);
    Hit_Field->setPrefix(QStringLiteral("hit "));
    Hit_Field->setToolTip(QStringLiteral("Stops from this hit on"));
    auto* add = new QPushButton(QStringLiteral("&Add"), breakpoints);
    auto* remove = new QPushButton(QStringLiteral("Remo&ve"), breakpoints);
    connect(add, &QPushButton::clicked, this, [this] { Add_From_Form(); });
    connect(Range_Field, &QLineEdit::returnPressed, this, [this] { Add_From_Form(); });
    connect(Condition_Field, &QLineEdit::returnPressed, this, [this] { Add_From_Form(); });
    connect(remove, &QPushButton::clicked, this, [this] { Remove_Selected(); });
    form->addWidget(Kind_Choice);
    form->addWidget(Range_Field, 1);
    form->addWidget(Hit_Field);
    breakpoint_layout->addLayout(form);
    auto* form_end = new QHBoxLayout;
    form_end->addWidget(Condition_Field, 1);
    form_end->addWidget(add);
    form_end->addWidget(remove);
    breakpoint_layout->addLayout(form_end);
    side_layout->addWidget(breakpoints, 1);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({620, 520});

    Problem = new QLabel(this);
    Problem->setTextFormat(Qt::PlainText);
    Problem->setWordWrap(true);
    layout->addWidget(Problem);

    // While the loop runs the window follows the run state, the cartridge and the hits; paused, it
    // is shown again once (the disassembly then stays where it was scrolled to).
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        const long loads = ::Emu::Cartridges_Mapped;
        Follow_Cartridge();
        if (!Paused() || !shown_paused_ || loads != shown_loads_) Refresh();
    });
    follow->start(Follow_Ms);
}

Debugger_Window::~Debugger_Window()
{
    Detach();
    if (The_Window == this) The_Window = nullptr;
}

void Debugger_Window::showEvent(QShowEvent* event)
{
    Attach();
    Follow_Cartridge();
    Refresh();
    QWidget::showEvent(event);
}

void Debugger_Window::hideEvent(QHideEvent* event)
{
    Detach();
    QWidget::hideEvent(event);
}

void Debugger_Window::Attach()
{
    if (debugger_) return;
    Debug::Target* target = Emulation::Full_Console().Debug_Target();
    if (!target) return;
    debugger_ = std::make_unique<Debug::Debugger>(*target);
    labels_for_ = -1;
    // Their hits count afresh; a condition naming a label of a bank not mapped now is left out.
    for (const Debug::Breakpoint& breakpoint : kept_) {
        std::string ignored;
        debugger_->Add_Breakpoint(breakpoint, ignored);
    }
    kept_.clear();
    Attach_When_Needed();
    Emulation::On_Debugger_Stop = [this] { Stopped_In_Loop(); };
}

void Debugger_Window::Detach()
{
    if (!debugger_) return;
    kept_ = debugger_->Breakpoints();
    debugger_.reset();
    Emulation::On_Debugger_Stop = nullptr;
}

void Debugger_Window::Follow_Cartridge()
{
    if (!debugger_ || labels_for_ == ::Emu::Cartridges_Mapped) return;
    if (labels_cartridge_ != ::Emu::Loaded_Cartridge) chosen_labels_.clear();
    labels_cartridge_ = ::Emu::Loaded_Cartridge;
    labels_for_ = ::Emu::Cartridges_Mapped;
    debugger_->Names() = Debug::Labels();
    Problem->clear();
    std::vector<std::string> files;
    if (!::Emu::Loaded_Cartridge.empty()) files = Debug::Labels::Files_Beside(::Emu::Loaded_Cartridge);
    files.insert(files.end(), chosen_labels_.begin(), chosen_labels_.end());
    Load_Label_Files(files);
}

void Debugger_Window::Load_Label_Files(const std::vector<std::string>& files)
{
    if (!debugger_) return;
    QStringList problems;
    for (const std::string& file : files) {
        std::string error;
        if (!debugger_->Names().Load(file, error)) problems << QString::fromStdString(error);
    }
    if (!problems.isEmpty()) Problem->setText(problems.join(QLatin1Char('\n')));
}

void Debugger_Window::Stopped_In_Loop()
{
    if (!debugger_) return;
    const Debug::Stop& stop = debugger_->Last_Stop();
    stop_text_ = break_asked_ && stop.Reason == Debug::Stop_Reason::Step ? std::string("Break") : Describe(stop);
    break_asked_ = false;
    // Ready to go on from here, by Continue or by the main window's Pause alike.
    debugger_->Resume();
    // The loop pauses here (it would after this call); shown paused at once.
    if (::Emu::Stop_Request == 0) ::Emu::Menu_Emu_Pause_Click();
    Emulation::Current().Show_Picture();
    main_->Picture_Area()->Refresh();
    Refresh();
    raise();
}

void Debugger_Window::After_Step(const Debug::Stop& stop)
{
    stop_text_ = Describe(stop);
    // Ready to go on from here, as after a stop in the loop.
    debugger_->Resume();
    // The steps' frames are heard by nobody, as the frames of run-ahead.
    Emulation::Engine& emulation = Emulation::Current();
    int16_t discarded[4096];
    while (emulation.Audio_Samples(discarded, std::size(discarded)) != 0) {
    }
    emulation.Show_Picture();
    main_->Picture_Area()->Refresh();
    Refresh();
}

std::string Debugger_Window::Describe(const Debug::Stop& stop) const
{
    char text[160];
    switch (stop.Reason) {
    case Debug::Stop_Reason::Breakpoint:
        if (stop.Kind & (Debug::Kind::Nmi | Debug::Kind::Irq))
            std::snprintf(text, sizeof text, "breakpoint %d: %s", stop.Breakpoint_Id,
                          stop.Kind == Debug::Kind::Nmi ? "NMI" : "IRQ");
        else if (stop.Kind == Debug::Kind::Execute)
            std::snprintf(text, sizeof text, "breakpoint %d: execution of $%04X", stop.Breakpoint_Id, stop.Address);
        else
            std::snprintf(text, sizeof text, "breakpoint %d: %s $%04X = $%02X", stop.Breakpoint_Id,
                          Kind_Name(stop.Kind).toLower().toStdString().c_str(), stop.Address, stop.Value);
        return text;
    case Debug::Stop_Reason::Step: return "step";
    case Debug::Stop_Reason::Frame: return "the frame's end";
    // A step over, a step out or a run to the cursor that gave up (a jammed processor runs no
    // instruction to stop at either).
    case Debug::Stop_Reason::Limit: return "no stop within the frames a step may run";
    case Debug::Stop_Reason::None: break;
    }
    return {};
}

void Debugger_Window::Continue()
{
    if (!Paused()) return;
    stop_text_.clear();
    main_->Sync_Controls();
    // The loop runs from here (within this call) until the next pause or stop.
    ::Emu::Menu_Emu_Pause_Click();
    main_->Sync_Controls();
    if (isVisible()) Refresh();
}

void Debugger_Window::Break()
{
    if (!debugger_ || Paused() || !Running_Target()) return;
    // The loop's next pass stops before its first instruction.
    break_asked_ = true;
    Attach_When_Needed();
    debugger_->Break_Now();
}

bool Debugger_Window::Ready_To_Step()
{
    if (!debugger_ || !Paused() || !Running_Target()) return false;
    Attach_When_Needed(true);
    return true;
}

void Debugger_Window::Attach_When_Needed(bool needed)
{
    if (!debugger_) return;
    bool wanted = needed || break_asked_;
    for (const Debug::Breakpoint& breakpoint : debugger_->Breakpoints()) wanted = wanted || breakpoint.Enabled;
    Debug::Target& target = debugger_->Emulation();
    if (wanted && target.Attached() != debugger_.get()) target.Attach(debugger_.get());
    if (!wanted && target.Attached() == debugger_.get()) target.Attach(nullptr);
}

void Debugger_Window::Step_Into()
{
    if (Ready_To_Step()) After_Step(debugger_->Step_Into());
}

void Debugger_Window::Step_Over()
{
    if (Ready_To_Step()) After_Step(debugger_->Step_Over(Step_Frames));
}

void Debugger_Window::Step_Out()
{
    if (Ready_To_Step()) After_Step(debugger_->Step_Out(Step_Frames));
}

void Debugger_Window::Run_To_Cursor()
{
    QTreeWidgetItem* item = Disassembly->currentItem();
    if (!item || !Ready_To_Step()) return;
    After_Step(debugger_->Run_To(static_cast<uint16_t>(item->data(Address_Column, Qt::UserRole).toUInt()), Step_Frames));
}

void Debugger_Window::Run_Scan_Line()
{
    if (Ready_To_Step()) After_Step(debugger_->Run_Scan_Line());
}

void Debugger_Window::Run_Frame()
{
    if (Ready_To_Step()) After_Step(debugger_->Run_One_Frame());
}

bool Debugger_Window::Add_From_Form()
{
    if (!debugger_) return false;
    Debug::Breakpoint breakpoint;
    breakpoint.Kinds = Kind_Choice->currentData().toUInt();
    const bool interrupt = (breakpoint.Kinds & (Debug::Kind::Nmi | Debug::Kind::Irq)) != 0;
    const QString range = Range_Field->text().trimmed();
    // An address: hexadecimal ($ or 0x optional), or a label's name as mapped now.
    const auto address = [this](QString text, bool& ok) -> uint16_t {
        text = text.trimmed();
        QString digits = text;
        if (digits.startsWith(QLatin1Char('$'))) digits.remove(0, 1);
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits.remove(0, 2);
        const uint value = digits.toUInt(&ok, 16);
        if (ok && value <= 0xFFFF && !digits.isEmpty()) return static_cast<uint16_t>(value);
        const std::optional<uint16_t> named = debugger_->Names().Address_Of(text.toStdString(), &debugger_->Emulation());
        ok = named.has_value();
        return named.value_or(0);
    };
    if (!interrupt) {
        const qsizetype dash = range.indexOf(QLatin1Char('-'));
        bool first_ok = false, last_ok = true;
        breakpoint.First = address(dash < 0 ? range : range.left(dash), first_ok);
        breakpoint.Last = dash < 0 ? breakpoint.First : address(range.mid(dash + 1), last_ok);
        if (!first_ok || !last_ok) {
            Problem->setText(QStringLiteral("\"%1\" is not an address, a range (0300-03FF) or a label").arg(range));
            return false;
        }
        if ((breakpoint.Kinds & (Debug::Kind::Ppu_Read | Debug::Kind::Ppu_Write)) && breakpoint.Last > 0x3FFF) {
            Problem->setText(QStringLiteral("The picture unit's addresses go from 0000 to 3FFF"));
            return false;
        }
    }
    breakpoint.Condition = Condition_Field->text().toStdString();
    breakpoint.Stop_At_Hit = Hit_Field->value();
    std::string error;
    if (debugger_->Add_Breakpoint(breakpoint, error) == 0) {
        Problem->setText(QStringLiteral("Not added: ") + QString::fromStdString(error));
        return false;
    }
    Problem->clear();
    Range_Field->clear();
    Condition_Field->clear();
    Hit_Field->setValue(1);
    Show_Breakpoints();
    Show_Disassembly();
    return true;
}

void Debugger_Window::Remove_Selected()
{
    QTreeWidgetItem* item = Breakpoint_List->currentItem();
    if (!item || !debugger_) return;
    debugger_->Remove_Breakpoint(item->data(On_Column, Qt::UserRole).toInt());
    Show_Breakpoints();
    Show_Disassembly();
}

void Debugger_Window::Toggle_At(uint16_t address)
{
    if (!debugger_) return;
    for (const Debug::Breakpoint& breakpoint : debugger_->Breakpoints()) {
        if (breakpoint.Kinds == Debug::Kind::Execute && breakpoint.First == address && breakpoint.Last == address) {
            debugger_->Remove_Breakpoint(breakpoint.Id);
            Show_Breakpoints();
            Show_Disassembly();
            return;
        }
    }
    Debug::Breakpoint breakpoint;
    breakpoint.First = breakpoint.Last = address;
    std::string ignored;
    debugger_->Add_Breakpoint(breakpoint, ignored);
    Show_Breakpoints();
    Show_Disassembly();
}

void Debugger_Window::Refresh()
{
    Debug::Target* target = Running_Target();
    const bool paused = Paused();
    const bool debuggable = target && debugger_;
    shown_paused_ = paused;
    shown_loads_ = ::Emu::Cartridges_Mapped;
    if (!paused) stop_text_.clear();
    if (Emulation::Current().Debug_Target() == nullptr) {
        Mode_Note->setText(QStringLiteral(
            "The design's emulation has no debugger: the registers, the code and the stack are its processor's, "
            "shown read only while paused. Choose "
            "\"Full Console\" in \"CPU Control\" \"CPU Core\" and load the cartridge again to debug it."));
        Mode_Note->show();
    } else if (!target) {
        Mode_Note->setText(QStringLiteral("No cartridge runs."));
        Mode_Note->show();
    } else {
        Mode_Note->hide();
    }
    for (QPushButton* button : {Step_Into_Button, Step_Over_Button, Step_Out_Button, Run_To_Button, Scan_Line_Button,
                                Frame_Button})
        button->setEnabled(debuggable && paused);
    Continue_Button->setEnabled(debuggable && paused);
    Break_Button->setEnabled(debuggable && !paused && ::Emu::Loop_Active());
    for (QLineEdit* field : Register_Field) field->setReadOnly(!(debuggable && paused));
    for (QCheckBox* box : Flag_Box) box->setEnabled(debuggable && paused);

    if (!debuggable || !paused) {
        if (debuggable)
            Status->setText(QStringLiteral("Running, frame %1").arg(static_cast<qulonglong>(target->Frame())));
        else
            Status->clear();
        Show_Registers();
        if (!debuggable) {
            Disassembly->clear();
            Stack->clear();
            Picture->clear();
            if (Emulation::Current().Debug_Target() == nullptr && ::Emu::Rom_Loaded != 0 && paused) Show_Design();
        }
        Show_Breakpoints();
        return;
    }
    int line = 0, dot = 0;
    target->Beam(line, dot);
    const Debug::Registers r = target->Get_Registers();
    QString status = QStringLiteral("Paused at $%1").arg(Hex(r.PC, 4));
    const std::string label = debugger_->Names().Name(r.PC, target);
    if (!label.empty()) status += QStringLiteral(" (%1)").arg(QString::fromStdString(label));
    const std::string source = debugger_->Names().Source(r.PC, target);
    if (!source.empty()) status += QStringLiteral(", ") + QString::fromStdString(source);
    if (!stop_text_.empty()) status += QStringLiteral(" after ") + QString::fromStdString(stop_text_);
    status += QStringLiteral("; frame %1, scan line %2, dot %3, cycle %4")
                  .arg(static_cast<qulonglong>(target->Frame()))
                  .arg(line)
                  .arg(dot)
                  .arg(static_cast<qulonglong>(target->Cycle()));
    Status->setText(status);
    Show_Registers();
    Show_Disassembly();
    Show_Stack();
    Show_Breakpoints();
    Show_Picture();
}

void Debugger_Window::Show_Registers()
{
    Debug::Registers r;
    if (Debug::Target* target = Running_Target()) {
        r = target->Get_Registers();
    } else if (Emulation::Current().Debug_Target() == nullptr && ::Emu::Rom_Loaded != 0) {
        r = {static_cast<uint16_t>(CPU6502::PC), static_cast<uint8_t>(CPU6502::AC), static_cast<uint8_t>(CPU6502::XR),
             static_cast<uint8_t>(CPU6502::YR), static_cast<uint8_t>(CPU6502::Pack_Status()),
             static_cast<uint8_t>(CPU6502::SP)};
    }
    const unsigned values[6] = {r.PC, r.A, r.X, r.Y, r.S, r.P};
    filling_ = true;
    for (int i = 0; i < 6; ++i)
        if (!Register_Field[i]->hasFocus() || Register_Field[i]->isReadOnly())
            Register_Field[i]->setText(Hex(values[i], i == 0 ? 4 : 2));
    for (int i = 0; i < 6; ++i) Flag_Box[i]->setChecked((r.P & Flag_Bits[i]) != 0);
    filling_ = false;
}

void Debugger_Window::Register_Edited()
{
    Debug::Target* target = Running_Target();
    if (filling_ || !target || !debugger_ || !Paused()) return;
    Debug::Registers r = target->Get_Registers();
    uint16_t* wide[1] = {&r.PC};
    uint8_t* narrow[5] = {&r.A, &r.X, &r.Y, &r.S, &r.P};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = Register_Field[i]->text().trimmed().toUInt(&ok, 16);
        if (!ok || value > (i == 0 ? 0xFFFFu : 0xFFu)) continue;
        if (i == 0)
            *wide[0] = static_cast<uint16_t>(value);
        else
            *narrow[i - 1] = static_cast<uint8_t>(value);
    }
    target->Set_Registers(r);
    Refresh();
}

void Debugger_Window::Flag_Edited()
{
    Debug::Target* target = Running_Target();
    if (filling_ || !target || !debugger_ || !Paused()) return;
    Debug::Registers r = target->Get_Registers();
    for (int i = 0; i < 6; ++i)
        r.P = static_cast<uint8_t>(Flag_Box[i]->isChecked() ? r.P | Flag_Bits[i] : r.P & ~Flag_Bits[i]);
    target->Set_Registers(r);
    Refresh();
}

void Debugger_Window::Show_Disassembly()
{
    Debug::Target* target = Running_Target();
    if (!target || !debugger_) return;
    const uint16_t pc = target->Get_Registers().PC;
    const uint16_t selected = Disassembly->currentItem()
                                  ? static_cast<uint16_t>(Disassembly->currentItem()->data(Address_Column, Qt::UserRole).toUInt())
                                  : pc;
    const std::vector<Debug::Line> lines = debugger_->Around(pc, Lines_Before, Lines_After);
    Disassembly->clear();
    QTreeWidgetItem* current = nullptr;
    QTreeWidgetItem* at_pc = nullptr;
    for (const Debug::Line& line : lines) {
        auto* item = new QTreeWidgetItem(Disassembly);
        bool breaks = false;
        for (const Debug::Breakpoint& breakpoint : debugger_->Breakpoints())
            if (breakpoint.Enabled && (breakpoint.Kinds & Debug::Kind::Execute) && line.Address >= breakpoint.First &&
                line.Address <= breakpoint.Last)
                breaks = true;
        item->setText(Mark_Column, QString(breaks ? QStringLiteral("\u25CF") : QString()) +
                                       (line.Address == pc ? QStringLiteral("\u25B6") : QString()));
        item->setText(Address_Column, Hex(line.Address, 4));
        item->setData(Address_Column, Qt::UserRole, line.Address);
        if (line.Prg_Offset >= 0) {
            item->setText(Bank_Column, Hex(static_cast<unsigned>(line.Prg_Offset >> 14), 2));
            item->setToolTip(Bank_Column, QStringLiteral("16 KiB bank %1, program ROM offset $%2")
                                              .arg(line.Prg_Offset >> 14)
                                              .arg(Hex(static_cast<unsigned>(line.Prg_Offset), 5)));
        }
        QStringList bytes;
        for (int i = 0; i < line.Length; ++i) bytes << Hex(line.Bytes[i], 2);
        item->setText(Bytes_Column, bytes.join(QLatin1Char(' ')));
        item->setText(Text_Column, QString::fromStdString(line.Text));
        item->setText(Label_Column, QString::fromStdString(line.Label));
        item->setText(Source_Column, QString::fromStdString(debugger_->Names().Source(line.Address, target)));
        if (line.Address == pc) {
            at_pc = item;
            for (int c = 0; c < Disassembly->columnCount(); ++c) item->setBackground(c, QColor(255, 240, 160));
        }
        if (line.Address == selected) current = item;
    }
    if (!current) current = at_pc;
    if (current) {
        Disassembly->setCurrentItem(current);
        Disassembly->scrollToItem(at_pc ? at_pc : current, QAbstractItemView::PositionAtCenter);
    }
    for (int c = 0; c < Disassembly->columnCount() - 1; ++c) Disassembly->resizeColumnToContents(c);
}

void Debugger_Window::Show_Design()
{
    // What the design's machine has to show without a debugger: the code from its PC on and its
    // stack, read from its memory.
    const Emulation::Memory_View cpu = Emulation::Current().Memory("cpu");
    if (cpu.Size != 0x10000) return;
    const auto peek = [&cpu](uint16_t at) { return cpu.Read(at); };
    const auto name = [this](uint16_t at) { return debugger_ ? debugger_->Names().Name(at, nullptr) : std::string(); };
    uint16_t at = static_cast<uint16_t>(CPU6502::PC);
    for (int i = 0; i < Lines_After; ++i) {
        const Debug::Line line = Debug::Disassemble_One(at, peek, name);
        auto* item = new QTreeWidgetItem(Disassembly);
        item->setText(Mark_Column, i == 0 ? QStringLiteral("\u25B6") : QString());
        item->setText(Address_Column, Hex(line.Address, 4));
        item->setData(Address_Column, Qt::UserRole, line.Address);
        QStringList bytes;
        for (int b = 0; b < line.Length; ++b) bytes << Hex(line.Bytes[b], 2);
        item->setText(Bytes_Column, bytes.join(QLatin1Char(' ')));
        item->setText(Text_Column, QString::fromStdString(line.Text));
        item->setText(Label_Column, QString::fromStdString(line.Label));
        at = static_cast<uint16_t>(at + line.Length);
    }
    for (int c = 0; c < Disassembly->columnCount() - 1; ++c) Disassembly->resizeColumnToContents(c);
    int rows = 0;
    for (unsigned s = static_cast<uint8_t>(CPU6502::SP) + 1u; s <= 0xFF && rows < Stack_Rows; ++s, ++rows)
        Stack->addItem(QStringLiteral("%1  %2").arg(Hex(0x100 + s, 4), Hex(cpu.Read(0x100 + s), 2)));
}

void Debugger_Window::Show_Stack()
{
    Debug::Target* target = Running_Target();
    Stack->clear();
    if (!target) return;
    const uint8_t s = target->Get_Registers().S;
    int rows = 0;
    for (unsigned at = s + 1u; at <= 0xFF && rows < Stack_Rows; ++at, ++rows) {
        const uint16_t address = static_cast<uint16_t>(0x100 + at);
        Stack->addItem(QStringLiteral("%1  %2").arg(Hex(address, 4), Hex(target->Peek(address), 2)));
    }
}

void Debugger_Window::Show_Breakpoints()
{
    if (!debugger_) return;
    Attach_When_Needed();
    filling_ = true;
    const int selected = Breakpoint_List->currentItem() ? Breakpoint_List->currentItem()->data(On_Column, Qt::UserRole).toInt() : 0;
    Breakpoint_List->clear();
    for (const Debug::Breakpoint& breakpoint : debugger_->Breakpoints()) {
        auto* item = new QTreeWidgetItem(Breakpoint_List);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(On_Column, breakpoint.Enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(On_Column, Qt::UserRole, breakpoint.Id);
        item->setText(Kind_Column, Kind_Name(breakpoint.Kinds));
        if (!(breakpoint.Kinds & (Debug::Kind::Nmi | Debug::Kind::Irq)))
            item->setText(Range_Column, breakpoint.First == breakpoint.Last
                                            ? Hex(breakpoint.First, 4)
                                            : Hex(breakpoint.First, 4) + QLatin1Char('-') + Hex(breakpoint.Last, 4));
        item->setText(Condition_Column, QString::fromStdString(breakpoint.Condition));
        item->setText(Hits_Column, QString::number(breakpoint.Hits));
        item->setText(Stop_At_Column, QString::number(breakpoint.Stop_At_Hit));
        if (breakpoint.Id == selected) Breakpoint_List->setCurrentItem(item);
    }
    filling_ = false;
}

void Debugger_Window::Show_Picture()
{
    Debug::Target* target = Running_Target();
    if (!target) return;
    const std::vector<uint32_t> pixels = Emulation::Current().Picture();
    if (pixels.size() != 256 * 240) return;
    QImage image(256, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        std::copy(pixels.begin() + y * 256, pixels.begin() + (y + 1) * 256, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    int line = 0, dot = 0;
    target->Beam(line, dot);
    // The beam: its line across the picture, and where on it the next dot is drawn.
    if (line >= 0 && line < 240) {
        QPainter painter(&image);
        painter.setPen(QColor(255, 40, 40, 160));
        painter.drawLine(0, line, 255, line);
        if (dot >= 1 && dot <= 256) {
            painter.setPen(QColor(255, 255, 0));
            painter.drawRect(dot - 3, line - 2, 4, 4);
        }
    }
    Picture->setPixmap(QPixmap::fromImage(image));
}

}  // namespace Gui

// The debugger's entries at the end of the "&Debug" menu, before "&Help" (made here when nothing
// has made it yet).
void Gui::Emu::Build_Debug_Menu()
{
    QMenuBar* bar = menuBar();
    QMenu* debug = nullptr;
    QAction* help = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->text() == QStringLiteral("&Debug")) debug = action->menu();
        if (action->text() == QStringLiteral("&Help")) help = action;
    }
    if (debug == nullptr) {
        debug = new QMenu(QStringLiteral("&Debug"), bar);
        bar->insertMenu(help, debug);
    }
    if (!debug->isEmpty()) debug->addSeparator();
    QAction* debugger = debug->addAction(QStringLiteral("&Debugger..."));
    debugger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(debugger, &QAction::triggered, this, [this] { Debugger_Window::Open(this); });
    QAction* trace = debug->addAction(QStringLiteral("&Trace Logger..."));
    trace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(trace, &QAction::triggered, this, [this] { Trace_Window::Open(this); });
    // Also on the window, so that the keys work while full screen hides the menu bar.
    addAction(debugger);
    addAction(trace);
}
