#include "frontend/qt/music_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "console/music_file.h"
#include "driver/full_console.h"

namespace Gui {

namespace {

constexpr int Margin = 12;
constexpr int Clock_Ms = 250;

QString Text_Of(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* Line(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

QString Play_Time(double seconds)
{
    const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

Music_View::Music_View(QWidget* picture) : QWidget(picture), Picture_Area(picture), Clock(new QTimer(this))
{
    setObjectName(QStringLiteral("music_view"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#music_view { background: rgb(24, 34, 44); border: 1px solid rgb(80, 120, 140); }"
                                 "#music_view QLabel { color: rgb(230, 232, 235); }"
                                 "#music_title { font-weight: bold; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Margin, Margin, Margin, Margin);
    Title = Line(this, "music_title");
    Artist = Line(this, "music_artist");
    Copyright = Line(this, "music_copyright");
    Track = Line(this, "music_track");
    Time = Line(this, "music_time");
    for (QLabel* label : {Title, Artist, Copyright, Track, Time}) column->addWidget(label);
    auto* buttons = new QHBoxLayout;
    Previous = new QPushButton(QStringLiteral("Previous"), this);
    Next = new QPushButton(QStringLiteral("Next"), this);
    for (QPushButton* button : {Previous, Next}) {
        // The keys stay the window's: the buttons are for the mouse.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(Previous, &QPushButton::clicked, this, [this] { Step_Track(-1); });
    connect(Next, &QPushButton::clicked, this, [this] { Step_Track(1); });
    connect(Clock, &QTimer::timeout, this, [this] { Update(); });
    hide();
}

void Music_View::Update()
{
    const Console::Music_File* music = Full_Console::Music();
    if (!music) {
        if (isVisible()) hide();
        Clock->stop();
        return;
    }
    const int track = Full_Console::Music_Track();
    const auto set = [](QLabel* label, const QString& text) {
        if (label->text() != text) label->setText(text);
        if (label->isHidden() == !text.isEmpty()) label->setVisible(!text.isEmpty());
    };
    set(Title, Text_Of(music->title.empty() ? std::string("(untitled)") : music->title));
    set(Artist, Text_Of(music->artist));
    set(Copyright, Text_Of(music->copyright));
    QString line = QStringLiteral("Track %1 / %2").arg(track + 1).arg(music->track_count);
    if (const std::string title = music->Track_Title(track); !title.empty()) line += QStringLiteral(": ") + Text_Of(title);
    set(Track, line);
    QString time = Play_Time(Full_Console::Music_Seconds());
    if (static_cast<size_t>(track) < music->track_ms.size() && music->track_ms[track] >= 0)
        time += QStringLiteral(" / ") + Play_Time(music->track_ms[track] / 1000.0);
    set(Time, time);
    const bool several = music->track_count > 1;
    Previous->setEnabled(several);
    Next->setEnabled(several);
    // Centred on the picture, at every scale and in full screen.
    const QSize size = sizeHint().boundedTo(Picture_Area->size());
    const QRect place(QPoint((Picture_Area->width() - size.width()) / 2, (Picture_Area->height() - size.height()) / 2),
                      size);
    if (geometry() != place) setGeometry(place);
    if (!isVisible()) show();
    if (!Clock->isActive()) Clock->start(Clock_Ms);
}

void Music_View::Step_Track(int step)
{
    const Console::Music_File* music = Full_Console::Music();
    if (!music) return;
    Full_Console::Select_Music_Track(music->Step_Track(Full_Console::Music_Track(), step));
    Update();
}

bool Music_View::Take_Key(int key)
{
    if (!Full_Console::Music() || (key != Qt::Key_PageUp && key != Qt::Key_PageDown)) return false;
    Step_Track(key == Qt::Key_PageUp ? -1 : 1);
    return true;
}

}  // namespace Gui
