#pragma once
// The debugger: breakpoints (execution, processor reads and writes, the picture unit's bus through
// $2007, NMI and IRQ), each with a condition and a hit count; stepping into, over and out, running to
// an address, one scan line or one frame; a disassembly that follows the banks as mapped now; labels
// from ca65's debug files and from .nl and .mlb label files. Qt-free, so that the runner, the tests
// and a window share it. It reaches the emulation through a Target.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"

namespace Debug {

struct Registers {
    uint16_t PC = 0;
    uint8_t A = 0, X = 0, Y = 0, P = 0, S = 0;
};

// The debugger's reach into one emulation.
class Target {
public:
    virtual ~Target() = default;
    virtual bool Ready() const = 0;  // a cartridge runs
    // The hook last attached (a load that replaces the machine attaches it again).
    Console::Debug_Hook* Attached() const { return attached_; }
    virtual Registers Get_Registers() const = 0;
    virtual void Set_Registers(const Registers& registers) = 0;
    // The processor's bus, read without side effects.
    virtual uint8_t Peek(uint16_t address) const = 0;
    // The hook that hears of every instruction, interrupt and watched access (nullptr: none).
    virtual void Attach(Console::Debug_Hook* hook) = 0;
    // Runs until the picture is finished (true) or the hook stops it (false).
    virtual bool Run_Frame() = 0;
    virtual void Beam(int& line, int& dot) = 0;
    virtual uint64_t Frame() const = 0;  // frames finished since power-on
    virtual uint64_t Cycle() const = 0;  // processor cycles since power-on
    // The program ROM offset the processor reads at `address` now, or -1 (not program ROM).
    virtual long Prg_Offset(uint16_t address) = 0;

protected:
    Console::Debug_Hook* attached_ = nullptr;
};

// The full console as a target: the machine `machine` returns at each call (a load replaces it).
std::unique_ptr<Target> Console_Target(std::function<Console::Machine*()> machine);

class Labels;

// A condition over registers and memory: `A == $20 && [$0300] > 4`. Numbers are decimal, $hex,
// 0xhex or %binary; the registers A X Y P S (or SP) PC; the flags' bits C Z I D V N as 0 or 1;
// [address] is a byte, {address} a little-endian word; a label's name is its address. Operators as
// in C: || && == != < <= > >= | ^ & + - * and the unary ! - ~, with parentheses.
class Expression {
public:
    // Nothing, with `error` said, when the text is not an expression.
    static std::optional<Expression> Parse(std::string_view text, std::string& error,
                                           const std::function<std::optional<long>(std::string_view)>& name = {});
    // peek(address) gives the byte at address. The expression runs as a postfix program on a stack:
    // every operand is evaluated (reads have no side effects), which is quicker than a walk of a tree.
    template <class Peek>
    long Evaluate(const Registers& r, const Peek& peek) const
    {
        long stack[Max_Nodes];
        int top = 0;
        for (const Node& node : code_) {
            switch (node.Op) {
                case 'n': stack[top++] = node.Value; continue;
                case 'r':
                    stack[top++] = node.Value == 'A'   ? r.A
                                   : node.Value == 'X' ? r.X
                                   : node.Value == 'Y' ? r.Y
                                   : node.Value == 'P' ? r.P
                                   : node.Value == 'S' ? r.S
                                                       : r.PC;
                    continue;
                case 'f': stack[top++] = (r.P & node.Value) != 0; continue;
                case '[': stack[top - 1] = peek(static_cast<uint16_t>(stack[top - 1])); continue;
                case '{': {
                    const auto at = static_cast<uint16_t>(stack[top - 1]);
                    stack[top - 1] = peek(at) | peek(static_cast<uint16_t>(at + 1)) << 8;
                    continue;
                }
                case '!': stack[top - 1] = !stack[top - 1]; continue;
                case 'm': stack[top - 1] = -stack[top - 1]; continue;
                case '~': stack[top - 1] = ~stack[top - 1]; continue;
            }
            const long b = stack[--top];
            long& a = stack[top - 1];
            switch (node.Op) {
                case 'o': a = a || b; break;
                case 'a': a = a && b; break;
                case 'e': a = a == b; break;
                case 'N': a = a != b; break;
                case 'l': a = a <= b; break;
                case 'g': a = a >= b; break;
                case '<': a = a < b; break;
                case '>': a = a > b; break;
                case '|': a |= b; break;
                case '^': a ^= b; break;
                case '&': a &= b; break;
                case '+': a += b; break;
                case '-': a -= b; break;
                default: a *= b; break;
            }
        }
        return stack[0];
    }

