#pragma once
// The event viewer: the last frame's register accesses and interrupts (driver/event_log.h) as dots
// on the 341 x 262 grid of dots and scan lines, coloured by kind; the pointer over a dot shows its
// register, value, instruction address, line and dot. It records while it shows, in the full
// console, and not while a debugger holds the console.
#include <QWidget>

#include <functional>
#include <vector>

#include "driver/event_log.h"
#include "frontend/qt/viewer_window.h"

class QCheckBox;
class QLabel;

namespace Gui {

class Event_Grid final : public QWidget {
public:
    explicit Event_Grid(QWidget* parent);
    static constexpr int Scale = 2;
    std::vector<Event_Log::Event> Events;
    bool Shown_Kinds[Event_Log::Kinds] = {true, true, true, true, true, true, true};
    static QColor Colour(Event_Log::Kind kind);
    // The events drawn at a point of the widget (the dot under it and its neighbours).
    std::vector<Event_Log::Event> Near(QPoint at) const;
    // Those events as the tooltip lists them (empty: none).
    QString Describe(QPoint at) const;
    // Told of the line and dot under the pointer, and the first event there.
    std::function<void(const QString&)> On_Hover;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

class Event_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Event_Window(QWidget* owner);
    void Refresh() override;

    Event_Grid* Grid = nullptr;
    QLabel* Status = nullptr;   // the frame shown and its count of events, or why nothing records
    QLabel* Pointer = nullptr;  // the line and dot under the pointer, and the event there
    QCheckBox* Kind_Boxes[Event_Log::Kinds] = {};
};

}  // namespace Gui
