#include "frontend/qt/ppu_viewers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "driver/emulation.h"
#include "driver/event_log.h"
#include "driver/full_console.h"

namespace Gui {

QImage Scaled_Image(const Ppu_Views::Image& image, int scale, bool transparent_zero)
{
    QImage out(image.Width * scale, image.Height * scale, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const uint32_t pixel = image.At(x / scale, y / scale);
            // A sprite's transparent pixels show as a dark grey.
            line[x] = (transparent_zero && pixel == 0) ? 0xFF303030u : (pixel | 0xFF000000u);
        }
    }
    return out;
}

namespace {

struct Line_Capture {
    int Line = -1;
    int Applied = -1;  // the line the event log captures at
    const Event_Log::Recorder* Applied_To = nullptr;
    bool Taken = false;
    Ppu_Views::Snapshot Copy;
};

Line_Capture& Capture()
{
    static Line_Capture capture;
    return capture;
}

}  // namespace

int Viewed_Line() { return Capture().Line; }

void View_At_Line(int line)
{
    Line_Capture& capture = Capture();
    if (line == capture.Line) return;
    capture.Line = line;
    capture.Taken = false;
}

QSpinBox* Make_Line_Choice(QWidget* window)
{
    auto* choice = new QSpinBox(window);
    choice->setRange(-1, 261);
    choice->setSpecialValueText(QStringLiteral("after the frame"));
    choice->setPrefix(QStringLiteral("line "));
    choice->setValue(Viewed_Line());
    choice->setToolTip(QStringLiteral("The scan line at which the memories are shown (261: the pre-render line)"));
    QObject::connect(choice, &QSpinBox::valueChanged, window, [](int line) { View_At_Line(line); });
    return choice;
}

void Follow_Line_Choice(QSpinBox* choice)
{
    if (choice->value() == Viewed_Line()) return;
    const QSignalBlocker quiet(choice);
    choice->setValue(Viewed_Line());
}

Ppu_Views::Memories Current_Memories(const void* viewer)
{
    Line_Capture& capture = Capture();
    Event_Log::Recorder* recorder = capture.Line >= 0 ? Hold_Recorder(viewer) : nullptr;
    if (capture.Line < 0) Release_Recorder(viewer);
    if (recorder != nullptr &&
        (capture.Applied != capture.Line || capture.Applied_To != recorder || !recorder->Capturing())) {
        capture.Applied = capture.Line;
        capture.Applied_To = recorder;
        capture.Taken = false;
        recorder->Capture_At(capture.Line, [] {
            Line_Capture& at = Capture();
            at.Copy = Ppu_Views::Snapshot::Take(Ppu_Views::Memories::Of(Emulation::Current()));
            at.Taken = true;
        });
    }
    if (recorder != nullptr && capture.Taken) return capture.Copy.Views(&Full_Console::Colours());
    Ppu_Views::Memories memories = Ppu_Views::Memories::Of(Emulation::Current());
    memories.Colours = &Full_Console::Colours();
    return memories;
}

// ---- Name tables ----

