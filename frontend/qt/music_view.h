#pragma once
// The player over the picture while a music file (NSF, NSFe) plays on the full console: the file's
// title, artist and copyright, the track (n of N, and its title when the file names it), the time
// it has played, and buttons (and Page Up / Page Down) for the previous and the next track.
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace Gui {

class Music_View final : public QWidget {
public:
    // Over `picture`, centred; hidden until a music file plays.
    explicit Music_View(QWidget* picture);

    // Shown, filled in and placed while a music file is loaded; hidden otherwise.
    void Update();
    // The previous or next track in playing order (an NSFe's playlist, else by number), from its
    // start, wrapping around; idle without a music file.
    void Step_Track(int step);
    // Page Up and Page Down while the player shows; true when the key was taken.
    bool Take_Key(int key);

    QLabel* Title = nullptr;
    QLabel* Artist = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Track = nullptr;
    QLabel* Time = nullptr;
    QPushButton* Previous = nullptr;
    QPushButton* Next = nullptr;

private:
    QWidget* Picture_Area;
    QTimer* Clock;
};

// "m:ss", or "h:mm:ss" from an hour on.
QString Play_Time(double seconds);

}  // namespace Gui
