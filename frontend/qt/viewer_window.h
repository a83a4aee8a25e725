#pragma once
// The "Debug" menu's viewers: the memory viewer, the picture unit's name tables, pattern tables,
// sprites and palette, and the event viewer. Each is a window of its own beside the main window,
// made at its first opening and kept; it looks at the running emulation through its memory views
// several times a second, and keeps its place and size in the settings file ("Viewers" section,
// its key = x,y,width,height).
#include <QString>
#include <QTimer>
#include <QWidget>

class QMenu;

namespace Event_Log {
class Recorder;
}

namespace Gui {

class Viewer_Window : public QWidget {
    Q_OBJECT

public:
    // key: its name in the settings file.
    Viewer_Window(QWidget* owner, const QString& key, const QString& title);
    // Open at the program's end: its place is kept too.
    ~Viewer_Window() override;
    // Looks at the emulation again (the timer calls it while the window shows).
    virtual void Refresh() = 0;
    // The window's place as kept in the settings file.
    QString Key() const { return key_; }
    // Shows the window at its kept place, or raises it.
    void Open();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The program ends without closing its windows: a place is kept half a second after each change.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Refreshes a second after the last one while shown.
    QTimer* Timer = nullptr;

private:
    void Keep_Place();
    QTimer* place_timer_ = nullptr;
    QString key_;
    bool placed_ = false;
};

// The event log of the running full console, one for all the viewers: it records while any holder
// holds it; nullptr when the emulation has none (the design's) or a debugger holds the console.
// A window lets go of it when it hides.
Event_Log::Recorder* Hold_Recorder(const void* holder);
void Release_Recorder(const void* holder);

// The viewers' entries ("&Memory...", "&Name Tables...", "&Pattern Tables...", "&Sprites...",
// "P&alette...", "&Event Viewer...", with their shortcuts) at the end of `debug`; the windows are
// children of `owner`.
void Add_Viewer_Entries(QMenu* debug, QWidget* owner);

// "x,y,width,height" and back; false for a text that is not four numbers with a size of at least
// 1 x 1.
QString Place_Text(const QRect& place);
bool Parse_Place(const QString& text, QRect& place);

}  // namespace Gui
