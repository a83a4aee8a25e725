#pragma once
// The picture unit's viewers (driver/ppu_views.h makes their pictures): the four name tables with
// the scroll window and the attribute grid over them, the two pattern tables in a palette chosen,
// the sprites as a list and as pictures, and the palette with its values. Each shows the memory
// as it is after the last frame, ten times a second.
#include <QImage>

#include "driver/ppu_views.h"
#include "frontend/qt/viewer_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace Gui {

// An image scaled up by a whole factor, nearest neighbour; with transparent_zero, pixels 0 (a
// sprite's transparent ones) show dark grey.
QImage Scaled_Image(const Ppu_Views::Image& image, int scale, bool transparent_zero = false);

// The scan line at which the viewers look (-1: after the frame, the default), one for all of them:
// at a line, the full console's memories are copied there once a frame (through the event log)
// and the viewers draw that copy.
int Viewed_Line();
void View_At_Line(int line);
// A spin box over that choice, for a viewer's window.
QSpinBox* Make_Line_Choice(QWidget* window);
// Shows the choice made in another viewer.
void Follow_Line_Choice(QSpinBox* choice);

// The memories of the running emulation, in the colours the full console shows: as they are now,
// or as they were at the chosen scan line of the last frame (a viewer holds the event log for it).
Ppu_Views::Memories Current_Memories(const void* viewer);

class Name_Table_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Name_Table_Window(QWidget* owner);
    void Refresh() override;
    QSpinBox* Line_Choice = nullptr;
    QLabel* Picture = nullptr;        // 512 x 480
    QCheckBox* Scroll_Box = nullptr;  // the scroll window drawn over it
    QCheckBox* Grid_Box = nullptr;    // the attribute grid (16 x 16 pixel areas)
    QLabel* Info = nullptr;           // the scroll, the tile under the pointer
    QImage Shown;                     // as last drawn, without what lies over it

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ppu_Views::Scroll scroll_;
    QString mirroring_;
};

class Pattern_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Pattern_Window(QWidget* owner);
    void Refresh() override;
    QSpinBox* Line_Choice = nullptr;
    QLabel* Tables = nullptr;             // both tables side by side, twice their size
    QComboBox* Palette_Choice = nullptr;  // 0 .. 7
};

class Sprite_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Sprite_Window(QWidget* owner);
    void Refresh() override;
    QSpinBox* Line_Choice = nullptr;
    QTableWidget* List = nullptr;  // a row a sprite: index, X, Y, tile, palette, flags
    QLabel* Pictures = nullptr;    // the 64 sprites, 8 to a row, four times their size
};

class Palette_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Palette_Window(QWidget* owner);
    void Refresh() override;
    QSpinBox* Line_Choice = nullptr;
    QTableWidget* Entries = nullptr;  // two rows (background, sprites) of 16: the colour and its value
};

}  // namespace Gui
