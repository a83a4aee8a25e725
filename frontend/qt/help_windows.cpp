#include "frontend/qt/help_windows.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include "cartridge/qt/wrapped_button.h"
#include "frontend/input_map.h"

namespace Gui {

namespace {

QPointer<Teclas> Keys_Window;
QPointer<AcercaDe> About_Window;

constexpr int About_Width = 420;

constexpr Qt::WindowFlags Help_Window_Flags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel* Lines(const QStringList& lines, QWidget* parent)
{
    auto* column = new QLabel(parent);
    column->setTextFormat(Qt::PlainText);
    column->setText(lines.join(QLatin1Char('\n')));
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return column;
}

// A joypad of our own: a rounded body, the cross, Select and Start, and B and A.
QPixmap Joypad_Picture()
{
    QPixmap picture(96, 48);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    paint.setBrush(QColor(0xC8, 0xC8, 0xC8));
    paint.drawRoundedRect(QRectF(2, 6, 92, 38), 8, 8);
    paint.setBrush(QColor(0x30, 0x30, 0x30));
    paint.drawRoundedRect(QRectF(34, 12, 28, 26), 3, 3);

    paint.setPen(Qt::NoPen);
    paint.setBrush(QColor(0x18, 0x18, 0x18));
    paint.drawRect(QRectF(16, 15, 7, 21));
    paint.drawRect(QRectF(9, 22, 21, 7));

    paint.setBrush(QColor(0x90, 0x90, 0x90));
    paint.drawRoundedRect(QRectF(37, 30, 10, 4), 2, 2);
    paint.drawRoundedRect(QRectF(49, 30, 10, 4), 2, 2);

    paint.setBrush(QColor(0xC0, 0x20, 0x20));
    paint.drawEllipse(QPointF(71, 28), 5.5, 5.5);
    paint.drawEllipse(QPointF(84, 28), 5.5, 5.5);
    return picture;
}

}  // namespace

Teclas::Teclas(QWidget* parent) : QDialog(parent, Help_Window_Flags)
{
    setObjectName(QStringLiteral("Teclas"));
    setWindowTitle(QStringLiteral("Help on Keys..."));

    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(24);
    keys->addWidget(Heading(QStringLiteral("Joystick"), this), 0, 0);
    Joystick_Lines = Lines(Joystick_Key_Lines(), this);
    keys->addWidget(Joystick_Lines, 1, 0);
    keys->addWidget(Heading(QStringLiteral("Emulator"), this), 0, 1);
    Emulator_Lines = Lines(Emulator_Key_Lines(), this);
    keys->addWidget(Emulator_Lines, 1, 1);

    Boton_Aceptar = new Wrapped_Button(
        QStringLiteral("Do you think, i'm a stupid person, i got it, and now, i wanna see these keys in action baby! "
                       "What do i have to do to close this sh*t ? C'mon Let's Play!!"),
        this);
    Boton_Aceptar->setObjectName(QStringLiteral("Boton_Aceptar"));
    Boton_Aceptar->setMinimumHeight(Boton_Aceptar->heightForWidth(300));
    connect(Boton_Aceptar, &QPushButton::clicked, this, &Teclas::Boton_Aceptar_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addSpacing(12);
    layout->addWidget(Boton_Aceptar);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Teclas* Teclas::Instance() { return Keys_Window; }

void Teclas::Show_Keys()
{
    Joystick_Lines->setText(Joystick_Key_Lines().join(QLatin1Char('\n')));
    Emulator_Lines->setText(Emulator_Key_Lines().join(QLatin1Char('\n')));
}

namespace {

// "Z", "Z / Pad 1 b": every binding of an action.
QString Keys_Of(Input::Action_Id id)
{
    QStringList keys;
    for (int slot = 0; slot < Input::Slots; ++slot) {
        const std::string label = Input::Binding_Label(Input::Bound(id, slot));
        if (!label.empty()) keys << QString::fromStdString(label);
    }
    return keys.isEmpty() ? QStringLiteral("(none)") : keys.join(QStringLiteral(" / "));
}

}  // namespace

QStringList Joystick_Key_Lines()
{
    if (Input::All_Default())
        return {QStringLiteral("Arrows = D-Pad"), QStringLiteral("A = Select"), QStringLiteral("S = Start"),
                QStringLiteral("X = Button B"), QStringLiteral("Z = Button A")};
    static const char* const names[10] = {"Button A", "Button B", "Select", "Start", "Up",
                                          "Down",     "Left",     "Right",  "Turbo A", "Turbo B"};
    QStringList lines;
    for (int joypad = 0; joypad < 2; ++joypad) {
        for (int index = 0; index < 10; ++index) {
            const Input::Action_Id id = index < 8 ? Input::Joypad_Button(joypad, index) : Input::Turbo_Button(joypad, index - 8);
            lines << QStringLiteral("%1 = %2%3").arg(Keys_Of(id), joypad == 1 ? QStringLiteral("Joypad 2 ") : QString(),
                                                     QLatin1String(names[index]));
        }
    }
    return lines;
}

QStringList Emulator_Key_Lines()
{
    if (Input::All_Default())
        return {QStringLiteral("+ = Increases FrameSkip"), QStringLiteral("- = Decreases FrameSkip"),
                QStringLiteral("ALT + F4 = Quit Kestrano")};
    QStringList lines;
    lines << QStringLiteral("%1 = Increases FrameSkip").arg(Keys_Of(Input::Frame_Skip_Up))
          << QStringLiteral("%1 = Decreases FrameSkip").arg(Keys_Of(Input::Frame_Skip_Down));
    for (Input::Action_Id id = Input::Frame_Skip_Down + 1; id < Input::Action_Count(); ++id)
        lines << QStringLiteral("%1 = %2").arg(Keys_Of(id), QString::fromStdString(Input::Definition(id).Label));
    lines << QStringLiteral("ALT + F4 = Quit Kestrano");
    return lines;
}

void Teclas::Boton_Aceptar_Click() { hide(); }

AcercaDe::AcercaDe(QWidget* parent) : QDialog(parent, Help_Window_Flags)
{
    setObjectName(QStringLiteral("AcercaDe"));
    setWindowTitle(QStringLiteral("About Kestrano."));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(Joypad_Picture());
    Picture1->setAlignment(Qt::AlignCenter);

    auto* title = Heading(QStringLiteral("Kestrano 1.0 Corvane"), this);
    auto* description = new QLabel(
        QStringLiteral("An emulator of the NES home video console. Load an iNES cartridge image and play it "
                       "with the keyboard as the first joypad."),
        this);
    auto* credits = new QLabel(QStringLiteral("Written by The Kestrano developers."), this);
    auto* contact = new QLabel(
        QStringLiteral("Ideas, questions and bug reports are welcome: tell the Kestrano developers what you "
                       "found, which cartridge image you used and what you expected to see."),
        this);
    for (QLabel* text : {description, credits, contact}) text->setWordWrap(true);

    Boton_Cerrar = new Wrapped_Button(QStringLiteral("&OK Got it. "), this);
    Boton_Cerrar->setObjectName(QStringLiteral("Boton_Cerrar"));
    connect(Boton_Cerrar, &QPushButton::clicked, this, &AcercaDe::Boton_Cerrar_Click);

    auto* texts = new QVBoxLayout;
    for (QLabel* text : {title, description, credits, contact}) texts->addWidget(text);
    auto* top = new QHBoxLayout;
    top->addWidget(Picture1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addWidget(Boton_Cerrar, 0, Qt::AlignRight);
    const int height = layout->totalHeightForWidth(About_Width);
    setFixedSize(About_Width, height > 0 ? height : layout->totalSizeHint().height());
}

AcercaDe* AcercaDe::Instance() { return About_Window; }

void AcercaDe::Boton_Cerrar_Click() { hide(); }

void Show_Teclas(QWidget* parent)
{
    if (!Keys_Window) Keys_Window = new Teclas(parent);
    Keys_Window->Show_Keys();
    Keys_Window->exec();
}

void Show_AcercaDe(QWidget* parent)
{
    if (!About_Window) About_Window = new AcercaDe(parent);
    About_Window->exec();
}

}  // namespace Gui