Name_Table_Window::Name_Table_Window(QWidget* owner)
    : Viewer_Window(owner, QStringLiteral("nametables"), QStringLiteral("Name Tables"))
{
    auto* layout = new QVBoxLayout(this);
    auto* options = new QHBoxLayout;
    Scroll_Box = new QCheckBox(QStringLiteral("&Scroll window"), this);
    Scroll_Box->setChecked(true);
    Grid_Box = new QCheckBox(QStringLiteral("&Attribute grid"), this);
    options->addWidget(Scroll_Box);
    options->addWidget(Grid_Box);
    options->addStretch();
    Line_Choice = Make_Line_Choice(this);
    options->addWidget(Line_Choice);
    layout->addLayout(options);
    Picture = new QLabel(this);
    Picture->setFixedSize(512, 480);
    Picture->setMouseTracking(true);
    Picture->installEventFilter(this);
    layout->addWidget(Picture);
    Info = new QLabel(this);
    layout->addWidget(Info);
    connect(Scroll_Box, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(Grid_Box, &QCheckBox::toggled, this, [this] { Refresh(); });
}

void Name_Table_Window::Refresh()
{
    Follow_Line_Choice(Line_Choice);
    const Ppu_Views::Memories memories = Current_Memories(this);
    Shown = Scaled_Image(Ppu_Views::Name_Tables(memories), 1);
    scroll_ = Ppu_Views::Scroll_Window(memories);
    QImage drawn = Shown;
    QPainter painter(&drawn);
    if (Grid_Box->isChecked()) {
        painter.setPen(QColor(255, 255, 255, 70));
        for (int x = 16; x < 512; x += 16) painter.drawLine(x, 0, x, 479);
        for (int y = 16; y < 480; y += 16) painter.drawLine(0, y, 511, y);
        painter.setPen(QColor(255, 255, 255, 160));
        painter.drawLine(256, 0, 256, 479);
        painter.drawLine(0, 240, 511, 240);
    }
    if (Scroll_Box->isChecked()) {
        // The window wraps around the four tables: drawn in up to four parts.
        painter.setPen(QPen(QColor(255, 40, 40), 2));
        for (int dx : {0, -512})
            for (int dy : {0, -480}) painter.drawRect(scroll_.X + dx, scroll_.Y + dy, 255, 239);
    }
    painter.end();
    Picture->setPixmap(QPixmap::fromImage(drawn));
    const std::string mirroring = Ppu_Views::Mirroring(memories);
    mirroring_ = mirroring.empty() ? QString()
                                   : QStringLiteral(", %1 mirroring").arg(QString::fromStdString(mirroring));
    // The tile under the pointer stays said while it is over the picture.
    if (!Picture->underMouse())
        Info->setText(QStringLiteral("Scroll X %1, Y %2").arg(scroll_.X).arg(scroll_.Y) + mirroring_);
}

bool Name_Table_Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Picture && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (at.x() >= 0 && at.y() >= 0 && at.x() < 512 && at.y() < 480) {
            const int table = (at.y() / 240) * 2 + at.x() / 256;
            const int column = at.x() % 256 / 8, row = at.y() % 240 / 8;
            const uint32_t address = static_cast<uint32_t>(0x2000 + table * 0x400 + row * 32 + column);
            const Emulation::Memory_View ppu = Emulation::Current().Memory("ppu");
            const uint8_t tile = ppu.Size >= 0x3000 ? ppu.Read(address) : 0;
            Info->setText(QStringLiteral("Scroll X %1, Y %2%7   $%3: tile $%4 (column %5, row %6)")
                              .arg(scroll_.X)
                              .arg(scroll_.Y)
                              .arg(address, 4, 16, QLatin1Char('0'))
                              .arg(tile, 2, 16, QLatin1Char('0'))
                              .arg(column)
                              .arg(row)
                              .arg(mirroring_));
        }
    }
    return Viewer_Window::eventFilter(watched, event);
}

// ---- Pattern tables ----

Pattern_Window::Pattern_Window(QWidget* owner)
    : Viewer_Window(owner, QStringLiteral("patterns"), QStringLiteral("Pattern Tables"))
{
    auto* layout = new QVBoxLayout(this);
    auto* options = new QHBoxLayout;
    Palette_Choice = new QComboBox(this);
    for (int p = 0; p < 8; ++p)
        Palette_Choice->addItem(p < 4 ? QStringLiteral("Background %1").arg(p)
                                      : QStringLiteral("Sprites %1").arg(p - 4));
    options->addWidget(new QLabel(QStringLiteral("Palette:"), this));
    options->addWidget(Palette_Choice);
    options->addStretch();
    Line_Choice = Make_Line_Choice(this);
    options->addWidget(Line_Choice);
    layout->addLayout(options);
    Tables = new QLabel(this);
    Tables->setFixedSize(2 * 256 + 8, 256);
    layout->addWidget(Tables);
    connect(Palette_Choice, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
}

void Pattern_Window::Refresh()
{
    Follow_Line_Choice(Line_Choice);
    const Ppu_Views::Memories memories = Current_Memories(this);
    QImage both(2 * 256 + 8, 256, QImage::Format_ARGB32);
    both.fill(QColor(48, 48, 48));
    QPainter painter(&both);
    for (int table = 0; table < 2; ++table)
        painter.drawImage(table * (256 + 8), 0,
                          Scaled_Image(Ppu_Views::Pattern_Table(memories, table, Palette_Choice->currentIndex()), 2));
    painter.end();
    Tables->setPixmap(QPixmap::fromImage(both));
}

// ---- Sprites ----

Sprite_Window::Sprite_Window(QWidget* owner)
    : Viewer_Window(owner, QStringLiteral("sprites"), QStringLiteral("Sprites"))
{
    auto* outer = new QVBoxLayout(this);
    Line_Choice = Make_Line_Choice(this);
    outer->addWidget(Line_Choice, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout);
    List = new QTableWidget(64, 6, this);
    List->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("X"), QStringLiteral("Y"),
                                     QStringLiteral("Tile"), QStringLiteral("Palette"), QStringLiteral("Flags")});
    List->verticalHeader()->hide();
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(List, 1);
    Pictures = new QLabel(this);
    Pictures->setFixedSize(8 * 36, 8 * 68);
    Pictures->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(Pictures, 0, Qt::AlignTop);
    resize(640, 560);
}