    static constexpr size_t Max_Nodes = 64;

    struct Node {
        char Op;          // 'n' number, 'r' register, 'f' flag, '[' byte, '{' word, or the operator
        long Value = 0;   // the number, register letter or flag bit
        int Left = -1, Right = -1;
    };

private:
    void Flatten(int node);
    std::vector<Node> nodes_;  // the tree the parser builds
    std::vector<Node> code_;   // it in postfix order
    int root_ = -1;
    friend class Parser;
};

namespace Kind {
constexpr unsigned Execute = 1, Read = 2, Write = 4, Ppu_Read = 8, Ppu_Write = 16, Nmi = 32, Irq = 64;
}

struct Breakpoint {
    unsigned Kinds = Kind::Execute;
    // The range (the processor's addresses; the picture unit's for Ppu_Read and Ppu_Write).
    uint16_t First = 0, Last = 0;
    std::string Condition;  // empty: always
    long Stop_At_Hit = 1;   // stops from this hit on (a hit: the address matched and the condition held)
    bool Stops = true;      // false: each hit is only told to On_Hit (a watch)
    long Hits = 0;
    bool Enabled = true;
    int Id = 0;
};

enum class Stop_Reason { None, Breakpoint, Step, Frame, Limit };

struct Stop {
    Stop_Reason Reason = Stop_Reason::None;
    int Breakpoint_Id = 0;
    unsigned Kind = 0;       // the kind of access or event that hit
    uint16_t Address = 0;    // the accessed address (the picture unit's for its kinds)
    uint8_t Value = 0;       // the value read or written
    uint16_t PC = 0;         // where the processor stands now
};

// One disassembled instruction.
struct Line {
    uint16_t Address = 0;
    uint8_t Bytes[3] = {};
    int Length = 1;
    std::string Text;   // "LDA $0300,X" with labels for the operand's address where known
    std::string Label;  // the label at Address, if any
    long Prg_Offset = -1;  // where it sits in the program ROM now (-1: elsewhere)
};

// The operand's form, for the disassembly and the step over.
int Instruction_Length(uint8_t opcode);
Line Disassemble_One(uint16_t address, const std::function<uint8_t(uint16_t)>& peek,
                     const std::function<std::string(uint16_t)>& name = {});

// Names for addresses: in the processor's space, or in the program ROM (shown wherever its bank is
// mapped now), with source lines from a ca65 debug file.
class Labels {
public:
    // By the file's name: .dbg (ld65 --dbgfile), .nl (NAME.nes.ram.nl and NAME.nes.N.nl for bank N
    // of 16 KiB, or any other .nl for processor addresses), .mlb. False with a reason otherwise.
    bool Load(const std::string& path, std::string& error);
    bool Load_Debug_File(std::string_view text, std::string& error);
    // bank: the 16 KiB bank of a bank file, -1 for processor addresses.
    bool Load_Nl(std::string_view text, int bank, std::string& error);
    bool Load_Mlb(std::string_view text, std::string& error);

    void Add_Cpu(uint16_t address, const std::string& name) { cpu_[address] = name; }
    void Add_Prg(long offset, const std::string& name) { prg_[offset] = name; }

    // The name of `address` as `target` maps it now (its bank's label first); empty when none.
    std::string Name(uint16_t address, Target* target) const;
    // The address a name has now (of a bank mapped twice, the higher); nothing for an unknown name
    // or a bank not mapped.
    std::optional<uint16_t> Address_Of(std::string_view name, Target* target) const;
    // "file.s:12" for the instruction at `address`, from the debug file; empty when none.
    std::string Source(uint16_t address, Target* target) const;
    bool Empty() const { return cpu_.empty() && prg_.empty(); }

