#include "frontend/qt/input_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "frontend/pads.h"
#include "frontend/settings.h"

namespace Gui {

namespace {

QPointer<Input_Window> The_Window;

const QString Waiting_Text = QStringLiteral("Press a key or a pad control\u2026");
const QString Idle_Hint = QStringLiteral("Click a binding to change it.");
const QString Capture_Hint = QStringLiteral("Escape cancels, Delete clears.");

QString Label_Of(const Input::Binding& binding) { return QString::fromStdString(Input::Binding_Label(binding)); }

bool Is_Modifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

}  // namespace

Input_Window::Input_Window(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Input_Window"));
    setWindowTitle(QStringLiteral("Input"));

    Bindings = new QTableWidget(0, Input::Slots, this);
    Bindings->setObjectName(QStringLiteral("Bindings"));
    Bindings->setHorizontalHeaderLabels({QStringLiteral("Binding 1"), QStringLiteral("Binding 2")});
    Bindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Bindings->setSelectionMode(QAbstractItemView::SingleSelection);
    Bindings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Bindings->setMinimumSize(460, 360);
    connect(Bindings, &QTableWidget::cellClicked, this, [this](int row, int column) { Capture(row, column); });

    Hint = new QLabel(Idle_Hint, this);

    Background_Box = new QCheckBox(QStringLiteral("Pads work while the window is in the background"), this);
    Pause_Box = new QCheckBox(QStringLiteral("Pause while the window is in the background"), this);
    auto* turbo_row = new QHBoxLayout;
    turbo_row->addWidget(new QLabel(QStringLiteral("Turbo: frames pressed, then as many released"), this));
    Turbo_Box = new QSpinBox(this);
    Turbo_Box->setRange(1, 60);
    turbo_row->addWidget(Turbo_Box);
    turbo_row->addStretch(1);
    connect(Background_Box, &QCheckBox::toggled, this, [](bool on) {
        Input::Background_Input = on;
        Ini_Declarations::Ini_Write("Input", "background", on ? "on" : "off");
    });
    connect(Pause_Box, &QCheckBox::toggled, this, [](bool on) {
        Input::Pause_In_Background = on;
        Ini_Declarations::Ini_Write("Input", "pauseinbackground", on ? "on" : "off");
    });
    connect(Turbo_Box, &QSpinBox::valueChanged, this, [](int rate) {
        if (rate == Input::Turbo_Rate) return;
        Input::Turbo_Rate = rate;
        Ini_Declarations::Ini_Write("Input", "turborate", std::to_string(rate));
    });

    Defaults_Button = new QPushButton(QStringLiteral("Defaults"), this);
    Defaults_Button->setObjectName(QStringLiteral("Defaults"));
    Defaults_Button->setAutoDefault(false);
    connect(Defaults_Button, &QPushButton::clicked, this, [this] {
        Stop_Capture();
        Input::Restore_Defaults();
        Refresh();
    });
    Close_Button = new QPushButton(QStringLiteral("Close"), this);
    Close_Button->setAutoDefault(false);
    connect(Close_Button, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Defaults_Button);
    buttons->addStretch(1);
    buttons->addWidget(Close_Button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Bindings);
    layout->addWidget(Hint);
    layout->addWidget(Background_Box);
    layout->addWidget(Pause_Box);
    layout->addLayout(turbo_row);
    layout->addLayout(buttons);

    Pad_Timer = new QTimer(this);
    Pad_Timer->setInterval(10);
    connect(Pad_Timer, &QTimer::timeout, this, &Input_Window::Poll_Pads);

    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Input"), question) == QMessageBox::Yes;
    };
    qApp->installEventFilter(this);
    Refresh();
}

Input_Window::~Input_Window()
{
    Stop_Capture();
    qApp->removeEventFilter(this);
}

Input_Window* Input_Window::Instance() { return The_Window; }

void Input_Window::Refresh()
{
    Rows.clear();
    for (Input::Action_Id id = 0; id < Input::Action_Count(); ++id) Rows.push_back(id);
    Bindings->setRowCount(static_cast<int>(Rows.size()));
    for (int row = 0; row < static_cast<int>(Rows.size()); ++row) {
        const Input::Action_Def& def = Input::Definition(Rows[static_cast<size_t>(row)]);
        Bindings->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromStdString(def.Label)));
        for (int slot = 0; slot < Input::Slots; ++slot) {
            const bool waiting = row == Capture_Row && slot == Capture_Slot;
            const QString text = waiting ? Waiting_Text : Label_Of(Input::Bound(Rows[static_cast<size_t>(row)], slot));
            QTableWidgetItem* item = Bindings->item(row, slot);
            if (!item) {
                item = new QTableWidgetItem;
                Bindings->setItem(row, slot, item);
            }
            item->setText(text);
        }
    }
    const QSignalBlocker block_background(Background_Box), block_pause(Pause_Box), block_turbo(Turbo_Box);
    Background_Box->setChecked(Input::Background_Input);
    Pause_Box->setChecked(Input::Pause_In_Background);
    Turbo_Box->setValue(Input::Turbo_Rate);
}

