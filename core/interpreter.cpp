#include "core/interpreter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/bus.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "frontend/toolkit.h"

// The loop jumps through tables of label addresses ("labels as values"), an
// extension that GCC and clang share.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace CPU6502 {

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

// Flags from a byte 0..255 without a branch: -1 when bit 7 is set, else 0; -1
// when the byte is 0, else 0.
inline int16_t Bit_7(int16_t value) { return static_cast<int16_t>(static_cast<int8_t>(value) >> 7); }
inline int16_t Is_Zero(int16_t value) { return static_cast<int16_t>((value - 1) >> 15); }

inline int16_t Signed_Byte(int16_t value) { return value >= 128 ? value - 256 : value; }

[[noreturn]] void Stop(const std::string& text)
{
    Toolkit::MsgBox(text, Toolkit::vbOKOnly);
    Toolkit::End();
}

[[noreturn]] void Stop_Undefined_Opcode()
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(Current_Opcode));
    Stop(std::string("Oh my god ! O opcode: ") + hex + " tipo, ainda não foi reconhecido/emulado, e não funciona ...");
}

// The run loop. The registers, the flags that nearly every instruction sets
// (N, Z, C and V), PC and the cycle count live in locals while it runs and are
// written back to the machine state before anything outside the loop can look
// at them: a stop, the trace hook and the end of the call. B, D and I, which
// few instructions touch, stay in their cells. The scratch variables are
// stored as they are made (the opcode at its fetch, the effective address by
// the step that computes it, the branch offset by the Relative step), which
// costs a store and keeps them out of the registers that PC and the count need.
// Each instruction is one fetch, one look-up of its decode record, a jump to
// its addressing step and a jump from there to the handler of its operation;
// every handler ends in its own copy of the next fetch, so that each jump is
// predicted on its own.
//
// The loop counts down `left`, the budget minus the cycles used so far, and
// stops once it is negative. Cycle_Count, a 16-bit cell, always held the count
// across a data write; Wide (budgets within 600 of the cell's limit) keeps
// that round trip, which otherwise changes nothing: one instruction can go at
// most 520 cycles past the budget.
template <bool Traced, bool Wide>
int16_t Run(int16_t budget)
{
    const int64_t total_before = Trace_Cycle_Total;
    int32_t pc = PC;
    int32_t left = budget;
    int32_t ea;
    int16_t offset = Operand_Value;
    int16_t ac = AC, xr = XR, yr = YR, sp = SP;
    int16_t fn = Flag_N, fv = Flag_V, fz = Flag_Z, fc = Flag_C;
    const int16_t* code = nullptr;
    int16_t edge[3];
    // The decode record as one word, so that it takes one register: mode in
    // bits 0-7, cycles in 8-15, operation in 16-23.
    uint32_t decode = 0;

    auto save = [&] {
        PC = pc;
        Cycle_Count = static_cast<int16_t>(budget - left);
        AC = ac, XR = xr, YR = yr, SP = sp;
        Flag_N = fn, Flag_V = fv, Flag_Z = fz, Flag_C = fc;
    };
    // What a trace hook may change; PC and the cycle count stay the loop's own.
    auto load = [&] {
        ac = AC, xr = XR, yr = YR, sp = SP;
        fn = Flag_N, fv = Flag_V, fz = Flag_Z, fc = Flag_C;
    };
    // The register calls look at no processor state but the cycle count, to
    // which a sprite DMA adds its cycles; the count passes through its 16-bit
    // cell on every write, as it always has.
    auto read = [&] { return Bus_Read(ea, [] {}); };
    auto write = [&](int16_t value) {
        if constexpr (Wide) left = budget - static_cast<int16_t>(budget - left);
        Bus_Write(ea, value, [&] { Cycle_Count = static_cast<int16_t>(budget - left); },
                  [&] { left = budget - Cycle_Count; });
    };
    auto set_n_z = [&](int16_t value) {
        fn = Bit_7(value);
        fz = Is_Zero(value);
    };
    auto push = [&](int32_t value) {
        Cpu_Memory[0x100 + sp] = static_cast<int16_t>(value & 255);
        sp = static_cast<int16_t>((sp - 1) & 255);
    };
    auto pull = [&] {
        sp = static_cast<int16_t>((sp + 1) & 255);
        return Cpu_Memory[0x100 + sp];
    };
    auto unpack = [&](int16_t value) {
        fn = To_Bool16(value & Status_N);
        fv = To_Bool16(value & Status_V);
        Flag_B = To_Bool16(value & Status_B);
        Flag_D = To_Bool16(value & Status_D);
        Flag_I = To_Bool16(value & Status_I);
        fz = To_Bool16(value & Status_Z);
        fc = To_Bool16(value & Status_C);
    };
    auto compare = [&](int16_t reg) {
        int16_t d = static_cast<int16_t>(reg - read());
        fc = To_Bool16(d >= 0);
        fz = To_Bool16(d == 0);
        fn = To_Bool16(d & 0x80);
    };
    // The shifts and rotates, shared by the memory and accumulator forms: each
    // sets the carry and N and Z, and returns the new byte.
    auto shift_left = [&](int16_t v) {
        int16_t r = (v * 2) & 255;
        fc = To_Bool16(v & 0x80);
        set_n_z(r);
        return r;
    };
    auto shift_right = [&](int16_t v) {
        int16_t r = v / 2;
        fc = To_Bool16(v & 0x01);
        fz = To_Bool16(r == 0);
        fn = False16;
        return r;
    };
    auto rotate_left = [&](int16_t v) {
        int16_t t = v * 2 + (fc ? 1 : 0);
        int16_t r = t & 255;
        fc = To_Bool16(t & 0x100);
        set_n_z(r);
        return r;
    };
    auto rotate_right = [&](int16_t v) {
        int16_t r = (v + (fc ? 256 : 0)) / 2;
        fc = To_Bool16(v & 0x01);
        set_n_z(r);
        return r;
    };
    auto step_byte = [&](int16_t v, int delta) {
        int16_t r = (v + delta) & 255;
        set_n_z(r);
        return r;
    };

    // Jump targets, indexed by the mode number and by the operation. The
    // operations' table is filled through a switch without a default, so the
    // compiler names any operation that has no handler.
    static const void* const Mode_Step[14] = {
        &&undefined, &&absolute_x, &&immediate, &&relative, &&absolute_y, &&absolute, &&zero_page,
        &&zero_page_x, &&zero_page_y, &&implied, &&indirect_x, &&indirect_y, &&indirect, &&undefined,
    };
    static const void* Handler[Operation_Count];
    static bool handlers_filled = false;
    if (!handlers_filled) [[unlikely]] {
        for (int k = 0; k < Operation_Count; ++k) {
            const void* target = nullptr;
            switch (static_cast<Operation>(k)) {
            case Operation::None: target = &&op_none; break;
            case Operation::ADC: target = &&op_adc; break;
            case Operation::AND: target = &&op_and; break;
            case Operation::ASL: target = &&op_asl; break;
            case Operation::BCC: target = &&op_bcc; break;
            case Operation::BCS: target = &&op_bcs; break;
            case Operation::BEQ: target = &&op_beq; break;
            case Operation::BIT: target = &&op_bit; break;
            case Operation::BMI: target = &&op_bmi; break;
            case Operation::BNE: target = &&op_bne; break;
            case Operation::BPL: target = &&op_bpl; break;
            case Operation::BRK: target = &&op_brk; break;
            case Operation::BVC: target = &&op_bvc; break;
            case Operation::BVS: target = &&op_bvs; break;
            case Operation::CLC: target = &&op_clc; break;
            case Operation::CLD: target = &&op_cld; break;
            case Operation::CLI: target = &&op_cli; break;
            case Operation::CLV: target = &&op_clv; break;
            case Operation::CMP: target = &&op_cmp; break;
            case Operation::CPX: target = &&op_cpx; break;
            case Operation::CPY: target = &&op_cpy; break;
            case Operation::DEC: target = &&op_dec; break;
            case Operation::DEX: target = &&op_dex; break;
            case Operation::DEY: target = &&op_dey; break;
            case Operation::EOR: target = &&op_eor; break;
            case Operation::INC: target = &&op_inc; break;
            case Operation::INX: target = &&op_inx; break;
            case Operation::INY: target = &&op_iny; break;
            case Operation::JMP: target = &&op_jmp; break;
            case Operation::JSR: target = &&op_jsr; break;
            case Operation::LDA: target = &&op_lda; break;
            case Operation::LDX: target = &&op_ldx; break;
            case Operation::LDY: target = &&op_ldy; break;
            case Operation::LSR: target = &&op_lsr; break;
            case Operation::NOP: target = &&op_nop; break;
            case Operation::ORA: target = &&op_ora; break;
            case Operation::PHA: target = &&op_pha; break;
            case Operation::PHP: target = &&op_php; break;
            case Operation::PLA: target = &&op_pla; break;
            case Operation::PLP: target = &&op_plp; break;
            case Operation::ROL: target = &&op_rol; break;
            case Operation::ROR: target = &&op_ror; break;
            case Operation::RTI: target = &&op_rti; break;
            case Operation::RTS: target = &&op_rts; break;
            case Operation::SBC: target = &&op_sbc; break;
            case Operation::SEC: target = &&op_sec; break;
            case Operation::SED: target = &&op_sed; break;
            case Operation::SEI: target = &&op_sei; break;
            case Operation::STA: target = &&op_sta; break;
            case Operation::STX: target = &&op_stx; break;
            case Operation::STY: target = &&op_sty; break;
            case Operation::TAX: target = &&op_tax; break;
            case Operation::TAY: target = &&op_tay; break;
            case Operation::TSX: target = &&op_tsx; break;
            case Operation::TXA: target = &&op_txa; break;
            case Operation::TXS: target = &&op_txs; break;
            case Operation::TYA: target = &&op_tya; break;
            case Operation::ASL_A: target = &&op_asl_a; break;
            case Operation::LSR_A: target = &&op_lsr_a; break;
            case Operation::ROL_A: target = &&op_rol_a; break;
            case Operation::ROR_A: target = &&op_ror_a; break;
            }
            Handler[k] = target;
        }
        handlers_filled = true;
    }

// The next instruction: stop once the budget is passed, else fetch the opcode
// and the two bytes after it (below $FFFF they lie in memory as they are; from
// there on each is fetched at its own address), charge its cycles and jump to
// its addressing step.
#define NEXT_INSTRUCTION                                                                  \
    do {                                                                                  \
        if (left < 0) goto finish;                                                        \
        if constexpr (Traced) {                                                           \
            save();                                                                       \
            Trace_Cycle_Total = total_before + (budget - left);                           \
            if (Trace_Hook) Trace_Hook();                                                 \
            load();                                                                       \
        }                                                                                 \
        code = &Cpu_Memory[pc & 0xFFFF];                                                  \
        if (static_cast<uint32_t>(pc) > 0xFFFE) [[unlikely]] {                            \
            edge[0] = Fetch(pc);                                                          \
            edge[1] = Fetch(pc + 1);                                                      \
            edge[2] = Fetch(pc + 2);                                                      \
            code = edge;                                                                  \
        }                                                                                 \
        Current_Opcode = code[0];                                                         \
        std::memcpy(&decode, &Decode_Table[static_cast<uint8_t>(code[0])], sizeof decode); \
        pc += 1;                                                                          \
        left -= (decode >> 8) & 0xFF;                                                     \
        goto* Mode_Step[decode & 0xFF];                                                   \
    } while (0)

#define RUN_HANDLER goto* Handler[(decode >> 16) & 0xFF]
// A step that computes an address stores it as it goes; the others take up the
// one the last such step left.
#define RUN_HANDLER_AT_EA        \
    Effective_Address = ea;      \
    RUN_HANDLER

    NEXT_INSTRUCTION;

absolute_x:
    ea = (code[2] * 256 + code[1] + xr) & 0xFFFF;
    pc += 2;
    RUN_HANDLER_AT_EA;
immediate:
    ea = pc;
    pc += 1;
    RUN_HANDLER_AT_EA;
relative:
    offset = Signed_Byte(code[1]);
    Operand_Value = offset;
    pc += 1;
    ea = Effective_Address;
    RUN_HANDLER;
absolute_y:
    ea = (code[2] * 256 + code[1] + yr) & 0xFFFF;
    pc += 2;
    RUN_HANDLER_AT_EA;
absolute:
    ea = code[2] * 256 + code[1];
    pc += 2;
    RUN_HANDLER_AT_EA;
zero_page:
    ea = code[1];
    pc += 1;
    RUN_HANDLER_AT_EA;
zero_page_x:
    ea = (code[1] + xr) & 255;
    pc += 1;
    RUN_HANDLER_AT_EA;
zero_page_y:
    ea = (code[1] + yr) & 255;
    pc += 1;
    RUN_HANDLER_AT_EA;
implied:
    ea = Effective_Address;
    RUN_HANDLER;
indirect_x: {
    // A pointer at $FF takes its high byte from $0100: no wrap in page zero.
    int32_t z = (code[1] + xr) & 255;
    ea = Cpu_Memory[z + 1] * 256 + Cpu_Memory[z];
    pc += 1;
    RUN_HANDLER_AT_EA;
}
indirect_y: {
    int32_t z = code[1];
    ea = (Cpu_Memory[z + 1] * 256 + Cpu_Memory[z] + yr) & 0xFFFF;
    pc += 1;
    RUN_HANDLER_AT_EA;
}
indirect: {
    // No wrap within the page either; a pointer at $FFFF reads cell 65,536.
    int32_t p = code[2] * 256 + code[1];
    ea = (Cpu_Memory[p + 1] * 256 + Cpu_Memory[p]) & 0xFFFF;
    pc += 2;
    RUN_HANDLER_AT_EA;
}
undefined:
    save();
    Stop_Undefined_Opcode();

op_lda: ac = read(); set_n_z(ac); NEXT_INSTRUCTION;
op_ldx: xr = read(); set_n_z(xr); NEXT_INSTRUCTION;
op_ldy: yr = read(); set_n_z(yr); NEXT_INSTRUCTION;
op_sta: write(ac); NEXT_INSTRUCTION;
op_stx: write(xr); NEXT_INSTRUCTION;
op_sty: write(yr); NEXT_INSTRUCTION;

op_ora: ac |= read(); set_n_z(ac); NEXT_INSTRUCTION;
op_and: ac &= read(); set_n_z(ac); NEXT_INSTRUCTION;
op_eor: ac ^= read(); set_n_z(ac); NEXT_INSTRUCTION;
op_bit: {
    int16_t v = read();
    fn = To_Bool16(v & 0x80);
    fv = To_Bool16(v & 0x40);
    fz = To_Bool16((ac & v) == 0);
    NEXT_INSTRUCTION;
}
op_adc: {
    if (Flag_D) {
        save();
        Stop("Not Implemented decimal ADC");
    }
    int16_t v = read();
    int16_t c = fc ? 1 : 0;
    int16_t s = ac + v + c;
    int16_t signed_sum = Signed_Byte(ac) + Signed_Byte(v) + c;
    fv = To_Bool16(signed_sum < -128 || signed_sum > 127);
    fc = To_Bool16(s >= 256);
    ac = s & 255;
    set_n_z(ac);
    NEXT_INSTRUCTION;
}
op_sbc: {
    if (Flag_D) {
        save();
        Stop("Not implemented decimal SBC");
    }
    int16_t v = read();
    int16_t borrow = fc ? 0 : 1;
    int16_t d = ac - v - borrow;
    int16_t signed_difference = Signed_Byte(ac) - Signed_Byte(v) - borrow;
    fv = To_Bool16(signed_difference < -128 || signed_difference > 127);
    fc = To_Bool16(d >= 0);
    ac = d & 255;
    set_n_z(ac);
    NEXT_INSTRUCTION;
}
op_cmp: compare(ac); NEXT_INSTRUCTION;
op_cpx: compare(xr); NEXT_INSTRUCTION;
op_cpy: compare(yr); NEXT_INSTRUCTION;

op_asl: write(shift_left(read())); NEXT_INSTRUCTION;
op_lsr: write(shift_right(read())); NEXT_INSTRUCTION;
op_rol: write(rotate_left(read())); NEXT_INSTRUCTION;
op_ror: write(rotate_right(read())); NEXT_INSTRUCTION;
op_asl_a: ac = shift_left(ac); NEXT_INSTRUCTION;
op_lsr_a: ac = shift_right(ac); NEXT_INSTRUCTION;
op_rol_a: ac = rotate_left(ac); NEXT_INSTRUCTION;
op_ror_a: ac = rotate_right(ac); NEXT_INSTRUCTION;
op_inc: write(step_byte(read(), 1)); NEXT_INSTRUCTION;
op_dec: write(step_byte(read(), -1)); NEXT_INSTRUCTION;
op_inx: xr = step_byte(xr, 1); NEXT_INSTRUCTION;
op_iny: yr = step_byte(yr, 1); NEXT_INSTRUCTION;
op_dex: xr = step_byte(xr, -1); NEXT_INSTRUCTION;
op_dey: yr = step_byte(yr, -1); NEXT_INSTRUCTION;

op_tax: xr = ac; set_n_z(xr); NEXT_INSTRUCTION;
op_tay: yr = ac; set_n_z(yr); NEXT_INSTRUCTION;
op_txa: ac = xr; set_n_z(ac); NEXT_INSTRUCTION;
op_tya: ac = yr; set_n_z(ac); NEXT_INSTRUCTION;
op_tsx: xr = sp; set_n_z(xr); NEXT_INSTRUCTION;
// TXS sets N and Z here, unlike the chip.
op_txs: sp = xr; set_n_z(xr); NEXT_INSTRUCTION;

op_clc: fc = False16; NEXT_INSTRUCTION;
op_sec: fc = True16; NEXT_INSTRUCTION;
op_cli: Flag_I = False16; NEXT_INSTRUCTION;
op_sei: Flag_I = True16; NEXT_INSTRUCTION;
op_clv: fv = False16; NEXT_INSTRUCTION;
op_cld: Flag_D = False16; NEXT_INSTRUCTION;
op_sed: Flag_D = True16; NEXT_INSTRUCTION;

#define BRANCH_IF(condition)  \
    if (condition) {          \
        pc += offset;         \
        left -= 1;            \
    }                         \
    NEXT_INSTRUCTION

op_bpl: BRANCH_IF(!fn);
op_bmi: BRANCH_IF(fn);
op_bvc: BRANCH_IF(!fv);
op_bvs: BRANCH_IF(fv);
op_bcc: BRANCH_IF(!fc);
op_bcs: BRANCH_IF(fc);
op_bne: BRANCH_IF(!fz);
op_beq: BRANCH_IF(fz);

op_jmp: pc = ea; NEXT_INSTRUCTION;
op_jsr:
    pc -= 1;  // the return address pushed is that of the JSR's last byte
    push(pc >> 8);
    push(pc);
    pc = ea;
    NEXT_INSTRUCTION;
op_rts: {
    int16_t lo = pull();
    int16_t hi = pull();
    pc = hi * 256 + lo + 1;
    NEXT_INSTRUCTION;
}
op_rti: {
    unpack(pull());
    int16_t lo = pull();
    int16_t hi = pull();
    pc = hi * 256 + lo;
    NEXT_INSTRUCTION;
}
op_pha: push(ac); NEXT_INSTRUCTION;
op_pla: ac = pull(); set_n_z(ac); NEXT_INSTRUCTION;
// The byte PHP pushes always has bit 2 set, whatever Flag_I holds.
op_php: push(Pack_Flags(fn, fv, Flag_B, Flag_D, Flag_I, fz, fc) | Status_I); NEXT_INSTRUCTION;
op_plp: unpack(pull()); NEXT_INSTRUCTION;
op_brk:
    // PC already points right after the opcode, so RTI resumes there.
    push(pc >> 8);
    push(pc);
    Flag_B = True16;
    push(Pack_Flags(fn, fv, Flag_B, Flag_D, Flag_I, fz, fc));
    Flag_I = True16;
    pc = Cpu_Memory[0xFFFF] * 256 + Cpu_Memory[0xFFFE];
    NEXT_INSTRUCTION;
op_nop: NEXT_INSTRUCTION;
// Undefined opcodes stop in their addressing step and never get here.
op_none: NEXT_INSTRUCTION;

#undef BRANCH_IF
#undef RUN_HANDLER_AT_EA
#undef RUN_HANDLER
#undef NEXT_INSTRUCTION

finish:
    save();
    if constexpr (Traced) Trace_Cycle_Total = total_before + (budget - left);
    return static_cast<int16_t>(left);
}

}  // namespace

int16_t Run_Cycles(int16_t budget)
{
    Cycle_Count = 0;
    if (Trace_Hook) return Run<true, true>(budget);
    if (budget > 32767 - 600) return Run<false, true>(budget);
    return Run<false, false>(budget);
}

}  // namespace CPU6502