    // The label files that sit beside a cartridge file, by the names they are written under:
    // NAME.dbg, NAME.nes.dbg, NAME.mlb, NAME.nes.mlb, NAME.nes.ram.nl and NAME.nes.N.nl for banks
    // 0 to 63 (NAME.nes the cartridge's file name). In that order; only those that exist.
    static std::vector<std::string> Files_Beside(const std::string& cartridge);

private:
    std::map<uint16_t, std::string> cpu_;
    std::map<long, std::string> prg_;
    std::map<uint16_t, std::string> cpu_source_;
    std::map<long, std::string> prg_source_;
};

class Debugger final : public Console::Debug_Hook {
public:
    // Attaches itself to the target; detaches when destroyed.
    explicit Debugger(Target& target);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // The breakpoint's id, or 0 with `error` said (a bad condition, an empty kind or range).
    int Add_Breakpoint(Breakpoint breakpoint, std::string& error);
    bool Remove_Breakpoint(int id);
    bool Enable_Breakpoint(int id, bool enabled);
    const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }

    // Each command runs the emulation until it stops, at most `max_frames` frames (Stop_Reason::Limit
    // then). A breakpoint stops any of them.
    Stop Continue(int max_frames);
    Stop Step_Into();
    Stop Step_Over(int max_frames = 60);
    Stop Step_Out(int max_frames = 60);
    Stop Run_To(uint16_t address, int max_frames = 60);
    Stop Run_Scan_Line();
    Stop Run_One_Frame();

    // While another loop runs the frames (the window's, the runner's): breakpoints stop them; the
    // stop is kept until Resume, which also lets the instruction stopped at run.
    bool Stopped() const { return stopped_; }
    const Stop& Last_Stop() const { return stop_; }
    void Resume();
    // While another loop runs the frames: stops before the next instruction (or interrupt sequence).
    void Break_Now();

    // The instructions around pc: up to `before` of them that lead to it (found by decoding from
    // earlier starts), it, and `after` more.
    std::vector<Line> Around(uint16_t pc, int before, int after);
    std::vector<Line> Disassemble(uint16_t from, int count);

    // Told of every hit of a breakpoint that does not stop, with the stop it would have made (its PC
    // the instruction's that made the access).
    std::function<void(const Breakpoint&, const Stop&)> On_Hit;

    Labels& Names() { return labels_; }
    Target& Emulation() { return target_; }

    // Console::Debug_Hook
    bool Before_Instruction(const Console::Cpu_Registers& registers) override;
    bool After_Interrupt(bool nmi, const Console::Cpu_Registers& registers) override;
    bool Access(uint16_t address, uint8_t value, bool write, int ppu_address,
                const Console::Cpu_Registers& registers) override;

private:
    enum class Goal { Run, Step_Into, Step_Over, Step_Out, Run_To, Scan_Line, Frame };
    Stop Run_Goal(Goal goal, int max_frames);
    bool Hit(Breakpoint& breakpoint, const Console::Cpu_Registers& registers);
    bool Stop_At(Stop_Reason reason, const Console::Cpu_Registers& registers);
    void Update_Watches();
    void Tell(const Breakpoint& breakpoint, unsigned kind, uint16_t address, uint8_t value);

    Target& target_;
    Labels labels_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<std::optional<Expression>> conditions_;  // parallel to breakpoints_
    int next_id_ = 1;
    bool interrupts_watched_ = false;

    Goal goal_ = Goal::Run;
    bool first_ = false;           // the next instruction is the one the command starts with
    uint16_t goal_pc_ = 0;
    uint8_t goal_s_ = 0;
    int goal_line_ = 0;
    uint8_t last_opcode_ = 0;
    bool stopped_ = false;
    Stop stop_;
};

}  // namespace Debug
