#include "frontend/input_devices.h"

#include <cstdint>

#include "driver/full_console.h"
#include "frontend/settings.h"

namespace Input_Devices {

namespace {

using Console::Four_Players;
using Console::Port_Device;

// Writes a key only when it is set or its value differs from a fresh start's.
void Store(const char* key, const std::string& value)
{
    if (!value.empty() || !Ini_Declarations::Ini_Read("Input", key).empty())
        Ini_Declarations::Ini_Write("Input", key, value);
}

void Store_All()
{
    const Console::Input_Setup& devices = Full_Console::Devices;
    Store("port1", devices.port[0] == Port_Device::Zapper ? "zapper" : "");
    Store("port2", devices.port[1] == Port_Device::Zapper ? "zapper" : "");
    Store("adapter", devices.adapter == Four_Players::None ? "" : Full_Console::Adapter_Name(devices.adapter));
    Check_Entries();
}

bool Left_Down = false, Right_Down = false;

void Update_Trigger()
{
    Full_Console::Zapper_Trigger = Left_Down    ? Console::Trigger::Pulled
                                   : Right_Down ? Console::Trigger::Half
                                                : Console::Trigger::Released;
}

}  // namespace

void Check_Entries()
{
    using namespace ::Emu;
    // The Four Score passes no Zapper: its ports show joypads.
    const Console::Input_Setup shown = Full_Console::Devices.Normalized();
    Menu_Port1_Joypad.Checked = To_Bool16(shown.port[0] == Port_Device::Joypad);
    Menu_Port1_Zapper.Checked = To_Bool16(shown.port[0] == Port_Device::Zapper);
    Menu_Port2_Joypad.Checked = To_Bool16(shown.port[1] == Port_Device::Joypad);
    Menu_Port2_Zapper.Checked = To_Bool16(shown.port[1] == Port_Device::Zapper);
    Menu_Adapter_None.Checked = To_Bool16(shown.adapter == Four_Players::None);
    Menu_Adapter_Four_Score.Checked = To_Bool16(shown.adapter == Four_Players::Four_Score);
    Menu_Adapter_Famicom.Checked = To_Bool16(shown.adapter == Four_Players::Famicom);
}

void Choose_Port(int port, Port_Device device)
{
    if (port < 0 || port > 1) return;
    Full_Console::Devices.port[port] = device;
    // A Zapper wanted in a port takes the Four Score out.
    if (device == Port_Device::Zapper && Full_Console::Devices.adapter == Four_Players::Four_Score)
        Full_Console::Devices.adapter = Four_Players::None;
    Store_All();
}

void Choose_Adapter(Four_Players adapter)
{
    Full_Console::Devices.adapter = adapter;
    if (adapter == Four_Players::Four_Score) Full_Console::Devices.port[0] = Full_Console::Devices.port[1] = Port_Device::Joypad;
    Store_All();
}

bool Screen_Pixel(int x, int y, int width, int height, int& pixel_x, int& pixel_y, const Picture_Shape::Shape& shape)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // The column and line whose left and top edges the point lies past, as the painting picks them.
    pixel_x = shape.Left + static_cast<int>(static_cast<int64_t>(x) * Picture_Shape::Cropped_Width(shape) / width);
    pixel_y = shape.Top + static_cast<int>(static_cast<int64_t>(y) * Picture_Shape::Cropped_Height(shape) / height);
    return true;
}

void Mouse_Moved(int x, int y, int width, int height)
{
    int pixel_x = -1, pixel_y = -1;
    if (!Screen_Pixel(x, y, width, height, pixel_x, pixel_y)) pixel_x = pixel_y = -1;
    Full_Console::Zapper_X = pixel_x;
    Full_Console::Zapper_Y = pixel_y;
}

void Mouse_Left()
{
    Full_Console::Zapper_X = Full_Console::Zapper_Y = -1;
}

void Mouse_Button(bool left, bool down)
{
    (left ? Left_Down : Right_Down) = down;
    Update_Trigger();
}

}  // namespace Input_Devices
