// "CPU Control" "Input Devices (Full Console)": what each controller port holds and the four-player
// adapter (frontend/input_devices), and the mouse over the picture aiming a Zapper plugged in: the
// pointer a crosshair there, the left button the trigger pulled, the right one held half-way.
#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "driver/full_console.h"
#include "frontend/input_devices.h"
#include "frontend/qt/main_window.h"

namespace Gui {

namespace {

// Hands the picture area's mouse events to the aim while a Zapper is plugged in.
class Zapper_Aim final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* area = qobject_cast<QWidget*>(watched);
        if (area == nullptr || !Full_Console::Zapper_Plugged()) return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            Input_Devices::Mouse_Moved(at.x(), at.y(), area->width(), area->height());
            return false;
        }
        // Hover events come whether or not the area tracks the mouse (full screen switches that).
        case QEvent::HoverMove: {
            const QPoint at = static_cast<QHoverEvent*>(event)->position().toPoint();
            Input_Devices::Mouse_Moved(at.x(), at.y(), area->width(), area->height());
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
            const QPoint at = mouse->position().toPoint();
            Input_Devices::Mouse_Moved(at.x(), at.y(), area->width(), area->height());
            Input_Devices::Mouse_Button(mouse->button() == Qt::LeftButton, event->type() == QEvent::MouseButtonPress);
            return true;
        }
        case QEvent::Leave:
        case QEvent::HoverLeave:
            Input_Devices::Mouse_Left();
            return false;
        default:
            return false;
        }
    }
};

}  // namespace

void Emu::Build_Devices_Menu()
{
    using namespace ::Emu;
    using Console::Four_Players;
    using Console::Port_Device;
    QMenu* cpu = nullptr;
    for (QAction* action : menuBar()->actions())
        if (action->text() == QStringLiteral("&CPU Control")) cpu = action->menu();
    if (cpu == nullptr) return;
    QMenu* devices = Add_Submenu(cpu, Menu_Devices);
    const auto port = [this](int which, Port_Device device) {
        return [this, which, device] {
            Input_Devices::Choose_Port(which, device);
            Update_Zapper_Cursor();
        };
    };
    const auto adapter = [this](Four_Players chosen) {
        return [this, chosen] {
            Input_Devices::Choose_Adapter(chosen);
            Update_Zapper_Cursor();
        };
    };
    Add_Entry(devices, Menu_Port1_Joypad, port(0, Port_Device::Joypad), true);
    Add_Entry(devices, Menu_Port1_Zapper, port(0, Port_Device::Zapper), true);
    devices->addSeparator();
    Add_Entry(devices, Menu_Port2_Joypad, port(1, Port_Device::Joypad), true);
    Add_Entry(devices, Menu_Port2_Zapper, port(1, Port_Device::Zapper), true);
    devices->addSeparator();
    Add_Entry(devices, Menu_Adapter_None, adapter(Four_Players::None), true);
    Add_Entry(devices, Menu_Adapter_Four_Score, adapter(Four_Players::Four_Score), true);
    Add_Entry(devices, Menu_Adapter_Famicom, adapter(Four_Players::Famicom), true);

    Screen->setAttribute(Qt::WA_Hover);
    Screen->installEventFilter(new Zapper_Aim(this));
}

void Emu::Update_Zapper_Cursor()
{
    if (Full_Console::Zapper_Plugged()) {
        Screen->setCursor(Qt::CrossCursor);
    } else {
        Screen->unsetCursor();
        Input_Devices::Mouse_Left();
    }
}

}  // namespace Gui
