#include "frontend/pads.h"

#include <SDL.h>

#include <algorithm>
#include <deque>

namespace Pads {

namespace {

struct Open_Pad {
    SDL_JoystickID Instance = -1;
    SDL_Joystick* Joystick = nullptr;
    SDL_GameController* Controller = nullptr;  // nullptr: read raw
    std::string Name;
};

bool Running = false;
std::vector<Open_Pad> Open;  // in the order they were connected
std::vector<Input::Pad_State> States;  // States[i] of Open[i]
const std::vector<Input::Pad_State> No_Pads;
std::deque<Input::Binding> Presses;
std::chrono::steady_clock::time_point Last_Poll{};
constexpr auto Poll_Gap = std::chrono::milliseconds(1);
// SDL's update looks for new devices with a system call each time (about 1.5 us here): with no pad
// open it runs at every 15th poll only, a quarter of a second at 60 frames a second. Pads that SDL
// lists already (virtual ones at once) are opened at the next poll all the same.
constexpr int Detect_Every = 15;
int Polls_Since_Update = 0;
// The table was last told of no pads: telling it again changes nothing.
bool Told_None = false;

void Tell_Table(const std::vector<Input::Pad_State>& pads)
{
    if (pads.empty() && Told_None) return;
    Told_None = pads.empty() && !Input::Suspended;
    Input::Pads_Read(pads);
}

void Open_Device(int index)
{
    Open_Pad pad;
    if (SDL_IsGameController(index)) {
        pad.Controller = SDL_GameControllerOpen(index);
        if (pad.Controller) pad.Joystick = SDL_GameControllerGetJoystick(pad.Controller);
    }
    if (!pad.Joystick) pad.Joystick = SDL_JoystickOpen(index);
    if (!pad.Joystick) return;
    pad.Instance = SDL_JoystickInstanceID(pad.Joystick);
    const char* name = pad.Controller ? SDL_GameControllerName(pad.Controller) : SDL_JoystickName(pad.Joystick);
    pad.Name = name ? name : "";
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(pad.Joystick), guid, sizeof guid);
    Input::Pad_State state;
    state.Guid = guid;
    state.Controller = pad.Controller != nullptr;
    if (!pad.Controller) {
        state.Raw_Buttons.assign(static_cast<size_t>(std::max(0, SDL_JoystickNumButtons(pad.Joystick))), 0);
        state.Raw_Axes.assign(static_cast<size_t>(std::max(0, SDL_JoystickNumAxes(pad.Joystick))), 0);
        state.Raw_Hats.assign(static_cast<size_t>(std::max(0, SDL_JoystickNumHats(pad.Joystick))), 0);
    }
    Open.push_back(std::move(pad));
    States.push_back(std::move(state));
}

void Close(Open_Pad& pad)
{
    if (pad.Controller)
        SDL_GameControllerClose(pad.Controller);
    else if (pad.Joystick)
        SDL_JoystickClose(pad.Joystick);
}

// Unplugged pads go, newly plugged ones are opened after those already open.
void Follow_Plugging()
{
    for (size_t i = 0; i < Open.size();) {
        if (SDL_JoystickGetAttached(Open[i].Joystick)) {
            ++i;
            continue;
        }
        Close(Open[i]);
        Open.erase(Open.begin() + static_cast<ptrdiff_t>(i));
        States.erase(States.begin() + static_cast<ptrdiff_t>(i));
    }
    const int count = SDL_NumJoysticks();
    if (count == static_cast<int>(Open.size())) return;
    for (int index = 0; index < count; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        const bool known = std::any_of(Open.begin(), Open.end(), [id](const Open_Pad& p) { return p.Instance == id; });
        if (!known) Open_Device(index);
    }
}

void Note_Press(const Input::Pad_State& pad, Input::Pad_Control control)
{
    if (Presses.size() < 16) Presses.push_back(Input::Binding::Of_Pad(pad.Guid, control));
}

bool Past(int16_t value) { return value > Input::Axis_Dead_Zone || value < -Input::Axis_Dead_Zone; }

// The press records compare with the state of the previous poll.
void Read(Open_Pad& pad, Input::Pad_State& state)
{
    using Input::Pad_Control;
    if (pad.Controller) {
        const uint32_t before = state.Buttons;
        int16_t axes_before[Input::Pad_Axes::Count];
        std::copy(std::begin(state.Axes), std::end(state.Axes), axes_before);
        uint32_t buttons = 0;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < Input::Pad_Buttons::Count; ++b)
            if (SDL_GameControllerGetButton(pad.Controller, static_cast<SDL_GameControllerButton>(b))) buttons |= 1u << b;
        state.Buttons = buttons;
        for (int a = 0; a < Input::Pad_Axes::Count; ++a)
            state.Axes[a] = SDL_GameControllerGetAxis(pad.Controller, static_cast<SDL_GameControllerAxis>(a));
        for (int b = 0; b < Input::Pad_Buttons::Count; ++b)
            if (((buttons & ~before) >> b) & 1) Note_Press(state, {Pad_Control::Button, b});
        for (int a = 0; a < Input::Pad_Axes::Count; ++a)
            if (Past(state.Axes[a]) && !Past(axes_before[a]) && (a < Input::Pad_Axes::Left_Trigger || state.Axes[a] > 0))
                Note_Press(state, {state.Axes[a] > 0 ? Pad_Control::Axis_Plus : Pad_Control::Axis_Minus, a});
        return;
    }
    for (size_t b = 0; b < state.Raw_Buttons.size(); ++b) {
        const uint8_t was = state.Raw_Buttons[b];
        state.Raw_Buttons[b] = SDL_JoystickGetButton(pad.Joystick, static_cast<int>(b));
        if (state.Raw_Buttons[b] && !was) Note_Press(state, {Pad_Control::Raw_Button, static_cast<int>(b)});
    }
    for (size_t a = 0; a < state.Raw_Axes.size(); ++a) {
        const int16_t was = state.Raw_Axes[a];
        state.Raw_Axes[a] = SDL_JoystickGetAxis(pad.Joystick, static_cast<int>(a));
        if (Past(state.Raw_Axes[a]) && !Past(was))
            Note_Press(state, {state.Raw_Axes[a] > 0 ? Pad_Control::Raw_Axis_Plus : Pad_Control::Raw_Axis_Minus,
                               static_cast<int>(a)});
    }
    for (size_t h = 0; h < state.Raw_Hats.size(); ++h) {
        const uint8_t was = state.Raw_Hats[h];
        state.Raw_Hats[h] = SDL_JoystickGetHat(pad.Joystick, static_cast<int>(h));
        const int fresh = state.Raw_Hats[h] & ~was;
        for (int bit : {1, 2, 4, 8})
            if (fresh & bit) Note_Press(state, {Pad_Control::Raw_Hat, static_cast<int>(h) * 16 + bit});
    }
}

}  // namespace

