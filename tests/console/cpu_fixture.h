#pragma once
// A flat 64 KiB bus for the console's processor: every access is one cycle and is logged, the IRQ
// line and NMI edges can be scheduled at a given cycle.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <vector>

#include "console/cpu.h"

namespace Console_Test {

struct Access {
  bool write;
  uint16_t address;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

inline void PrintTo(const Access& access, std::ostream* out) {
  char text[24];
  std::snprintf(text, sizeof text, "%c $%04X = $%02X", access.write ? 'W' : 'R', access.address, access.value);
  *out << text;
}

inline Access R(uint16_t address, uint8_t value) { return {false, address, value}; }
inline Access W(uint16_t address, uint8_t value) { return {true, address, value}; }

class Flat_Bus {
 public:
  static constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();

  uint8_t memory[65536] = {};
  std::vector<Access> log;
  uint64_t cycle = 0;           // cycles completed
  uint64_t irq_from = Never;    // the IRQ line is low (asserted) from this cycle count on...
  uint64_t irq_until = Never;   // ...until this one
  uint64_t nmi_edge_at = Never; // an NMI edge is seen when this many cycles have completed
  Console::Cpu<Flat_Bus>* cpu = nullptr;

  uint8_t Read(uint16_t address) {
    const uint8_t value = memory[address];
    log.push_back(R(address, value));
    End_Cycle();
    return value;
  }
  void Write(uint16_t address, uint8_t value) {
    memory[address] = value;
    log.push_back(W(address, value));
    End_Cycle();
  }
  bool Irq_Line() const { return cycle >= irq_from && cycle < irq_until; }

  void Poke(uint16_t address, std::initializer_list<int> bytes) {
    for (int byte : bytes) memory[address++] = static_cast<uint8_t>(byte);
  }

 private:
  void End_Cycle() {
    ++cycle;
    if (cycle == nmi_edge_at && cpu) cpu->Signal_Nmi();
  }
};

// A processor on a flat bus, reset to `start` with the registers given after the reset.
struct Cpu_Rig {
  Flat_Bus bus;
  Console::Cpu<Flat_Bus> cpu{bus};

  explicit Cpu_Rig(uint16_t start = 0x0200) {
    bus.cpu = &cpu;
    bus.Poke(Console::Cpu_Vector::Reset, {start & 0xFF, start >> 8});
    cpu.Power_On();
    bus.log.clear();
    bus.cycle = 0;
  }
  Console::Cpu_Registers& Regs() { return cpu.Registers(); }
  // Runs one instruction and returns its cycle count.
  uint64_t Step() {
    const uint64_t before = bus.cycle;
    cpu.Step();
    return bus.cycle - before;
  }
};

}  // namespace Console_Test
