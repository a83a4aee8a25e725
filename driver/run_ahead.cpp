#include "driver/run_ahead.h"

#include <cstring>
#include <functional>
#include <vector>

#include "driver/debugger.h"
#include "driver/emulation.h"
#include "driver/frame_loop.h"
#include "driver/run_flags.h"
#include "video/surface.h"

namespace Run_Ahead {

void Show_Ahead(Emulation::Engine& emulation)
{
    if (Frames <= 0 || !emulation.Loaded()) return;
    // The real frames draw nothing and only count for the frame skip (the frame just ended is
    // counted): a frame the skip leaves undrawn shows nothing new ahead either.
    if (Emu::Frame_Counter < Emu::Frame_Skip) return;
    const Emulation::Frame_State state = emulation.Take_Frame_State();
    const int16_t lines = Emu::Line_Counter, carry = Emu::Cycle_Carry;
    // The frames ahead are nobody's: no sound output, no recorder, no movie.
    std::function<void(Emulation::Engine&)> after = std::move(Emulation::After_Frame);
    Emulation::After_Frame = nullptr;
    int16_t discarded[4096];
    while (emulation.Audio_Samples(discarded, std::size(discarded)) != 0) {
    }
    // Nor a debugger's: a stop or a hit there would be undone.
    Debug::Target* target = emulation.Debug_Target();
    Console::Debug_Hook* debugger = target ? target->Attached() : nullptr;
    if (debugger) target->Attach(nullptr);
    for (int k = 1; k <= Frames; ++k) {
        // The last frame ahead draws, whatever the frames before it counted.
        if (k == Frames) Emu::Frame_Counter = Emu::Frame_Skip;
        emulation.Run_Frame(k == Frames);
        while (emulation.Audio_Samples(discarded, std::size(discarded)) != 0) {
        }
    }
    if (debugger) target->Attach(debugger);
    Emulation::After_Frame = std::move(after);
    // The picture ahead outlives the machine's return to its state (which shows its own).
    // (The double-size surface only where the emulation presents there.)
    const bool double_size = emulation.Presents_Double_Size();
    static std::vector<uint32_t> screen, presented;
    screen = Emu::Pant[0].Pixels;
    if (double_size) presented = Emu::Pant[1].Pixels;
    emulation.Restore_Frame_State(state);
    Emu::Line_Counter = lines;
    Emu::Frame_Counter = 0;  // drawn: the skip counts afresh
    Emu::Cycle_Carry = carry;
    Emu::Pant[0].Pixels.swap(screen);
    if (double_size) Emu::Pant[1].Pixels.swap(presented);
    Emu::Presented_Unknown = true;
}

int Parse(const char* text)
{
    if (text == nullptr || std::strlen(text) != 1 || text[0] < '0' || text[0] > '0' + Max_Frames) return 0;
    return text[0] - '0';
}

}  // namespace Run_Ahead