bool Start()
{
    if (Running) return true;
    // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    // The state is read, not the events: none pile up in SDL's queue.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    Running = true;
    Told_None = false;
    Last_Poll = {};
    Polls_Since_Update = Detect_Every;
    return true;
}

void Stop()
{
    if (!Running) return;
    for (Open_Pad& pad : Open) Close(pad);
    Open.clear();
    States.clear();
    Presses.clear();
    Input::Pads_Read(No_Pads);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    Running = false;
}

bool Started() { return Running; }

void Poll()
{
    if (!Running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - Last_Poll < Poll_Gap) return;
    Last_Poll = now;
    Poll_Now();
}

void Poll_Now()
{
    if (!Running) return;
    if (!Open.empty() || ++Polls_Since_Update >= Detect_Every) {
        SDL_JoystickUpdate();
        Polls_Since_Update = 0;
    }
    Follow_Plugging();
    if (!Input::Window_Active && !Input::Background_Input) {
        Presses.clear();
        Tell_Table(No_Pads);
        return;
    }
    for (size_t i = 0; i < Open.size(); ++i) Read(Open[i], States[i]);
    Tell_Table(States);
}

void Frame()
{
    Poll();
    Input::Frame_Tick();
}

std::vector<Pad_Info> Connected()
{
    std::vector<Pad_Info> pads;
    for (size_t i = 0; i < Open.size(); ++i) pads.push_back({Open[i].Name, States[i].Guid, Open[i].Controller != nullptr});
    return pads;
}

bool Take_Press(Input::Binding& binding)
{
    if (Presses.empty()) return false;
    binding = Presses.front();
    Presses.pop_front();
    return true;
}

}  // namespace Pads
