// The interpreter's loop as it stood before the computed-goto loop replaced it:
// a test oracle kept on purpose, so that the equivalence test can run both on
// the same random programs and compare every result.
#include "reference_interpreter.h"

#include "core/interpreter.h"

#include <cstdio>
#include <string>

#include "core/bus.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "frontend/toolkit.h"

namespace Reference_6502 {

using namespace CPU6502;

namespace {

using NES_Hardware::Bus_Read;
using NES_Hardware::Bus_Write;

// Instruction bytes are read straight from memory. PC is never reduced to 16
// bits, so past cell 65,536 or below 0 a byte is read at its 16-bit address,
// as the processor's own address lines would.
inline int16_t Fetch(int32_t address)
{
    return Cpu_Memory[static_cast<uint32_t>(address) <= 0x10000 ? address : (address & 0xFFFF)];
}

// Flags from a byte 0..255 without a branch.
inline int16_t Bit_7(int16_t value) { return static_cast<int16_t>(static_cast<int8_t>(value) >> 7); }
inline int16_t Is_Zero(int16_t value) { return static_cast<int16_t>((value - 1) >> 15); }

inline void Set_N_Z(int16_t value)
{
    Flag_N = Bit_7(value);
    Flag_Z = Is_Zero(value);
}

// What the run loop keeps in registers: PC and the cycle count. Both are written
// back to the globals before anything outside the loop can look at them.
struct Run_State {
    int32_t pc;
    int32_t cycles;
    int32_t ea;  // this instruction's effective address, also kept in Effective_Address
};

inline int16_t Read_Operand(const Run_State& run) { return Bus_Read(run.ea); }

inline void Write_Result(Run_State& run, int16_t value)
{
    // A sprite DMA adds its cycles to Cycle_Count.
    Cycle_Count = static_cast<int16_t>(run.cycles);
    Bus_Write(run.ea, value);
    run.cycles = Cycle_Count;
}

inline void Branch_If(int16_t condition, Run_State& run)
{
    if (condition) {
        run.pc += Operand_Value;
        run.cycles += 1;
    }
}

inline void Compare(int16_t reg, Run_State& run)
{
    int16_t d = static_cast<int16_t>(reg - Read_Operand(run));
    Flag_C = To_Bool16(d >= 0);
    Flag_Z = To_Bool16(d == 0);
    Flag_N = To_Bool16(d & 0x80);
}

inline int16_t Signed_Byte(int16_t value) { return value >= 128 ? value - 256 : value; }

// The run loop keeps PC in a register; it is written back before the program stops.
[[noreturn]] void Stop(const std::string& text, int32_t pc, int32_t cycles)
{
    PC = pc;
    Cycle_Count = static_cast<int16_t>(cycles);
    Toolkit::MsgBox(text, Toolkit::vbOKOnly);
    Toolkit::End();
}

[[noreturn]] void Stop_Undefined_Opcode(int32_t pc, int32_t cycles)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(Current_Opcode));
    Stop(std::string("Oh my god ! O opcode: ") + hex + " tipo, ainda não foi reconhecido/emulado, e não funciona ...",
         pc, cycles);
}

inline void Add_With_Carry(Run_State& run)
{
    int16_t v = Read_Operand(run);
    int16_t c = Flag_C ? 1 : 0;
    int16_t s = AC + v + c;
    int16_t signed_sum = Signed_Byte(AC) + Signed_Byte(v) + c;
    Flag_V = To_Bool16(signed_sum < -128 || signed_sum > 127);
    Flag_C = To_Bool16(s >= 256);
    AC = s & 255;
    Set_N_Z(AC);
}

inline void Subtract_With_Borrow(Run_State& run)
{
    int16_t v = Read_Operand(run);
    int16_t borrow = Flag_C ? 0 : 1;
    int16_t d = AC - v - borrow;
    int16_t signed_difference = Signed_Byte(AC) - Signed_Byte(v) - borrow;
    Flag_V = To_Bool16(signed_difference < -128 || signed_difference > 127);
    Flag_C = To_Bool16(d >= 0);
    AC = d & 255;
    Set_N_Z(AC);
}

// The shifts and rotates, shared by the memory and accumulator forms: each sets
// the carry and N and Z, and returns the new byte.
inline int16_t Shift_Left(int16_t v)
{
    int16_t r = (v * 2) & 255;
    Flag_C = To_Bool16(v & 0x80);
    Set_N_Z(r);
    return r;
}

inline int16_t Shift_Right(int16_t v)
{
    int16_t r = v / 2;
    Flag_C = To_Bool16(v & 0x01);
    Flag_Z = To_Bool16(r == 0);
    Flag_N = False16;
    return r;
}

inline int16_t Rotate_Left(int16_t v)
{
    int16_t t = v * 2 + (Flag_C ? 1 : 0);
    int16_t r = t & 255;
    Flag_C = To_Bool16(t & 0x100);
    Set_N_Z(r);
    return r;
}

