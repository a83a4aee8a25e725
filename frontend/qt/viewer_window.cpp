#include "frontend/qt/viewer_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

#include "driver/debugger.h"
#include "driver/emulation.h"
#include "driver/event_log.h"
#include "frontend/qt/event_window.h"
#include "frontend/qt/memory_window.h"
#include "frontend/qt/ppu_viewers.h"
#include "frontend/settings.h"

namespace Gui {

namespace {

constexpr int Refresh_Ms = 100;
const std::string Section = "Viewers";

}  // namespace

Viewer_Window::Viewer_Window(QWidget* owner, const QString& key, const QString& title)
    : QWidget(owner, Qt::Window), key_(key)
{
    setWindowTitle(title);
    setObjectName(key);
    Timer = new QTimer(this);
    Timer->setInterval(Refresh_Ms);
    connect(Timer, &QTimer::timeout, this, [this] { Refresh(); });
    place_timer_ = new QTimer(this);
    place_timer_->setSingleShot(true);
    place_timer_->setInterval(500);
    connect(place_timer_, &QTimer::timeout, this, [this] {
        if (isVisible()) Keep_Place();
    });
}

void Viewer_Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible()) place_timer_->start();
}

void Viewer_Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) place_timer_->start();
}

Viewer_Window::~Viewer_Window()
{
    if (isVisible()) Keep_Place();
    Release_Recorder(this);
}

QString Place_Text(const QRect& place)
{
    return QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
}

bool Parse_Place(const QString& text, QRect& place)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return false;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    if (numbers[2] < 1 || numbers[3] < 1) return false;
    place = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    return true;
}

void Viewer_Window::Open()
{
    if (!placed_) {
        placed_ = true;
        QRect place;
        if (Parse_Place(QString::fromStdString(Ini_Declarations::Ini_Read(Section, key_.toStdString())), place)) {
            // A place on a screen no longer there is left to the window manager.
            const QScreen* screen = QGuiApplication::screenAt(place.center());
            if (screen != nullptr || QGuiApplication::platformName() == QLatin1String("offscreen")) {
                resize(place.size());
                move(place.topLeft());
            }
        }
    }
    show();
    raise();
    activateWindow();
}

void Viewer_Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
    Timer->start();
}

void Viewer_Window::hideEvent(QHideEvent* event)
{
    Timer->stop();
    place_timer_->stop();
    Release_Recorder(this);
    Keep_Place();
    QWidget::hideEvent(event);
}

namespace {

struct Shared_Recorder {
    Debug::Target* Target = nullptr;
    std::unique_ptr<Event_Log::Recorder> Recorder;
    std::set<const void*> Holders;
};

Shared_Recorder& Shared()
{
    static Shared_Recorder shared;
    return shared;
}

}  // namespace

Event_Log::Recorder* Hold_Recorder(const void* holder)
{
    Shared_Recorder& shared = Shared();
    Debug::Target* target = Emulation::Current().Debug_Target();
    if (target != shared.Target) {
        shared.Recorder.reset();
        shared.Target = target;
        if (target) shared.Recorder = std::make_unique<Event_Log::Recorder>(*target);
    }
    if (!shared.Recorder || !target->Ready()) return nullptr;
    shared.Holders.insert(holder);
    if (!shared.Recorder->Start()) return nullptr;
    return shared.Recorder.get();
}

void Release_Recorder(const void* holder)
{
    Shared_Recorder& shared = Shared();
    if (shared.Holders.erase(holder) == 0 || !shared.Holders.empty() || !shared.Recorder) return;
    // Nobody looks: the console goes back to its plain processor.
    shared.Recorder->Capture_At(0, {});
    shared.Recorder->Stop();
}

void Viewer_Window::Keep_Place()
{
    Ini_Declarations::Ini_Write(Section, key_.toStdString(), Place_Text(QRect(pos(), size())).toStdString());
}

void Add_Viewer_Entries(QMenu* debug, QWidget* owner)
{
    struct Entry {
        const char* Caption;
        QKeySequence Shortcut;
        std::function<Viewer_Window*()> Make;
    };
    const Entry entries[] = {
        {"&Memory...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [owner] { return new Memory_Window(owner); }},
        {"&Name Tables...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         [owner] { return new Name_Table_Window(owner); }},
        {"&Pattern Tables...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
         [owner] { return new Pattern_Window(owner); }},
        {"&Sprites...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [owner] { return new Sprite_Window(owner); }},
        {"P&alette...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [owner] { return new Palette_Window(owner); }},
        {"&Event Viewer...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         [owner] { return new Event_Window(owner); }},
    };
    for (const Entry& entry : entries) {
        QAction* action = debug->addAction(QString::fromUtf8(entry.Caption));
        action->setShortcut(entry.Shortcut);
        // On the window too, so that the key works while full screen hides the menu bar.
        owner->addAction(action);
        Viewer_Window* window = nullptr;
        QObject::connect(action, &QAction::triggered, owner, [window, make = entry.Make]() mutable {
            if (window == nullptr) window = make();
            window->Open();
        });
    }
}

}  // namespace Gui
