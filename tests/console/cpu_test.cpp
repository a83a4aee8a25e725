#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace Console_Test {
namespace {

using Console::Cpu_Flag::C;
using Console::Cpu_Flag::D;
using Console::Cpu_Flag::I;
using Console::Cpu_Flag::N;
using Console::Cpu_Flag::U;
using Console::Cpu_Flag::V;
using Console::Cpu_Flag::Z;

// Cycles of every opcode without a page crossing (branches not taken; 0 marks the jam opcodes),
// row by high nibble, as in the public opcode matrices.
constexpr int Base_Cycles[256] = {
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  //
    2, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  //
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  //
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  //
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  //
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  //
};

// Read instructions with an indexed address that take one more cycle when the index crosses a page:
// (zp),Y in column 1 (and LAX in 3), abs,Y in column 9, abs,X in columns C-D, and the few others.
bool Pays_For_Crossing(int op) {
  const int row = op >> 4, column = op & 15;
  if (!(row & 1)) return false;
  if (row == 9) return false;  // the stores
  if (column == 1 || column == 9 || column == 0xD) return true;
  if (column == 0xC) return true;  // NOP abs,X and LDY abs,X
  if (row == 0xB) return column == 3 || column == 0xB || column == 0xE || column == 0xF;
  return false;
}

bool Is_Branch(int op) { return (op & 0x1F) == 0x10; }

// Runs one opcode with operands that point at $0210 (absolute) or through $10 to $0310, with X and
// Y both `index`.
uint64_t Cycles_Of(int op, uint8_t index) {
  Cpu_Rig rig(0x0200);
  rig.bus.Poke(0x0200, {op, 0x10, 0x02});
  rig.bus.Poke(0x0010, {0x10, 0x03});
  rig.Regs().x = rig.Regs().y = index;
  rig.Regs().p = U | I;
  return rig.Step();
}

TEST(Console_Cpu, Every_Opcode_Takes_Its_Cycles) {
  for (int op = 0; op < 256; ++op) {
    if (Base_Cycles[op] == 0 || Is_Branch(op)) continue;
    char name[8];
    std::snprintf(name, sizeof name, "$%02X", op);
    SCOPED_TRACE(name);
    // X = Y = 1: $0210 + 1 and $0310 + 1 stay on their page. X = Y = $FF: both cross.
    EXPECT_EQ(Cycles_Of(op, 1), static_cast<uint64_t>(Base_Cycles[op]));
    EXPECT_EQ(Cycles_Of(op, 0xFF), static_cast<uint64_t>(Base_Cycles[op] + (Pays_For_Crossing(op) ? 1 : 0)));
  }
}

TEST(Console_Cpu, Branches_Take_Two_Three_Or_Four_Cycles) {
  struct Case {
    uint16_t at;
    uint8_t offset;
    bool taken;
    uint64_t cycles;
    uint16_t pc_after;
  };
  const Case cases[] = {
      {0x0200, 0x10, false, 2, 0x0202},
      {0x0200, 0x10, true, 3, 0x0212},
      {0x02F0, 0x20, true, 4, 0x0312},  // forward into the next page
      {0x0200, 0x80, true, 4, 0x0182},  // backward into the page before
  };
  for (const auto& c : cases) {
    Cpu_Rig rig(c.at);
    rig.bus.Poke(c.at, {0xF0, c.offset});  // BEQ
    rig.Regs().p = U | I | (c.taken ? Z : 0);
    EXPECT_EQ(rig.Step(), c.cycles);
    EXPECT_EQ(rig.Regs().pc, c.pc_after);
  }
}

// Instruction results: registers and flags before, the code, registers and flags after and one
// memory cell ($0010 or the address named).
struct Result_Case {
  const char* name;
  std::vector<int> code;
  uint8_t a, x, y, p, s;
  uint8_t memory_in;  // at $0010 (and $0210)
  uint8_t a_out, x_out, y_out, p_out, s_out;
  int memory_out;  // -1: not checked
  uint16_t memory_at = 0x0010;
};

const Result_Case Result_Cases[] = {
    // name, code, A X Y P S, mem, A' X' Y' P' S', mem'
    {"ADC no carry", {0x69, 0x10}, 0x20, 0, 0, U, 0xFD, 0, 0x30, 0, 0, U, 0xFD, -1},
    {"ADC overflow", {0x69, 0x50}, 0x50, 0, 0, U, 0xFD, 0, 0xA0, 0, 0, U | N | V, 0xFD, -1},
    {"ADC carry out", {0x69, 0x01}, 0xFF, 0, 0, U | C, 0xFD, 0, 0x01, 0, 0, U | C, 0xFD, -1},
    {"ADC binary with D set", {0x69, 0x01}, 0x09, 0, 0, U | D, 0xFD, 0, 0x0A, 0, 0, U | D, 0xFD, -1},
    {"SBC binary with D set", {0xE9, 0x01}, 0x10, 0, 0, U | D | C, 0xFD, 0, 0x0F, 0, 0, U | D | C, 0xFD, -1},
    {"SBC borrow", {0xE9, 0x01}, 0x00, 0, 0, U, 0xFD, 0, 0xFE, 0, 0, U | N, 0xFD, -1},
    {"SBC overflow", {0xE9, 0x01}, 0x80, 0, 0, U | C, 0xFD, 0, 0x7F, 0, 0, U | C | V, 0xFD, -1},
    {"SBC $EB like $E9", {0xEB, 0x01}, 0x80, 0, 0, U | C, 0xFD, 0, 0x7F, 0, 0, U | C | V, 0xFD, -1},
    {"CMP equal", {0xC9, 0x42}, 0x42, 0, 0, U, 0xFD, 0, 0x42, 0, 0, U | Z | C, 0xFD, -1},
    {"CPX less", {0xE0, 0x43}, 0, 0x42, 0, U, 0xFD, 0, 0, 0x42, 0, U | N, 0xFD, -1},
    {"BIT copies N and V", {0x24, 0x10}, 0x01, 0, 0, U, 0xFD, 0xC0, 0x01, 0, 0, U | N | V | Z, 0xFD, 0xC0},
    {"ROR through carry", {0x66, 0x10}, 0, 0, 0, U | C, 0xFD, 0x01, 0, 0, 0, U | C | N, 0xFD, 0x80},
    {"ASL A", {0x0A}, 0x81, 0, 0, U, 0xFD, 0, 0x02, 0, 0, U | C, 0xFD, -1},
    {"DEC to zero", {0xC6, 0x10}, 0, 0, 0, U, 0xFD, 0x01, 0, 0, 0, U | Z, 0xFD, 0x00},
    {"TXS leaves flags", {0x9A}, 0, 0x00, 0, U, 0xFD, 0, 0, 0, 0, U, 0x00, -1},
    {"TSX sets flags", {0xBA}, 0, 0, 0, U, 0x80, 0, 0, 0x80, 0, U | N, 0x80, -1},
    {"PHP pushes B and bit 5", {0x08}, 0, 0, 0, U | C, 0xFD, 0, 0, 0, 0, U | C, 0xFC, 0x31, 0x01FD},
    {"PLP drops B", {0x28}, 0, 0, 0, U, 0xFC, 0xFF, 0, 0, 0, 0xEF, 0xFD, -1, 0x01FD},
    // Undocumented.
    {"LAX zp", {0xA7, 0x10}, 0, 0, 0, U, 0xFD, 0x85, 0x85, 0x85, 0, U | N, 0xFD, -1},
    {"SAX zp", {0x87, 0x10}, 0xF0, 0x3C, 0, U, 0xFD, 0, 0xF0, 0x3C, 0, U, 0xFD, 0x30},
    {"DCP zp", {0xC7, 0x10}, 0x41, 0, 0, U, 0xFD, 0x42, 0x41, 0, 0, U | Z | C, 0xFD, 0x41},
    {"ISC zp", {0xE7, 0x10}, 0x50, 0, 0, U | C, 0xFD, 0x0F, 0x40, 0, 0, U | C, 0xFD, 0x10},
    {"SLO zp", {0x07, 0x10}, 0x01, 0, 0, U, 0xFD, 0x81, 0x03, 0, 0, U | C, 0xFD, 0x02},
    {"RLA zp", {0x27, 0x10}, 0xFF, 0, 0, U | C, 0xFD, 0x80, 0x01, 0, 0, U | C, 0xFD, 0x01},
    {"SRE zp", {0x47, 0x10}, 0xFF, 0, 0, U, 0xFD, 0x03, 0xFE, 0, 0, U | C | N, 0xFD, 0x01},
    {"RRA zp", {0x67, 0x10}, 0x10, 0, 0, U, 0xFD, 0x03, 0x12, 0, 0, U, 0xFD, 0x01},
    {"ANC sets C from bit 7", {0x0B, 0x80}, 0xFF, 0, 0, U, 0xFD, 0, 0x80, 0, 0, U | N | C, 0xFD, -1},
    {"ANC $2B", {0x2B, 0x7F}, 0xFF, 0, 0, U | C, 0xFD, 0, 0x7F, 0, 0, U, 0xFD, -1},
    {"ALR", {0x4B, 0x03}, 0xFF, 0, 0, U, 0xFD, 0, 0x01, 0, 0, U | C, 0xFD, -1},
    {"ARR C from bit 6, V from 6 xor 5", {0x6B, 0xFF}, 0x80, 0, 0, U | C, 0xFD, 0, 0xC0, 0, 0, U | N | C | V, 0xFD, -1},
    {"ARR without carry in", {0x6B, 0xFF}, 0x80, 0, 0, U, 0xFD, 0, 0x40, 0, 0, U | C | V, 0xFD, -1},
    {"AXS", {0xCB, 0x01}, 0x0F, 0x3C, 0, U, 0xFD, 0, 0x0F, 0x0B, 0, U | C, 0xFD, -1},
    {"AXS borrow", {0xCB, 0x10}, 0x0F, 0x3C, 0, U, 0xFD, 0, 0x0F, 0xFC, 0, U | N, 0xFD, -1},
    {"LAS", {0xBB, 0x10, 0x02}, 0, 0, 0, U, 0xF3, 0x3F, 0x33, 0x33, 0, U, 0x33, -1},
    {"XAA magic $EE", {0x8B, 0xFF}, 0x01, 0xFF, 0, U, 0xFD, 0, 0xEF, 0xFF, 0, U | N, 0xFD, -1},
    {"LXA magic $FF", {0xAB, 0x5A}, 0x00, 0x00, 0, U, 0xFD, 0, 0x5A, 0x5A, 0, U, 0xFD, -1},
    {"SHX no crossing", {0x9E, 0x10, 0x02}, 0, 0xFF, 0x01, U, 0xFD, 0, 0, 0xFF, 0x01, U, 0xFD, 0x03, 0x0211},
    {"SHY no crossing", {0x9C, 0x10, 0x02}, 0, 0x01, 0xFF, U, 0xFD, 0, 0, 0x01, 0xFF, U, 0xFD, 0x03, 0x0211},
    {"SHA abs,Y", {0x9F, 0x10, 0x02}, 0xF7, 0x1F, 0x01, U, 0xFD, 0, 0xF7, 0x1F, 0x01, U, 0xFD, 0x03, 0x0211},
    {"TAS sets S", {0x9B, 0x10, 0x02}, 0xF7, 0x1F, 0x01, U, 0xFD, 0, 0xF7, 0x1F, 0x01, U, 0x17, 0x03, 0x0211},
    // Crossing: the value (X & $03 = $02) becomes the high byte of the address.
    {"SHX crossing", {0x9E, 0x10, 0x02}, 0, 0x02, 0xF0, U, 0xFD, 0, 0, 0x02, 0xF0, U, 0xFD, 0x02, 0x0200},
    {"NOP zp reads and leaves", {0x04, 0x10}, 1, 2, 3, U, 0xFD, 0x55, 1, 2, 3, U, 0xFD, 0x55},
};

TEST(Console_Cpu, Instruction_Results) {
  for (const auto& c : Result_Cases) {
    SCOPED_TRACE(c.name);
    Cpu_Rig rig(0x0400);
    for (size_t i = 0; i < c.code.size(); ++i) rig.bus.memory[0x0400 + i] = static_cast<uint8_t>(c.code[i]);
    rig.bus.memory[0x0010] = c.memory_in;
    rig.bus.memory[0x0210] = c.memory_in;
    rig.bus.memory[0x01FD] = c.memory_in;
    auto& r = rig.Regs();
    r.a = c.a, r.x = c.x, r.y = c.y, r.p = c.p, r.s = c.s;
    rig.Step();
    EXPECT_EQ(r.a, c.a_out);
    EXPECT_EQ(r.x, c.x_out);
    EXPECT_EQ(r.y, c.y_out);
    EXPECT_EQ(r.p, c.p_out);
    EXPECT_EQ(r.s, c.s_out);
    EXPECT_EQ(r.pc, 0x0400 + c.code.size());
    if (c.memory_out >= 0) {
      EXPECT_EQ(rig.bus.memory[c.memory_at], c.memory_out);
    }
  }
}

// Every bus access of representative instructions, dummy reads and writes included.
struct Access_Case {
  const char* name;
  std::vector<int> code;  // at $0300
  uint8_t x, y;
  std::vector<Access> accesses;
};

const Access_Case Access_Cases[] = {
    {"implied reads the next byte", {0xEA, 0x77}, 0, 0, {R(0x300, 0xEA), R(0x301, 0x77)}},
    {"immediate", {0xA9, 0x77}, 0, 0, {R(0x300, 0xA9), R(0x301, 0x77)}},
    {"LDA abs,X without crossing", {0xBD, 0x10, 0x02}, 1, 0,
     {R(0x300, 0xBD), R(0x301, 0x10), R(0x302, 0x02), R(0x211, 0xB1)}},
    {"LDA abs,X crossing reads the unfixed address", {0xBD, 0xF0, 0x02}, 0x20, 0,
     {R(0x300, 0xBD), R(0x301, 0xF0), R(0x302, 0x02), R(0x210, 0xB0), R(0x310, 0)}},
    {"STA abs,X always reads first", {0x9D, 0x10, 0x02}, 1, 0,
     {R(0x300, 0x9D), R(0x301, 0x10), R(0x302, 0x02), R(0x211, 0xB1), W(0x211, 0)}},
    {"LDA zp,X reads the base", {0xB5, 0x10}, 5, 0, {R(0x300, 0xB5), R(0x301, 0x10), R(0x10, 0x20), R(0x15, 0)}},
    {"LDA (zp,X)", {0xA1, 0x0E}, 2, 0,
     {R(0x300, 0xA1), R(0x301, 0x0E), R(0x0E, 0), R(0x10, 0x20), R(0x11, 0x02), R(0x220, 0xA0)}},
    {"LDA (zp),Y crossing", {0xB1, 0x10}, 0, 0xF0, {R(0x300, 0xB1), R(0x301, 0x10), R(0x10, 0x20), R(0x11, 0x02),
                                                   R(0x210, 0xB0), R(0x310, 0)}},
    {"INC abs writes twice", {0xEE, 0x10, 0x02}, 0, 0,
     {R(0x300, 0xEE), R(0x301, 0x10), R(0x302, 0x02), R(0x210, 0xB0), W(0x210, 0xB0), W(0x210, 0xB1)}},
    {"DCP abs,Y", {0xDB, 0x10, 0x02}, 0, 1,
     {R(0x300, 0xDB), R(0x301, 0x10), R(0x302, 0x02), R(0x211, 0xB1), R(0x211, 0xB1), W(0x211, 0xB1),
      W(0x211, 0xB0)}},
    {"PHA", {0x48}, 0, 0, {R(0x300, 0x48), R(0x301, 0), W(0x1FD, 0)}},
    {"PLA", {0x68}, 0, 0, {R(0x300, 0x68), R(0x301, 0), R(0x1FD, 0), R(0x1FE, 0)}},
    {"JSR", {0x20, 0x34, 0x12}, 0, 0,
     {R(0x300, 0x20), R(0x301, 0x34), R(0x1FD, 0), W(0x1FD, 0x03), W(0x1FC, 0x02), R(0x302, 0x12)}},
    {"JMP (indirect) stays on its page", {0x6C, 0xFF, 0x02}, 0, 0,
     {R(0x300, 0x6C), R(0x301, 0xFF), R(0x302, 0x02), R(0x2FF, 0xBF), R(0x200, 0xA0)}},
    {"BRK", {0x00, 0x99}, 0, 0,
     {R(0x300, 0x00), R(0x301, 0x99), W(0x1FD, 0x03), W(0x1FC, 0x02), W(0x1FB, U | I | 0x10), R(0xFFFE, 0x00),
      R(0xFFFF, 0x00)}},
    {"zp,X wraps in page zero", {0xB5, 0xF0}, 0x20, 0, {R(0x300, 0xB5), R(0x301, 0xF0), R(0xF0, 0), R(0x10, 0x20)}},
    {"(zp,X) pointer wraps in page zero", {0xA1, 0xFE}, 1, 0,
     {R(0x300, 0xA1), R(0x301, 0xFE), R(0xFE, 0), R(0xFF, 0x20), R(0x00, 0x02), R(0x220, 0xA0)}},
    {"(zp),Y pointer at $FF takes its high byte from $00", {0xB1, 0xFF}, 0, 1,
     {R(0x300, 0xB1), R(0x301, 0xFF), R(0xFF, 0x20), R(0x00, 0x02), R(0x221, 0xA1)}},
    {"NOP abs,X crossing reads twice", {0xFC, 0xF0, 0x02}, 0x20, 0,
     {R(0x300, 0xFC), R(0x301, 0xF0), R(0x302, 0x02), R(0x210, 0xB0), R(0x310, 0)}},
};

TEST(Console_Cpu, Bus_Accesses_Cycle_By_Cycle) {
  for (const auto& c : Access_Cases) {
    SCOPED_TRACE(c.name);
    Cpu_Rig rig(0x0300);
    for (int i = 0; i < 0x100; ++i) rig.bus.memory[0x200 + i] = static_cast<uint8_t>(0xA0 + (i & 0x1F));
    rig.bus.Poke(0x10, {0x20, 0x02});
    rig.bus.Poke(0xFF, {0x20});
    rig.bus.Poke(0x00, {0x02});
    for (size_t i = 0; i < c.code.size(); ++i) rig.bus.memory[0x300 + i] = static_cast<uint8_t>(c.code[i]);
    rig.Regs().x = c.x;
    rig.Regs().y = c.y;
    rig.Regs().s = 0xFD;
    rig.Regs().p = U | I;
    rig.Step();
    EXPECT_EQ(rig.bus.log, c.accesses);
  }
}

TEST(Console_Cpu, Rts_And_Rti_Read_Their_Way_Back) {
  Cpu_Rig rig(0x0300);
  rig.bus.Poke(0x0300, {0x60});
  rig.bus.Poke(0x01FE, {0x33, 0x12});
  rig.Regs().s = 0xFD;
  EXPECT_EQ(rig.Step(), 6u);
  EXPECT_EQ(rig.Regs().pc, 0x1234);
  EXPECT_EQ(rig.bus.log, (std::vector<Access>{R(0x300, 0x60), R(0x301, 0), R(0x1FD, 0), R(0x1FE, 0x33),
                                              R(0x1FF, 0x12), R(0x1233, 0)}));

  Cpu_Rig rti(0x0300);
  rti.bus.Poke(0x0300, {0x40});
  rti.bus.Poke(0x01FD, {0xC3, 0x34, 0x12});
  rti.Regs().s = 0xFC;
  EXPECT_EQ(rti.Step(), 6u);
  EXPECT_EQ(rti.Regs().pc, 0x1234);
  EXPECT_EQ(rti.Regs().p, 0xC3 | U);
  EXPECT_EQ(rti.Regs().s, 0xFF);
}

TEST(Console_Cpu, Power_On_And_Reset_Sequences) {
  Flat_Bus bus;
  Console::Cpu<Flat_Bus> cpu(bus);
  bus.Poke(0xFFFC, {0x34, 0x12});
  cpu.Power_On();
  EXPECT_EQ(bus.cycle, 7u);
  EXPECT_EQ(cpu.Registers().pc, 0x1234);
  EXPECT_EQ(cpu.Registers().s, 0xFD);
  EXPECT_EQ(cpu.Registers().p, U | I);
  for (const auto& access : bus.log) EXPECT_FALSE(access.write);

  cpu.Registers().a = 0x55;
  cpu.Registers().p = U;
  cpu.Reset();
  EXPECT_EQ(cpu.Registers().s, 0xFA);
  EXPECT_EQ(cpu.Registers().a, 0x55);
  EXPECT_EQ(cpu.Registers().p, U | I);
  EXPECT_EQ(cpu.Registers().pc, 0x1234);
}

TEST(Console_Cpu, Jam_Opcodes_Stop_Until_Reset) {
  for (int op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
    Cpu_Rig rig(0x0300);
    rig.bus.Poke(0x0300, {0xEA, op});
    rig.bus.Poke(0xFFFC, {0x00, 0x03});
    rig.Step();
    EXPECT_FALSE(rig.cpu.Jammed());
    rig.Step();
    EXPECT_TRUE(rig.cpu.Jammed());
    EXPECT_EQ(rig.cpu.Jam_Address(), 0x0301);
    EXPECT_EQ(std::string(Console::Cpu_Mnemonic(static_cast<uint8_t>(op))), "JAM");
    rig.cpu.Signal_Nmi();
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_EQ(rig.Regs().pc, 0x0301);
    rig.cpu.Reset();
    EXPECT_FALSE(rig.cpu.Jammed());
    EXPECT_EQ(rig.Regs().pc, 0x0300);
  }
}

// Interrupt timing. Each case runs a program at $0300 with handlers at $0500 (IRQ/BRK) and $0600
// (NMI); the stack holds P = $20 and the return address $0310 for RTI and PLP. Listed is the PC after
// each step (an instruction or an interrupt sequence). Cycle counts: "the IRQ line from 2" means
// from the moment two cycles of the program have completed.
struct Interrupt_Case {
  const char* name;
  std::vector<int> code;
  uint8_t p;
  uint64_t irq_from, irq_until, nmi_at;
  std::vector<uint16_t> after;
};

constexpr uint64_t Never = Flat_Bus::Never;

const Interrupt_Case Interrupt_Cases[] = {
    {"CLI delays the IRQ by one instruction", {0x58, 0xEA, 0xEA}, U | I, 0, Never, Never,
     {0x301, 0x302, 0x500, 0x501}},
    {"SEI lets an IRQ through once", {0x78, 0xEA, 0xEA}, U, 0, Never, Never, {0x301, 0x500, 0x501}},
    {"PLP delays like CLI", {0x28, 0xEA, 0xEA}, U | I, 0, Never, Never, {0x301, 0x302, 0x500}},
    {"RTI takes it at once", {0x40}, U | I, 0, Never, Never, {0x310, 0x500}},
    {"IRQ seen before the last cycle", {0xA5, 0x10, 0xEA, 0xEA}, U, 2, Never, Never, {0x302, 0x500, 0x501}},
    {"IRQ at the last cycle waits", {0xA5, 0x10, 0xEA, 0xEA}, U, 3, Never, Never, {0x302, 0x303, 0x500}},
    {"IRQ released before the poll", {0xEA, 0xEA, 0xEA}, U, 0, 1, Never, {0x301, 0x302, 0x303}},
    {"branch taken on its page skips its poll", {0xD0, 0x00, 0xEA, 0xEA}, U, 2, Never, Never,
     {0x302, 0x303, 0x500}},
    {"branch not taken polls as usual", {0xF0, 0x00, 0xEA, 0xEA}, U, 1, Never, Never, {0x302, 0x500, 0x501}},
    {"NMI before the last cycle", {0xA5, 0x10, 0xEA}, U | I, Never, Never, 2, {0x302, 0x600, 0x601}},
    {"NMI at the last cycle waits", {0xA5, 0x10, 0xEA, 0xEA}, U | I, Never, Never, 3, {0x302, 0x303, 0x600}},
    {"NMI hijacks an IRQ", {0xEA, 0xEA}, U, 0, Never, 6, {0x301, 0x600, 0x601}},
    {"NMI too late for the IRQ's vector", {0xEA, 0xEA}, U, 0, Never, 7, {0x301, 0x500, 0x501, 0x600}},
    {"NMI hijacks BRK", {0x00, 0x00}, U | I, Never, Never, 4, {0x600, 0x601}},
    {"NMI too late for BRK's vector", {0x00, 0x00}, U | I, Never, Never, 5, {0x500, 0x501, 0x600}},
};

TEST(Console_Cpu, Interrupt_Polling) {
  for (const auto& c : Interrupt_Cases) {
    SCOPED_TRACE(c.name);
    Cpu_Rig rig(0x0300);
    for (size_t i = 0; i < c.code.size(); ++i) rig.bus.memory[0x300 + i] = static_cast<uint8_t>(c.code[i]);
    for (uint16_t handler : {0x0500, 0x0600, 0x0310})
      for (int i = 0; i < 8; ++i) rig.bus.memory[handler + i] = 0xEA;
    rig.bus.Poke(0x01FD, {U, 0x10, 0x03});
    rig.bus.Poke(0xFFFA, {0x00, 0x06, 0x00, 0x03, 0x00, 0x05});
    rig.Regs().p = c.p;
    rig.Regs().s = 0xFC;
    rig.bus.irq_from = c.irq_from;
    rig.bus.irq_until = c.irq_until;
    rig.bus.nmi_edge_at = c.nmi_at;
    std::vector<uint16_t> after;
    while (after.size() < c.after.size()) {
      rig.Step();
      after.push_back(rig.Regs().pc);
    }
    EXPECT_EQ(after, c.after);
  }
}

TEST(Console_Cpu, Pushed_Status_Tells_Brk_From_Interrupts) {
  Cpu_Rig brk(0x0300);
  brk.bus.Poke(0x0300, {0x00, 0x00});
  brk.bus.nmi_edge_at = 4;  // hijacked: NMI vector, B still set
  brk.Regs().s = 0xFD;
  brk.Regs().p = U | C;
  EXPECT_EQ(brk.Step(), 7u);
  EXPECT_EQ(brk.bus.memory[0x01FB], U | C | 0x10 | 0);
  EXPECT_EQ(brk.bus.log[5].address, 0xFFFA);

  Cpu_Rig irq(0x0300);
  irq.bus.Poke(0x0300, {0xEA, 0xEA});
  irq.bus.irq_from = 0;
  irq.Regs().s = 0xFD;
  irq.Regs().p = U | C;
  irq.Step();
  EXPECT_EQ(irq.Step(), 7u);
  EXPECT_EQ(irq.bus.memory[0x01FB], U | C);
  EXPECT_EQ(irq.bus.memory[0x01FC], 0x01);  // returns to the instruction not yet run
  EXPECT_EQ(irq.Regs().p & I, I);
}

TEST(Console_Cpu, State_Round_Trip) {
  Cpu_Rig rig(0x0300);
  rig.Regs().a = 0x12;
  rig.Regs().x = 0x34;
  rig.cpu.Signal_Nmi();
  std::vector<uint8_t> bytes;
  Console::State_Writer out(bytes);
  rig.cpu.Save_State(out);

  Cpu_Rig other(0x0900);
  Console::State_Reader in(bytes);
  other.cpu.Load_State(in);
  EXPECT_FALSE(in.Failed());
  EXPECT_TRUE(in.At_End());
  EXPECT_EQ(other.Regs().pc, 0x0300);
  EXPECT_EQ(other.Regs().a, 0x12);
  EXPECT_EQ(other.Regs().x, 0x34);
  other.bus.Poke(0x0300, {0xEA});
  other.bus.Poke(0xFFFA, {0x00, 0x06});
  other.Step();  // the NMI latch came along: the sequence follows the NOP
  other.Step();
  EXPECT_EQ(other.Regs().pc, 0x0600);
}

}  // namespace
}  // namespace Console_Test
