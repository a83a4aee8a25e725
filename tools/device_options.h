#pragma once
// The runner's options for what the full console has plugged in beyond the two joypads, and the
// player's hand on it: the Zapper's aim and trigger, joypads 2 to 4, the Famicom's microphone, each
// from a frame on as --press gives joypad 1's buttons.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/input_ports.h"

namespace Device_Options {

inline constexpr const char* Usage =
    "  --port1 joypad|zapper, --port2 joypad|zapper\n"
    "                       full console: what each controller port holds (default joypad)\n"
    "  --adapter none|fourscore|famicom\n"
    "                       full console: joypads 3 and 4 through the Four Score, or the Famicom's\n"
    "                       expansion port (with the microphone); default none\n"
    "  --zapper F:X,Y[,pull|half]\n"
    "                       full console: from frame F on aim the Zapper at pixel X,Y (outside\n"
    "                       0-255, 0-239: off the picture) with the trigger pulled, held half-way or\n"
    "                       (neither) released; repeatable; plugs a Zapper into port 2 unless a\n"
    "                       port is given one\n"
    "  --press2 F:B,..., --press3 F:B,..., --press4 F:B,...\n"
    "                       full console: joypads 2, 3 and 4 as --press, each button held as a\n"
    "                       binding of its own would hold it\n"
    "  --microphone F:on|off,...\n"
    "                       full console: from frame F on the Famicom's microphone hears a sound\n";

struct Zapper_Step {
    long Frame;
    int X, Y;
    Console::Trigger Trigger;
};
struct Pad_Step {
    long Frame;
    uint16_t Held;  // bit n: Movie::Button_Names[n]
};
struct Microphone_Step {
    long Frame;
    bool On;
};

struct Options {
    std::optional<Console::Port_Device> Port[2];
    std::optional<Console::Four_Players> Adapter;
    std::vector<Zapper_Step> Zapper;
    std::vector<Pad_Step> Pads[3];  // joypads 2, 3 and 4
    std::vector<Microphone_Step> Microphone;
    // Whether any of these options was given (the design's mode takes none), and whether any gives
    // input that a movie cannot record.
    bool Any() const;
    bool Input_Beyond_Joypad_1() const;
};

// Takes one of the options above into `options`; false when `arg` is none of them. A value that
// cannot be read calls `fail` with the message (which does not return).
bool Take(const std::string& arg, const std::string& value, Options& options,
          const std::function<void(const std::string&)>& fail);
// Plugs what the options say into the full console's devices (after the settings file's [Input]).
void Plug(const Options& options);
// At the frame boundary that starts frame `frame` (0: the first): the steps due from then on.
void At_Frame(const Options& options, long frame);

}  // namespace Device_Options
