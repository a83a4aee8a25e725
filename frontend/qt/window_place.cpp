#include "frontend/qt/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "frontend/qt/viewer_window.h"
#include "frontend/settings.h"

namespace Gui {

namespace {

constexpr int Settle_Ms = 400;
constexpr int Smallest = 80;

// Writes the place a moment after the last move or resize, so that a drag writes once.
class Place_Keeper final : public QObject {
public:
    Place_Keeper(QWidget* window, const char* section) : QObject(window), window_(window), section_(section)
    {
        setObjectName(QStringLiteral("place keeper"));
        timer_.setSingleShot(true);
        timer_.setInterval(Settle_Ms);
        connect(&timer_, &QTimer::timeout, this, [this] { Write(); });
        window->installEventFilter(this);
    }
    void Write()
    {
        const std::string place = Place_Text(window_->geometry()).toStdString();
        if (place == written_) return;
        written_ = place;
        Ini_Declarations::Ini_Write(section_, "geometry", place);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show ||
            ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && window_->isVisible()))
            timer_.start();
        // Closed: its last place at once.
        if (event->type() == QEvent::Hide && timer_.isActive()) {
            timer_.stop();
            Write();
        }
        return false;
    }

private:
    QWidget* window_;
    std::string section_;
    std::string written_;
    QTimer timer_;
};

}  // namespace

bool Restore_Place(QWidget* window, const char* section)
{
    QRect place;
    if (!Parse_Place(QString::fromStdString(Ini_Declarations::Ini_Read(section, "geometry")), place) ||
        place.width() < Smallest || place.height() < Smallest)
        return false;
    bool on_screen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(place)) on_screen = true;
    if (!on_screen) return false;
    window->setGeometry(place);
    return true;
}

void Keep_Place(QWidget* window, const char* section)
{
    if (window->findChild<QObject*>(QStringLiteral("place keeper"), Qt::FindDirectChildrenOnly) == nullptr)
        new Place_Keeper(window, section);
}

}  // namespace Gui
