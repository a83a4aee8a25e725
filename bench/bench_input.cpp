// What the loop's once-a-frame input poll costs: SDL's joystick update with hot-plug detection, the
// pads read and handed to the input table, and the turbo step; with no pad, one and two virtual
// pads (game controllers), and two raw joysticks. And the input table alone, fed the same states.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "frontend/input_map.h"
#include "frontend/pads.h"

namespace {

std::vector<int> Attach(int count, bool controller)
{
    std::vector<int> instances;
    for (int i = 0; i < count; ++i) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = controller ? SDL_CONTROLLER_AXIS_MAX : 4;
        desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_MAX : 12;
        desc.nhats = controller ? 0 : 1;
        desc.vendor_id = 0x1234;
        desc.product_id = static_cast<uint16_t>(0x100 + i);
        desc.button_mask = controller ? (1u << SDL_CONTROLLER_BUTTON_MAX) - 1 : 0;
        desc.axis_mask = controller ? (1u << SDL_CONTROLLER_AXIS_MAX) - 1 : 0;
        desc.name = "Bench pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) instances.push_back(SDL_JoystickGetDeviceInstanceID(index));
    }
    return instances;
}

void Detach(const std::vector<int>& instances)
{
    for (int instance : instances)
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
}

void BM_Frame_Poll(benchmark::State& state)
{
    Input::Reset();
    if (!Pads::Start()) {
        state.SkipWithError("SDL's joystick subsystem did not start");
        return;
    }
    const auto pads = Attach(static_cast<int>(state.range(0)), state.range(1) != 0);
    Pads::Poll_Now();
    if (Pads::Connected().size() != pads.size()) state.SkipWithError("the virtual pads are not there");
    for (auto _ : state) {
        Pads::Poll_Now();
        Input::Frame_Tick();
    }
    Pads::Stop();
    Detach(pads);
    Input::Reset();
}
BENCHMARK(BM_Frame_Poll)->ArgNames({"pads", "controller"})->Args({0, 1})->Args({1, 1})->Args({2, 1})->Args({2, 0});

// The table's share: two controllers' states, one holding a button and the stick.
void BM_Table_Only(benchmark::State& state)
{
    Input::Reset();
    std::vector<Input::Pad_State> pads(2);
    for (auto& pad : pads) {
        pad.Guid = "03000000341200000001000000000000";
        pad.Controller = true;
    }
    pads[0].Buttons = 1u << Input::Pad_Buttons::B;
    pads[0].Axes[Input::Pad_Axes::Left_X] = 30000;
    for (auto _ : state) {
        Input::Pads_Read(pads);
        Input::Frame_Tick();
    }
    Input::Reset();
}
BENCHMARK(BM_Table_Only);

}  // namespace
