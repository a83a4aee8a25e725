#include "tools/device_options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "driver/full_console.h"
#include "driver/movie.h"
#include "frontend/input_map.h"

namespace Device_Options {

namespace {

constexpr int Pad_Buttons = 10;  // the eight buttons and the two turbo buttons

std::optional<long> Number(std::string_view text, long low, long high)
{
    if (text.empty()) return std::nullopt;
    const std::string digits(text);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

// "F:rest,F:rest,..." with frames that never go back; `item` reads each rest.
template <class Step, class Read>
void Steps(const std::string& option, const std::string& value, std::vector<Step>& steps, Read read,
           const std::function<void(const std::string&)>& fail, bool one_item = false)
{
    std::string_view rest = value;
    while (true) {
        const size_t comma = one_item ? std::string_view::npos : rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t colon = item.find(':');
        const auto frame = colon == std::string_view::npos ? std::nullopt : Number(item.substr(0, colon), 0, 100'000'000);
        std::optional<Step> step;
        if (frame) step = read(*frame, item.substr(colon + 1));
        if (!step) fail(option + ": cannot read \"" + std::string(item) + "\"");
        if (!steps.empty() && step->Frame < steps.back().Frame) fail(option + ": frames must not go back");
        steps.push_back(*step);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

std::optional<Zapper_Step> Read_Zapper(long frame, std::string_view text)
{
    Zapper_Step step{frame, -1, -1, Console::Trigger::Released};
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const size_t second = text.find(',', comma + 1);
    const auto x = Number(text.substr(0, comma), -10000, 10000);
    const auto y = Number(text.substr(comma + 1, second == std::string_view::npos ? std::string_view::npos : second - comma - 1),
                          -10000, 10000);
    if (!x || !y) return std::nullopt;
    step.X = static_cast<int>(*x);
    step.Y = static_cast<int>(*y);
    if (second != std::string_view::npos) {
        const std::string_view trigger = text.substr(second + 1);
        if (trigger == "pull")
            step.Trigger = Console::Trigger::Pulled;
        else if (trigger == "half")
            step.Trigger = Console::Trigger::Half;
        else
            return std::nullopt;
    }
    return step;
}

template <class Step>
const Step* Due(const std::vector<Step>& steps, long frame)
{
    const Step* due = nullptr;
    for (const Step& step : steps)
        if (step.Frame <= frame) due = &step;
    return due;
}

}  // namespace

bool Options::Any() const
{
    return Port[0] || Port[1] || Adapter || Input_Beyond_Joypad_1();
}

bool Options::Input_Beyond_Joypad_1() const
{
    return !Zapper.empty() || !Pads[0].empty() || !Pads[1].empty() || !Pads[2].empty() || !Microphone.empty();
}

bool Take(const std::string& arg, const std::string& value, Options& options,
          const std::function<void(const std::string&)>& fail)
{
    if (arg == "--port1" || arg == "--port2") {
        if (value != "joypad" && value != "zapper") fail(arg + " is joypad or zapper");
        options.Port[arg == "--port2"] = value == "zapper" ? Console::Port_Device::Zapper : Console::Port_Device::Joypad;
    } else if (arg == "--adapter") {
        if (value == "none")
            options.Adapter = Console::Four_Players::None;
        else if (value == "fourscore")
            options.Adapter = Console::Four_Players::Four_Score;
        else if (value == "famicom")
            options.Adapter = Console::Four_Players::Famicom;
        else
            fail("--adapter is none, fourscore or famicom");
    } else if (arg == "--zapper") {
        Steps(arg, value, options.Zapper, Read_Zapper, fail, true);
    } else if (arg == "--press2" || arg == "--press3" || arg == "--press4") {
        Steps(arg, value, options.Pads[arg.back() - '2'],
              [](long frame, std::string_view text) -> std::optional<Pad_Step> {
                  const auto held = Movie::Parse_Button_Set(text, Pad_Buttons);
                  if (!held) return std::nullopt;
                  return Pad_Step{frame, *held};
              },
              fail);
    } else if (arg == "--microphone") {
        Steps(arg, value, options.Microphone,
              [](long frame, std::string_view text) -> std::optional<Microphone_Step> {
                  if (text != "on" && text != "off") return std::nullopt;
                  return Microphone_Step{frame, text == "on"};
              },
              fail);
    } else {
        return false;
    }
    return true;
}

void Plug(const Options& options)
{
    Console::Input_Setup& devices = Full_Console::Devices;
    for (int port = 0; port < 2; ++port)
        if (options.Port[port]) devices.port[port] = *options.Port[port];
    if (options.Adapter) devices.adapter = *options.Adapter;
    const bool zapper_given = devices.port[0] == Console::Port_Device::Zapper || devices.port[1] == Console::Port_Device::Zapper;
    if (!options.Zapper.empty() && !zapper_given && !options.Port[1]) devices.port[1] = Console::Port_Device::Zapper;
}

void At_Frame(const Options& options, long frame)
{
    if (const Zapper_Step* step = Due(options.Zapper, frame)) {
        Full_Console::Zapper_X = step->X;
        Full_Console::Zapper_Y = step->Y;
        Full_Console::Zapper_Trigger = step->Trigger;
    }
    for (int pad = 0; pad < 3; ++pad) {
        const Pad_Step* step = Due(options.Pads[pad], frame);
        if (!step) continue;
        for (int bit = 0; bit < Pad_Buttons; ++bit) {
            const Input::Action_Id action =
                bit < 8 ? Input::Joypad_Button(pad + 1, bit) : Input::Turbo_Button(pad + 1, bit - 8);
            Input::Hold(action, (step->Held >> bit) & 1);
        }
    }
    if (const Microphone_Step* step = Due(options.Microphone, frame)) Full_Console::Microphone = step->On;
}

}  // namespace Device_Options
