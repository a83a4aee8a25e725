#include "frontend/qt/event_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "driver/debugger.h"
#include "driver/emulation.h"

namespace Gui {

namespace {

QString Hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

Event_Grid::Event_Grid(QWidget* parent) : QWidget(parent)
{
    setFixedSize(Event_Log::Dots * Scale, Event_Log::Lines * Scale);
    setMouseTracking(true);
    // A tool window beside the game's: its tips show without taking the keyboard from the game.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

QColor Event_Grid::Colour(Event_Log::Kind kind)
{
    switch (kind) {
    case Event_Log::Kind::Ppu_Write: return {80, 160, 255};
    case Event_Log::Kind::Ppu_Read: return {0, 220, 220};
    case Event_Log::Kind::Apu_Write: return {255, 200, 0};
    case Event_Log::Kind::Apu_Read: return {200, 140, 60};
    case Event_Log::Kind::Board_Write: return {80, 230, 80};
    case Event_Log::Kind::Nmi: return {255, 60, 60};
    case Event_Log::Kind::Irq: return {255, 80, 255};
    }
    return Qt::white;
}

void Event_Grid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 24));
    // The visible picture, and the vertical blank below it.
    painter.fillRect(1 * Scale, 0, 256 * Scale, 240 * Scale, QColor(44, 44, 52));
    painter.setPen(QColor(90, 90, 90));
    painter.drawLine(0, 241 * Scale, width(), 241 * Scale);
    for (const Event_Log::Event& e : Events) {
        if (!Shown_Kinds[static_cast<int>(e.What)]) continue;
        painter.fillRect(e.Dot * Scale - 1, e.Line * Scale - 1, Scale + 2, Scale + 2, Colour(e.What));
    }
}

std::vector<Event_Log::Event> Event_Grid::Near(QPoint at) const
{
    std::vector<Event_Log::Event> near;
    const int dot = at.x() / Scale, line = at.y() / Scale;
    for (const Event_Log::Event& e : Events)
        if (Shown_Kinds[static_cast<int>(e.What)] && std::abs(e.Dot - dot) <= 4 && std::abs(e.Line - line) <= 1)
            near.push_back(e);
    return near;
}

QString Event_Grid::Describe(QPoint at) const
{
    const std::vector<Event_Log::Event> near = Near(at);
    QString text;
    for (size_t i = 0; i < near.size() && i < 8; ++i) {
        const Event_Log::Event& e = near[i];
        if (!text.isEmpty()) text += QLatin1Char('\n');
        const bool interrupt = e.What == Event_Log::Kind::Nmi || e.What == Event_Log::Kind::Irq;
        const QString kind = QString::fromUtf8(Event_Log::Kind_Name(e.What));
        text +=
            interrupt
                ? QStringLiteral("%1 to $%2").arg(kind, Hex(e.Address, 4))
                : QStringLiteral("$%1 %2 $%3 at PC $%4").arg(Hex(e.Address, 4), kind, Hex(e.Value, 2), Hex(e.PC, 4));
        text += QStringLiteral(", line %1 dot %2").arg(e.Line).arg(e.Dot);
    }
    return text;
}

bool Event_Grid::event(QEvent* event)
{
    if (event->type() == QEvent::MouseMove && On_Hover) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QString near = Describe(at);
        On_Hover(QStringLiteral("line %1 dot %2").arg(at.y() / Scale).arg(at.x() / Scale) +
                 (near.isEmpty() ? QString() : QStringLiteral(": ") + near.section(QLatin1Char('\n'), 0, 0)));
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = Describe(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

Event_Window::Event_Window(QWidget* owner)
    : Viewer_Window(owner, QStringLiteral("events"), QStringLiteral("Event Viewer"))
{
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    for (int k = 0; k < Event_Log::Kinds; ++k) {
        const auto kind = static_cast<Event_Log::Kind>(k);
        Kind_Boxes[k] = new QCheckBox(QString::fromUtf8(Event_Log::Kind_Name(kind)), this);
        Kind_Boxes[k]->setChecked(true);
        const QColor colour = Event_Grid::Colour(kind);
        Kind_Boxes[k]->setStyleSheet(
            QStringLiteral("QCheckBox { color: %1; font-weight: bold; }").arg(colour.darker(130).name()));
        kinds->addWidget(Kind_Boxes[k]);
        connect(Kind_Boxes[k], &QCheckBox::toggled, this, [this, k](bool on) {
            Grid->Shown_Kinds[k] = on;
            Grid->update();
        });
    }
    kinds->addStretch();
    layout->addLayout(kinds);
    Grid = new Event_Grid(this);
    layout->addWidget(Grid);
    Status = new QLabel(this);
    Pointer = new QLabel(this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Status);
    bottom->addStretch();
    bottom->addWidget(Pointer);
    layout->addLayout(bottom);
    Grid->On_Hover = [this](const QString& text) { Pointer->setText(text); };
}

void Event_Window::Refresh()
{
    Event_Log::Recorder* recorder = Hold_Recorder(this);
    if (recorder == nullptr) {
        Grid->Events.clear();
        Grid->update();
        const Debug::Target* target = Emulation::Current().Debug_Target();
        Status->setText(
            target && target->Ready() && target->Attached()
                ? QStringLiteral("The debugger holds the console; close it to record events")
                : QStringLiteral(
                      "The event viewer shows the full console's frames: load a cartridge in full console mode"));
        return;
    }
    Grid->Events = recorder->Last_Frame();
    Grid->update();
    Status->setText(QStringLiteral("Frame %1: %2 events").arg(recorder->Last_Frame_Number()).arg(Grid->Events.size()));
}

}  // namespace Gui
