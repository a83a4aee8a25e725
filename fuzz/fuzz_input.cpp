// Input: a settings file's bytes, then (after a NUL byte) a string of input events, four bytes each:
// keys going down and up with modifiers, pad states, frames, focus changes and remappings. The
// bindings read must write back as they read and never repeat across the table; once every key is
// let go and every pad gone, no joypad button may stay held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/machine.h"
#include "driver/full_console.h"
#include "frontend/input_map.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_backend.h"

namespace {

Fuzz::Backend backend;
std::string folder;

// Keys the events press: the defaults of both joypads, hotkeys, modifiers and a few others.
constexpr int Event_Keys[] = {'Z', 'X', 'A', 'S', Input::Keys::Up, Input::Keys::Down, Input::Keys::Left,
                              Input::Keys::Right, 'G', 'F', 'R', 'T', 'I', 'K', 'J', 'L', 'Q', '+', '-',
                              Input::Keys::Shift, Input::Keys::Control, Input::Keys::Alt, Input::Keys::Return,
                              Input::Keys::Space, Input::Keys::F1, Input::Keys::F1 + 8, '1', '\\', 'M'};
constexpr int Event_Mods[] = {0, Input::Mods::Shift, Input::Mods::Ctrl, Input::Mods::Alt, Input::Mods::Keypad};

Input::Pad_State Pad_From(uint8_t a, uint8_t b, bool controller)
{
    Input::Pad_State pad;
    pad.Guid = (a & 1) ? "03000000aaaa00000100000000000000" : "03000000bbbb00000200000000000000";
    pad.Controller = controller;
    if (controller) {
        pad.Buttons = static_cast<uint32_t>(b) << (a % 14);
        pad.Axes[a % Input::Pad_Axes::Count] = static_cast<int16_t>((b - 128) * 256);
    } else {
        pad.Raw_Buttons.assign(a % 8, 0);
        for (size_t i = 0; i < pad.Raw_Buttons.size(); ++i) pad.Raw_Buttons[i] = (b >> i) & 1;
        pad.Raw_Axes = {static_cast<int16_t>((b - 128) * 256), static_cast<int16_t>((a - 128) * 256)};
        pad.Raw_Hats = {static_cast<uint8_t>(b & 15)};
    }
    return pad;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = Fuzz::Make_Scratch_Folder("input");
    backend.Folder = folder;
    Toolkit::Install(&backend);
    Ini_Declarations::Settings_Folder = folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t file_size = 0;
    while (file_size < size && data[file_size] != 0) ++file_size;
    const std::string path = folder + "/kestrano.ini";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (file_size > 0 && std::fwrite(data, 1, file_size, file) != file_size) std::abort();
    std::fclose(file);

    NES_Hardware::Joypad_Buttons = 0;
    Full_Console::Pad_2_Buttons = Full_Console::Pad_3_Buttons = Full_Console::Pad_4_Buttons = 0;
    Input::Reset();
    try {
        Input::Load_Settings();
        for (Input::Action_Id id = 0; id < Input::Action_Count(); ++id) {
            for (int slot = 0; slot < Input::Slots; ++slot) {
                const Input::Binding& bound = Input::Bound(id, slot);
                const std::string text = Input::Binding_Text(bound);
                Input::Binding again;
                if (text.size() >= Ini_Declarations::Value_Buffer_Size || !Input::Parse_Binding(text, again) ||
                    !(again == bound))
                    std::abort();  // a binding that would not read back as it is
                int other_slot = 0;
                if (bound.Type != Input::Binding::None && Input::User_Of(bound, id, &other_slot) != Input::No_Action)
                    std::abort();  // one binding, two actions
            }
        }

        std::vector<Input::Pad_State> pads;
        for (size_t at = file_size + 1; at + 4 <= size; at += 4) {
            const uint8_t op = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
            const int key = Event_Keys[a % std::size(Event_Keys)];
            const int mods = Event_Mods[b % std::size(Event_Mods)];
            switch (op % 8) {
            case 0:
            case 1: Input::Key_Down(key, mods, (c & 1) != 0); break;
            case 2:
            case 3: Input::Key_Up(key, mods); break;
            case 4:
                pads.clear();
                for (int i = 0; i < (c % 5); ++i) pads.push_back(Pad_From(static_cast<uint8_t>(a + i), b, (c & 4) != 0));
                Input::Pads_Read(pads);
                break;
            case 5: Input::Frame_Tick(); break;
            case 6: Input::Focus_Changed((c & 1) != 0); break;
            case 7: {
                const Input::Action_Id id = a % Input::Action_Count();
                if (c & 1)
                    Input::Clear_Binding(id, b & 1);
                else
                    Input::Set_Binding(id, b & 1, Input::Binding::Of_Key(key));
                break;
            }
            }
        }
        Input::Release_Keys();
        Input::Pads_Read({});
        if (NES_Hardware::Joypad_Buttons != 0 || Full_Console::Pad_2_Buttons != 0 || Full_Console::Pad_3_Buttons != 0 ||
            Full_Console::Pad_4_Buttons != 0 || Full_Console::Microphone)
            std::abort();  // a button stuck
    } catch (const Fuzz::Program_Ended&) {
        std::abort();  // nothing here ends the program
    }
    return 0;
}
