#include "driver/event_log.h"

#include "driver/debugger.h"

namespace Event_Log {

const char* Kind_Name(Kind kind)
{
    switch (kind) {
    case Kind::Ppu_Write: return "picture unit write";
    case Kind::Ppu_Read: return "picture unit read";
    case Kind::Apu_Write: return "audio/I/O write";
    case Kind::Apu_Read: return "audio/I/O read";
    case Kind::Board_Write: return "cartridge write";
    case Kind::Nmi: return "NMI";
    case Kind::Irq: return "IRQ";
    }
    return "";
}

namespace {

// On NTSC; a PAL cycle is 3.2 dots, which the grid rounds down.
constexpr int Dots_A_Cycle = 3;

}  // namespace

Recorder::Recorder(Debug::Target& target) : target_(target)
{
    Watch(0x2000, 0x3FFF);
    Watch(0x4000, 0x4017);
    // Boards keep registers anywhere from $4020 up (some among the work RAM at $6000-$7FFF): every
    // write to the cartridge counts, its reads (the program's own fetches) are passed over.
    Watch(0x4020, 0xFFFF);
}

Recorder::~Recorder() { Stop(); }

void Recorder::Watch(uint16_t first, uint16_t last)
{
    for (uint32_t address = first; address <= last; ++address)
        Watched[address >> 3] = static_cast<uint8_t>(Watched[address >> 3] | 1 << (address & 7));
    Watching = true;
}

bool Recorder::Start()
{
    if (target_.Attached() == this) return true;
    // A debugger attached before, or since (it took the console over): the log waits for it to go.
    if (target_.Attached() != nullptr) return false;
    if (!recording_) {
        current_.clear();
        frame_ = target_.Frame();
    }
    target_.Attach(this);
    recording_ = true;
    return true;
}

void Recorder::Stop()
{
    if (!recording_) return;
    if (target_.Attached() == this) target_.Attach(nullptr);
    recording_ = false;
}

void Recorder::Settle()
{
    const uint64_t frame = target_.Frame();
    if (frame == frame_) return;
    // A frame without a single access leaves an empty list, not the frame before.
    if (frame == frame_ + 1) {
        last_.swap(current_);
        last_number_ = frame_;
    } else {
        last_.clear();
        last_number_ = frame - 1;
    }
    current_.clear();
    frame_ = frame;
}

const std::vector<Event>& Recorder::Last_Frame()
{
    if (recording_) Settle();
    return last_;
}

uint64_t Recorder::Last_Frame_Number()
{
    if (recording_) Settle();
    return last_number_;
}

void Recorder::Add(Kind kind, uint16_t address, uint8_t value, uint16_t pc, int later)
{
    Settle();
    int line = 0, dot = 0;
    target_.Beam(line, dot);
    if (line < 0) line = Lines - 1;  // the pre-render line
    dot += later;
    if (dot >= Dots) {
        dot -= Dots;
        line = (line + 1) % Lines;
    }
    current_.push_back({kind, address, value, pc, static_cast<int16_t>(line), static_cast<int16_t>(dot)});
}

void Recorder::Capture_At(int line, std::function<void()> capture)
{
    capture_ = std::move(capture);
    capture_line_ = line;
    captured_frame_ = ~uint64_t{0};
    Every_Instruction = capture_ != nullptr;
}

bool Recorder::Before_Instruction(const Console::Cpu_Registers&)
{
    if (!capture_) {
        Every_Instruction = false;
        return false;
    }
    Settle();
    if (captured_frame_ == frame_) return false;
    int line = 0, dot = 0;
    target_.Beam(line, dot);
    if (line < 0) line = Lines - 1;
    // Lines in the frame's order, from the line where the last picture was finished.
    const auto rank = [](int l) { return (l - Console::Ppu::Height + Lines) % Lines; };
    if (captured_frame_ == frame_ || rank(line) < rank(capture_line_)) return false;
    captured_frame_ = frame_;
    capture_();
    return false;
}

bool Recorder::After_Interrupt(bool nmi, const Console::Cpu_Registers& registers)
{
    Add(nmi ? Kind::Nmi : Kind::Irq, registers.pc, 0, registers.pc);
    return false;
}

bool Recorder::Access(uint16_t address, uint8_t value, bool write, int, const Console::Cpu_Registers&)
{
    Kind kind;
    if (address < 0x4000)
        kind = write ? Kind::Ppu_Write : Kind::Ppu_Read;
    else if (address <= 0x4017)
        kind = write ? Kind::Apu_Write : Kind::Apu_Read;
    else if (write)
        kind = Kind::Board_Write;
    else
        return false;  // the program's own fetches from the cartridge
    // A write is told before its cycle runs: the picture unit is three dots further when it lands.
    Add(kind, address, value, Instruction_Pc, write ? Dots_A_Cycle : 0);
    return false;
}

}  // namespace Event_Log
