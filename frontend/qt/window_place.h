#pragma once
// Where a tool window (the debugger, the trace logger) was last: its place and size kept in the
// settings file as "x,y,width,height" under a section of its own, and given back when it opens
// again, as long as it still meets a screen (the text as the viewers keep theirs: viewer_window.h).
#include <QRect>
#include <QString>

class QWidget;

namespace Gui {

// Puts the window where the section's "geometry" says; false (nothing changed) when the value is
// missing, unreadable or off every screen.
bool Restore_Place(QWidget* window, const char* section);
// Keeps the window's place and size in the section; from then on each move or resize is kept too,
// a moment after it ends.
void Keep_Place(QWidget* window, const char* section);

}  // namespace Gui