inline int16_t Rotate_Right(int16_t v)
{
    int16_t r = (v + (Flag_C ? 256 : 0)) / 2;
    Flag_C = To_Bool16(v & 0x01);
    Set_N_Z(r);
    return r;
}

inline int16_t Step_Byte(int16_t v, int delta)
{
    int16_t r = (v + delta) & 255;
    Set_N_Z(r);
    return r;
}

// The addressing step: effective address from the operand bytes code[1] and
// code[2], and the advance of PC past them.
inline void Address(int16_t mode, const int16_t* code, Run_State& run)
{
    int32_t ea;
    switch (mode) {
    case Absolute_X:
        ea = (code[2] * 256 + code[1] + XR) & 0xFFFF;
        run.pc += 2;
        break;
    case Immediate:
        ea = run.pc;
        run.pc += 1;
        break;
    case Relative:
        Operand_Value = Signed_Byte(code[1]);
        run.pc += 1;
        return;
    case Absolute_Y:
        ea = (code[2] * 256 + code[1] + YR) & 0xFFFF;
        run.pc += 2;
        break;
    case Absolute:
        ea = code[2] * 256 + code[1];
        run.pc += 2;
        break;
    case Zero_Page:
        ea = code[1];
        run.pc += 1;
        break;
    case Zero_Page_X:
        ea = (code[1] + XR) & 255;
        run.pc += 1;
        break;
    case Zero_Page_Y:
        ea = (code[1] + YR) & 255;
        run.pc += 1;
        break;
    case Implied:
        return;
    case Indirect_X: {
        // A pointer at $FF takes its high byte from $0100: no wrap in page zero.
        int32_t z = (code[1] + XR) & 255;
        ea = Cpu_Memory[z + 1] * 256 + Cpu_Memory[z];
        run.pc += 1;
        break;
    }
    case Indirect_Y: {
        int32_t z = code[1];
        ea = (Cpu_Memory[z + 1] * 256 + Cpu_Memory[z] + YR) & 0xFFFF;
        run.pc += 1;
        break;
    }
    case Indirect: {
        // No wrap within the page either; a pointer at $FFFF reads cell 65,536.
        int32_t p = code[2] * 256 + code[1];
        ea = (Cpu_Memory[p + 1] * 256 + Cpu_Memory[p]) & 0xFFFF;
        run.pc += 2;
        break;
    }
    default:
        Stop_Undefined_Opcode(run.pc, run.cycles);
    }
    run.ea = ea;
    Effective_Address = ea;
}

