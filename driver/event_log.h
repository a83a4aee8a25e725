#pragma once
// The event log: every access of the processor to the picture unit's registers ($2000-$3FFF), the
// audio and I/O registers ($4000-$4017), every write to the cartridge ($4020-$FFFF, where the
// board's registers are), and every NMI and IRQ, with where the beam was (scan line and dot), the
// value and the instruction's address, frame by frame. Qt-free; the event viewer shows it on the
// 341 x 262 grid.
//
// It hears of the accesses as a debugger does (Console::Debug_Hook's watched addresses), so while no
// log records, the console runs its plain processor and pays nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "console/machine.h"

namespace Debug {
class Target;
}

namespace Event_Log {

enum class Kind : uint8_t { Ppu_Write, Ppu_Read, Apu_Write, Apu_Read, Board_Write, Nmi, Irq };
inline constexpr int Kinds = 7;
// For people: "$2000-$2007 write", ...
const char* Kind_Name(Kind kind);

// The grid: scan lines 0 .. 261 (the pre-render line last) of 341 dots.
inline constexpr int Lines = 262;
inline constexpr int Dots = 341;

struct Event {
    Kind What = Kind::Ppu_Write;
    uint16_t Address = 0;  // the register (for an interrupt: the handler's first instruction)
    uint8_t Value = 0;
    uint16_t PC = 0;   // the instruction that made the access
    int16_t Line = 0;  // 0 .. 261
    int16_t Dot = 0;   // 0 .. 340
};

class Recorder final : public Console::Debug_Hook {
public:
    explicit Recorder(Debug::Target& target);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Attaches itself to the console and records from its next access on; false (nothing changed)
    // while another hook (a debugger) is attached, also one that took the console over since the
    // log started: Start again attaches it once that one has gone. Stop detaches it.
    bool Start();
    void Stop();
    bool Recording() const { return recording_; }

    // The events of the last frame the console finished, in the order they came.
    const std::vector<Event>& Last_Frame();
    // The frame they belong to (frames finished since power-on, as Target::Frame counts them).
    uint64_t Last_Frame_Number();

    // While set, capture is called once a frame, before the first instruction on or after scan line
    // `line` (0 .. 261, in the frame's order: the grid's frame starts where the console finishes a
    // picture, at line 240); so that a viewer can copy the memories as they stand there. Empty: none.
    // It works only while recording.
    void Capture_At(int line, std::function<void()> capture);
    bool Capturing() const { return capture_ != nullptr; }

    // Console::Debug_Hook
    bool Before_Instruction(const Console::Cpu_Registers& registers) override;
    bool After_Interrupt(bool nmi, const Console::Cpu_Registers& registers) override;
    bool Access(uint16_t address, uint8_t value, bool write, int ppu_address,
                const Console::Cpu_Registers& registers) override;

private:
    // later: dots after the beam now.
    void Add(Kind kind, uint16_t address, uint8_t value, uint16_t pc, int later = 0);
    // When the console has finished the frame being recorded, it becomes the last one.
    void Settle();
    void Watch(uint16_t first, uint16_t last);

    Debug::Target& target_;
    bool recording_ = false;
    uint64_t frame_ = 0;  // the frame being recorded
    std::vector<Event> current_;
    std::vector<Event> last_;
    uint64_t last_number_ = 0;
    std::function<void()> capture_;
    int capture_line_ = 0;
    uint64_t captured_frame_ = ~uint64_t{0};
};

}  // namespace Event_Log
