// "CPU Control" "Input Devices (Full Console)" under the offscreen platform: its entries before the
// sound submenu, the choices checked, stored only when not the default and read back at the next
// start; the mouse over the picture aims a Zapper at the screen pixel under it at every scale, crop
// and aspect, its buttons pull the trigger, and the pointer is a crosshair only while a Zapper is in.
#include <QMenu>
#include <QMenuBar>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QTest>

#include <string>
#include <vector>

#include "driver/full_console.h"
#include "frontend/input_devices.h"
#include "frontend/input_map.h"
#include "frontend/picture_shape.h"
#include "frontend/settings.h"
#include "frontend/sound_controls.h"
#include "frontend/qt/main_window.h"
#include "window_fault_support.h"

namespace {

using namespace Window_Fault_Support;
using Console::Four_Players;
using Console::Port_Device;
using Console::Trigger;

const bool Input_Reset_Set = (Test_Support::Reset_Input_State = Input::Reset, true);

class Devices_Window : public Window_Fixture {
protected:
    QMenu* Cpu_Menu() const { return window->menuBar()->actions()[1]->menu(); }

    void Use_Scale(int scale)
    {
        Emu::Menu_Video_Scale_Click(static_cast<int16_t>(scale));
        window->Apply_Scale();
        window->Sync_Controls();
        QCoreApplication::processEvents();
    }
};

// A move of the mouse over the widget, as the window system delivers it.
void Move(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

std::vector<std::string> Captions(QMenu* menu)
{
    std::vector<std::string> captions;
    for (QAction* entry : menu->actions()) captions.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
    return captions;
}

TEST_F(Devices_Window, TheEntriesSitBeforeTheSoundMenuAndAreStoredOnlyWhenNotTheDefault)
{
    Start();
    const QList<QAction*> entries = Cpu_Menu()->actions();
    const qsizetype devices_at = entries.indexOf(Action(Emu::Menu_Devices));
    ASSERT_GE(devices_at, 0);
    EXPECT_LT(devices_at, entries.indexOf(Action(Emu::Menu_Sound)));
    EXPECT_GT(devices_at, entries.indexOf(Action(Emu::Menu_Emu_Stop_Movie)));
    QMenu* devices = Action(Emu::Menu_Devices)->menu();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(Captions(devices),
              (std::vector<std::string>{"Port 1: Joypad", "Port 1: Zapper", "-", "Port 2: Joypad", "Port 2: Zapper", "-",
                                        "Two Joypads", "Four Score (Joypads 3 and 4)",
                                        "Famicom Expansion Port (Joypads 3 and 4, Microphone)"}));
    for (const Emu::Control* on : {&Emu::Menu_Port1_Joypad, &Emu::Menu_Port2_Joypad, &Emu::Menu_Adapter_None})
        EXPECT_TRUE(Action(*on)->isChecked()) << on->Caption;
    EXPECT_EQ(window->Picture_Area()->cursor().shape(), Qt::ArrowCursor);

    Action(Emu::Menu_Port2_Zapper)->trigger();
    EXPECT_TRUE(Action(Emu::Menu_Port2_Zapper)->isChecked());
    EXPECT_FALSE(Action(Emu::Menu_Port2_Joypad)->isChecked());
    EXPECT_EQ(Full_Console::Devices.port[1], Port_Device::Zapper);
    EXPECT_EQ(Ini_Declarations::Ini_Read("Input", "port2"), "zapper");
    EXPECT_EQ(window->Picture_Area()->cursor().shape(), Qt::CrossCursor);

    // The Four Score passes no Zapper: choosing it puts joypads in the ports.
    Action(Emu::Menu_Adapter_Four_Score)->trigger();
    EXPECT_TRUE(Action(Emu::Menu_Port2_Joypad)->isChecked());
    EXPECT_TRUE(Action(Emu::Menu_Adapter_Four_Score)->isChecked());
    EXPECT_EQ(Ini_Declarations::Ini_Read("Input", "port2"), "");
    EXPECT_EQ(Ini_Declarations::Ini_Read("Input", "adapter"), "fourscore");
    EXPECT_EQ(window->Picture_Area()->cursor().shape(), Qt::ArrowCursor);
    // ... and a Zapper chosen takes the Four Score out.
    Action(Emu::Menu_Port1_Zapper)->trigger();
    EXPECT_TRUE(Action(Emu::Menu_Adapter_None)->isChecked());
    Action(Emu::Menu_Adapter_Famicom)->trigger();
    EXPECT_TRUE(Action(Emu::Menu_Port1_Zapper)->isChecked()) << "the Famicom keeps its Zapper";

    // Read back at the next start.
    window.reset();
    Full_Console::Devices = {};
    Start();
    EXPECT_EQ(Full_Console::Devices,
              (Console::Input_Setup{.port = {Port_Device::Zapper, Port_Device::Joypad}, .adapter = Four_Players::Famicom}));
    EXPECT_TRUE(Action(Emu::Menu_Port1_Zapper)->isChecked());
    EXPECT_TRUE(Action(Emu::Menu_Adapter_Famicom)->isChecked());
    EXPECT_EQ(window->Picture_Area()->cursor().shape(), Qt::CrossCursor);

    // Back to the defaults: nothing of it is left in the file.
    Action(Emu::Menu_Port1_Joypad)->trigger();
    Action(Emu::Menu_Adapter_None)->trigger();
    for (const char* key : {"port1", "port2", "adapter"}) EXPECT_EQ(Ini_Declarations::Ini_Read("Input", key), "") << key;
}

struct Aim_Case {
    const char* Name;
    int Scale;
    const char* Crop;  // "Video" "crop"
    bool Aspect;
    QPoint At;  // in the picture area
    int X, Y;   // the screen pixel
};

// At 8:7 and 1x the 248 columns left of a crop of 4 each side show over 283 pixels.
const Aim_Case Aim_Cases[] = {
    {"Plain1x", 1, "", false, {1, 2}, 1, 2},          {"Plain1xCorner", 1, "", false, {255, 239}, 255, 239},
    {"Plain2x", 2, "", false, {257, 101}, 128, 50},   {"Plain2xEdge", 2, "", false, {511, 479}, 255, 239},
    {"Crop2x", 2, "8,8,8,8", false, {1, 1}, 8, 8},    {"Crop2xMiddle", 2, "8,8,8,8", false, {241, 301}, 128, 158},
    {"Aspect1x", 1, "4,4,4,4", true, {282, 1}, 251, 5}, {"Aspect3x", 3, "", true, {439, 359}, 128, 119},
};

class Aiming : public Devices_Window, public ::testing::WithParamInterface<Aim_Case> {};

TEST_P(Aiming, TheMouseAimsAtTheScreenPixelUnderItAndItsButtonsPull)
{
    const Aim_Case& c = GetParam();
    {
        std::string text = "[Input]\nport2=zapper\n[Video]\n";
        if (*c.Crop) text += std::string("crop=") + c.Crop + "\n";
        if (c.Aspect) text += "aspect=8:7\n";
        Write_Text(Ini_File(), text);
    }
    Start();
    Use_Scale(c.Scale);
    QWidget* picture = window->Picture_Area();
    ASSERT_EQ(picture->size(), QSize(Picture_Shape::Shown_Width(c.Scale), Picture_Shape::Shown_Height(c.Scale)));
    Move(picture, c.At);
    EXPECT_EQ(Full_Console::Zapper_X, c.X);
    EXPECT_EQ(Full_Console::Zapper_Y, c.Y);

    QTest::mousePress(picture, Qt::LeftButton, {}, c.At);
    EXPECT_EQ(Full_Console::Zapper_Trigger, Trigger::Pulled);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, c.At);
    EXPECT_EQ(Full_Console::Zapper_Trigger, Trigger::Released);
    QTest::mousePress(picture, Qt::RightButton, {}, c.At);
    EXPECT_EQ(Full_Console::Zapper_Trigger, Trigger::Half);
    QTest::mouseRelease(picture, Qt::RightButton, {}, c.At);
    EXPECT_EQ(Full_Console::Zapper_Trigger, Trigger::Released);

    // Out of the picture area the gun aims at nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(picture, &leave);
    EXPECT_EQ(Full_Console::Zapper_X, -1);
    EXPECT_EQ(Full_Console::Zapper_Y, -1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Aiming, ::testing::ValuesIn(Aim_Cases),
                         [](const ::testing::TestParamInfo<Aim_Case>& param_info) { return std::string(param_info.param.Name); });

// The pointer passing over the picture without a button aims it too, also after full screen (which
// switches the area's mouse tracking on and off again).
TEST_F(Devices_Window, APointerHoveringAimsAfterFullScreenToo)
{
    Write_Text(Ini_File(), "[Input]\nport1=zapper\n");
    Start();
    window->Set_Full_Screen(true);
    QCoreApplication::processEvents();
    window->Set_Full_Screen(false);
    QCoreApplication::processEvents();
    QWidget* picture = window->Picture_Area();
    EXPECT_TRUE(picture->testAttribute(Qt::WA_Hover));
    QHoverEvent hover(QEvent::HoverMove, QPointF(101, 61), QPointF(picture->mapToGlobal(QPoint(101, 61))),
                      QPointF(0, 0));
    QCoreApplication::sendEvent(picture, &hover);
    EXPECT_EQ(Full_Console::Zapper_X, 50);
    EXPECT_EQ(Full_Console::Zapper_Y, 30);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(101, 61));
    QCoreApplication::sendEvent(picture, &leave);
    EXPECT_EQ(Full_Console::Zapper_X, -1);
}

TEST_F(Devices_Window, WithoutAZapperTheMouseAimsNothing)
{
    Start();
    QWidget* picture = window->Picture_Area();
    Move(picture, QPoint(100, 100));
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(Full_Console::Zapper_X, -1);
    EXPECT_EQ(Full_Console::Zapper_Trigger, Trigger::Released);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 100));
}

}  // namespace