void Sprite_Window::Refresh()
{
    Follow_Line_Choice(Line_Choice);
    const Ppu_Views::Memories memories = Current_Memories(this);
    const auto sprites = Ppu_Views::Sprites(memories);
    QImage all(8 * 36, 8 * 68, QImage::Format_ARGB32);
    all.fill(QColor(0, 0, 0));
    QPainter painter(&all);
    for (const Ppu_Views::Sprite& sprite : sprites) {
        const int row = sprite.Index;
        const auto set = [this, row](int column, const QString& text) {
            QTableWidgetItem* item = List->item(row, column);
            if (item == nullptr) List->setItem(row, column, item = new QTableWidgetItem);
            if (item->text() != text) item->setText(text);
        };
        set(0, QString::number(sprite.Index));
        set(1, QString::number(sprite.X));
        set(2, QString::number(sprite.Y));
        set(3, QStringLiteral("$%1").arg(sprite.Tile, 2, 16, QLatin1Char('0')));
        set(4, QString::number(sprite.Palette() - 4));
        set(5, QString::fromLatin1(sprite.Flip_X() ? "H" : "-") + QString::fromLatin1(sprite.Flip_Y() ? "V" : "-") +
                   QString::fromLatin1(sprite.Behind() ? "B" : "-"));
        const QImage picture = Scaled_Image(Ppu_Views::Sprite_Picture(memories, sprite), 4, true);
        painter.drawImage(sprite.Index % 8 * 36 + 2, sprite.Index / 8 * (picture.height() + 4) + 2, picture);
    }
    painter.end();
    Pictures->setPixmap(QPixmap::fromImage(all));
}

// ---- Palette ----

Palette_Window::Palette_Window(QWidget* owner)
    : Viewer_Window(owner, QStringLiteral("palette"), QStringLiteral("Palette"))
{
    auto* layout = new QVBoxLayout(this);
    Line_Choice = Make_Line_Choice(this);
    layout->addWidget(Line_Choice, 0, Qt::AlignRight);
    Entries = new QTableWidget(2, 16, this);
    Entries->setVerticalHeaderLabels({QStringLiteral("$3F00"), QStringLiteral("$3F10")});
    QStringList columns;
    for (int i = 0; i < 16; ++i) columns << QString::number(i, 16).toUpper();
    Entries->setHorizontalHeaderLabels(columns);
    Entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Entries->horizontalHeader()->setDefaultSectionSize(40);
    Entries->verticalHeader()->setDefaultSectionSize(40);
    layout->addWidget(Entries);
    resize(16 * 40 + 80, 2 * 40 + 100);
}

void Palette_Window::Refresh()
{
    Follow_Line_Choice(Line_Choice);
    const Ppu_Views::Memories memories = Current_Memories(this);
    for (int i = 0; i < 32; ++i) {
        QTableWidgetItem* item = Entries->item(i / 16, i % 16);
        if (item == nullptr) Entries->setItem(i / 16, i % 16, item = new QTableWidgetItem);
        const uint8_t value = memories.Palette.Size >= 32 ? memories.Palette.Read(static_cast<uint32_t>(i)) : 0;
        const QColor colour(static_cast<QRgb>(memories.Colour(i)));
        item->setText(QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
        item->setBackground(colour);
        item->setForeground(colour.lightness() > 128 ? Qt::black : Qt::white);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(
            QStringLiteral("$%1: $%2").arg(0x3F00 + i, 4, 16, QLatin1Char('0')).arg(value, 2, 16, QLatin1Char('0')));
    }
}

}  // namespace Gui