Input::Action_Id Input_Window::Action_Of_Row(int row) const
{
    return row >= 0 && row < static_cast<int>(Rows.size()) ? Rows[static_cast<size_t>(row)] : Input::No_Action;
}

int Input_Window::Row_Of(Input::Action_Id id) const
{
    for (size_t row = 0; row < Rows.size(); ++row)
        if (Rows[row] == id) return static_cast<int>(row);
    return -1;
}

QString Input_Window::Cell_Text(int row, int slot) const
{
    const QTableWidgetItem* item = Bindings->item(row, slot);
    return item ? item->text() : QString();
}

void Input_Window::Capture(int row, int slot)
{
    if (Action_Of_Row(row) == Input::No_Action || slot < 0 || slot >= Input::Slots) return;
    Capture_Row = row;
    Capture_Slot = slot;
    Hint->setText(Capture_Hint);
    // Presses made before the click are not the answer.
    Input::Suspended = true;
    Pads::Poll_Now();
    for (Input::Binding old; Pads::Take_Press(old);) {
    }
    Pad_Timer->start();
    Refresh();
}

void Input_Window::Stop_Capture()
{
    if (Capture_Row < 0) return;
    Capture_Row = -1;
    Pad_Timer->stop();
    Input::Suspended = false;
    Hint->setText(Idle_Hint);
}

void Input_Window::Take(const Input::Binding& binding)
{
    const Input::Action_Id id = Action_Of_Row(Capture_Row);
    const int slot = Capture_Slot;
    Stop_Capture();
    if (binding.Type != Input::Binding::None && Input::Bound(id, slot) != binding) {
        const Input::Action_Id owner = Input::User_Of(binding, id);
        if (owner != Input::No_Action) {
            const QString question =
                QStringLiteral("%1 is bound to %2. Move it to %3?")
                    .arg(Label_Of(binding), QString::fromStdString(Input::Definition(owner).Label),
                         QString::fromStdString(Input::Definition(id).Label));
            if (!Confirm(question)) {
                Refresh();
                return;
            }
        }
    }
    if (Input::Bound(id, slot) != binding) Input::Set_Binding(id, slot, binding);
    Refresh();
}

void Input_Window::Key_Pressed(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        Stop_Capture();
        Refresh();
        return;
    }
    if (key == Qt::Key_Delete) {
        Take({});
        return;
    }
    if (key == 0 || key == Qt::Key_unknown) return;
    const Input::Action_Id id = Action_Of_Row(Capture_Row);
    if (Input::Is_Joypad_Action(id)) {
        // A joypad key is a key alone; Shift, Ctrl and Alt themselves may be one.
        Take(Input::Binding::Of_Key(key == Qt::Key_AltGr ? Qt::Key_Alt : key));
        return;
    }
    // A hotkey waits for the key that goes with the modifiers held.
    if (Is_Modifier(key)) return;
    int modifiers = static_cast<int>(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                           Qt::AltModifier | Qt::MetaModifier));
    // A symbol carries its Shift already ("+" is Shift+= on many keyboards).
    if (key > 0x20 && key <= 0xFF && !(key >= Qt::Key_A && key <= Qt::Key_Z)) modifiers &= ~Qt::ShiftModifier;
    Take(Input::Binding::Of_Key(key, modifiers));
}

bool Input_Window::eventFilter(QObject* watched, QEvent* event)
{
    if (Capture_Row < 0) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key is the answer while capturing, Tab and the arrows included.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) Key_Pressed(key);
        return true;
    }
    case QEvent::KeyRelease: return true;
    default: return false;
    }
}

void Input_Window::hideEvent(QHideEvent* event)
{
    Stop_Capture();
    QDialog::hideEvent(event);
}

void Input_Window::Poll_Pads()
{
    Pads::Poll_Now();
    Input::Binding binding;
    if (Pads::Take_Press(binding)) Take(binding);
}

void Show_Input_Window(QWidget* parent)
{
    if (!The_Window) The_Window = new Input_Window(parent);
    The_Window->Refresh();
    The_Window->exec();
}

}  // namespace Gui