inline void Execute(Operation operation, Run_State& run)
{
    switch (operation) {
    case Operation::LDA: AC = Read_Operand(run); Set_N_Z(AC); break;
    case Operation::LDX: XR = Read_Operand(run); Set_N_Z(XR); break;
    case Operation::LDY: YR = Read_Operand(run); Set_N_Z(YR); break;
    case Operation::STA: Write_Result(run, AC); break;
    case Operation::STX: Write_Result(run, XR); break;
    case Operation::STY: Write_Result(run, YR); break;

    case Operation::ORA: AC |= Read_Operand(run); Set_N_Z(AC); break;
    case Operation::AND: AC &= Read_Operand(run); Set_N_Z(AC); break;
    case Operation::EOR: AC ^= Read_Operand(run); Set_N_Z(AC); break;
    case Operation::BIT: {
        int16_t v = Read_Operand(run);
        Flag_N = To_Bool16(v & 0x80);
        Flag_V = To_Bool16(v & 0x40);
        Flag_Z = To_Bool16((AC & v) == 0);
        break;
    }
    case Operation::ADC:
        if (Flag_D) Stop("Not Implemented decimal ADC", run.pc, run.cycles);
        Add_With_Carry(run);
        break;
    case Operation::SBC:
        if (Flag_D) Stop("Not implemented decimal SBC", run.pc, run.cycles);
        Subtract_With_Borrow(run);
        break;
    case Operation::CMP: Compare(AC, run); break;
    case Operation::CPX: Compare(XR, run); break;
    case Operation::CPY: Compare(YR, run); break;

    case Operation::ASL: Write_Result(run, Shift_Left(Read_Operand(run))); break;
    case Operation::LSR: Write_Result(run, Shift_Right(Read_Operand(run))); break;
    case Operation::ROL: Write_Result(run, Rotate_Left(Read_Operand(run))); break;
    case Operation::ROR: Write_Result(run, Rotate_Right(Read_Operand(run))); break;
    case Operation::ASL_A: AC = Shift_Left(AC); break;
    case Operation::LSR_A: AC = Shift_Right(AC); break;
    case Operation::ROL_A: AC = Rotate_Left(AC); break;
    case Operation::ROR_A: AC = Rotate_Right(AC); break;
    case Operation::INC: Write_Result(run, Step_Byte(Read_Operand(run), 1)); break;
    case Operation::DEC: Write_Result(run, Step_Byte(Read_Operand(run), -1)); break;
    case Operation::INX: XR = Step_Byte(XR, 1); break;
    case Operation::INY: YR = Step_Byte(YR, 1); break;
    case Operation::DEX: XR = Step_Byte(XR, -1); break;
    case Operation::DEY: YR = Step_Byte(YR, -1); break;

    case Operation::TAX: XR = AC; Set_N_Z(XR); break;
    case Operation::TAY: YR = AC; Set_N_Z(YR); break;
    case Operation::TXA: AC = XR; Set_N_Z(AC); break;
    case Operation::TYA: AC = YR; Set_N_Z(AC); break;
    case Operation::TSX: XR = SP; Set_N_Z(XR); break;
    // TXS sets N and Z here, unlike the chip.
    case Operation::TXS: SP = XR; Set_N_Z(XR); break;

    case Operation::CLC: Flag_C = False16; break;
    case Operation::SEC: Flag_C = True16; break;
    case Operation::CLI: Flag_I = False16; break;
    case Operation::SEI: Flag_I = True16; break;
    case Operation::CLV: Flag_V = False16; break;
    case Operation::CLD: Flag_D = False16; break;
    case Operation::SED: Flag_D = True16; break;

    case Operation::BPL: Branch_If(!Flag_N, run); break;
    case Operation::BMI: Branch_If(Flag_N, run); break;
    case Operation::BVC: Branch_If(!Flag_V, run); break;
    case Operation::BVS: Branch_If(Flag_V, run); break;
    case Operation::BCC: Branch_If(!Flag_C, run); break;
    case Operation::BCS: Branch_If(Flag_C, run); break;
    case Operation::BNE: Branch_If(!Flag_Z, run); break;
    case Operation::BEQ: Branch_If(Flag_Z, run); break;

    case Operation::JMP: run.pc = run.ea; break;
    case Operation::JSR:
        run.pc -= 1;  // the return address pushed is that of the JSR's last byte
        Push_Address(run.pc);
        run.pc = run.ea;
        break;
    case Operation::RTS: {
        int16_t lo = Pull();
        int16_t hi = Pull();
        run.pc = hi * 256 + lo + 1;
        break;
    }
    case Operation::RTI: {
        Unpack_Status(Pull());
        int16_t lo = Pull();
        int16_t hi = Pull();
        run.pc = hi * 256 + lo;
        break;
    }
    case Operation::PHA: Push(AC); break;
    case Operation::PLA: AC = Pull(); Set_N_Z(AC); break;
    // The byte PHP pushes always has bit 2 set, whatever Flag_I holds.
    case Operation::PHP: Push(Pack_Status() | 0x04); break;
    case Operation::PLP: Unpack_Status(Pull()); break;
    case Operation::BRK:
        // PC already points right after the opcode, so RTI resumes there.
        Push_Address(run.pc);
        Flag_B = True16;
        Push(Pack_Status());
        Flag_I = True16;
        run.pc = Cpu_Memory[0xFFFF] * 256 + Cpu_Memory[0xFFFE];
        break;
    case Operation::NOP: break;
    case Operation::None: break;  // undefined opcodes have stopped in their addressing step
    }
}

inline void Step(Run_State& run)
{
    // The opcode and the two bytes after it. Below $FFFF they lie in memory as
    // they are; from there on each is fetched at its own address.
    int16_t edge[3];
    const int16_t* code = &Cpu_Memory[run.pc & 0xFFFF];
    if (static_cast<uint32_t>(run.pc) > 0xFFFE) [[unlikely]] {
        edge[0] = Fetch(run.pc);
        edge[1] = Fetch(run.pc + 1);
        edge[2] = Fetch(run.pc + 2);
        code = edge;
    }
    const int16_t opcode = code[0];
    Current_Opcode = opcode;
    run.pc += 1;
    const Opcode_Entry& entry = Opcode_Table[opcode];
    run.cycles += entry.Cycles;
    Address(entry.Mode, code, run);
    Execute(Opcode_Operation[opcode], run);
}

int16_t Run_Traced(int16_t budget)
{
    const int64_t total_before = Trace_Cycle_Total;
    Run_State run{PC, 0, Effective_Address};
    while (run.cycles <= budget) {
        PC = run.pc;
        Cycle_Count = static_cast<int16_t>(run.cycles);
        Trace_Cycle_Total = total_before + run.cycles;
        if (Trace_Hook) Trace_Hook();
        Step(run);
    }
    PC = run.pc;
    Cycle_Count = static_cast<int16_t>(run.cycles);
    Trace_Cycle_Total = total_before + run.cycles;
    return static_cast<int16_t>(budget - run.cycles);
}

}  // namespace

int16_t Run_Cycles_Reference(int16_t budget)
{
    Cycle_Count = 0;
    if (Trace_Hook) return Run_Traced(budget);
    Run_State run{PC, 0, Effective_Address};
    while (run.cycles <= budget) Step(run);
    PC = run.pc;
    Cycle_Count = static_cast<int16_t>(run.cycles);
    return static_cast<int16_t>(budget - run.cycles);
}

}  // namespace Reference_6502
