// The boards with sound chips beside two plain ones: cost per access (processor reads through the
// program windows, picture-unit reads of the pattern tables, register writes), and one frame's
// worth of a tone on each sound chip through the audio unit (items: processor cycles).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/board.h"

namespace {

std::unique_ptr<Console::Board> Board_For(int mapper) {
  std::vector<uint8_t> file = {'N', 'E', 'S', 0x1A, 8, 8, static_cast<uint8_t>((mapper & 15) << 4),
                               static_cast<uint8_t>(mapper & 0xF0), 0, 0, 0, 0, 0, 0, 0, 0};
  file.resize(16 + 8 * 16384 + 8 * 8192);
  for (size_t i = 16; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
  Console::Cartridge_Image image;
  std::string message;
  if (!Console::Parse_Cartridge(file, image, message)) return nullptr;
  return Console::Make_Board(image, message);
}

void Cpu_Reads(benchmark::State& state, int mapper) {
  auto board = Board_For(mapper);
  uint32_t sum = 0;
  uint16_t address = 0x8000;
  for (auto _ : state) {
    sum += board->Cpu_Read(address, 0);
    address = static_cast<uint16_t>(address + 0x0123) | 0x8000;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void Ppu_Reads(benchmark::State& state, int mapper) {
  auto board = Board_For(mapper);
  uint32_t sum = 0;
  uint16_t address = 0;
  for (auto _ : state) {
    sum += board->Ppu_Read(address);
    address = static_cast<uint16_t>((address + 0x0131) & 0x1FFF);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// A bank switch: the register write that selects a bank and the write of its value.
void Bank_Writes(benchmark::State& state, int mapper, uint16_t select, uint16_t data) {
  auto board = Board_For(mapper);
  uint64_t cycle = 0;
  uint8_t value = 0;
  for (auto _ : state) {
    board->Cpu_Write(select, 9, cycle += 4);
    board->Cpu_Write(data, value++, cycle += 4);
  }
  state.SetItemsProcessed(state.iterations());
}

struct Write {
  uint16_t address;
  uint8_t value;
};

void Sound_Frame(benchmark::State& state, int mapper, std::vector<Write> writes) {
  auto board = Board_For(mapper);
  Console::Apu apu;
  board->Connect_Sound(apu);
  for (const Write& w : writes) board->Cpu_Write(w.address, w.value, 0);
  std::vector<int16_t> samples(4096);
  constexpr int Frame_Cycles = 29781;
  for (auto _ : state) {
    for (int i = 0; i < Frame_Cycles; ++i) apu.Clock();
    apu.Take_Samples(samples.data(), samples.size());
  }
  state.SetItemsProcessed(state.iterations() * Frame_Cycles);
}

BENCHMARK_CAPTURE(Cpu_Reads, nrom, 0);
BENCHMARK_CAPTURE(Cpu_Reads, mmc3, 4);
BENCHMARK_CAPTURE(Cpu_Reads, vrc6, 24);
BENCHMARK_CAPTURE(Cpu_Reads, fme7, 69);
BENCHMARK_CAPTURE(Cpu_Reads, namco163, 19);
BENCHMARK_CAPTURE(Cpu_Reads, mmc5, 5);
BENCHMARK_CAPTURE(Ppu_Reads, nrom, 0);
BENCHMARK_CAPTURE(Ppu_Reads, mmc3, 4);
BENCHMARK_CAPTURE(Ppu_Reads, vrc6, 24);
BENCHMARK_CAPTURE(Ppu_Reads, fme7, 69);
BENCHMARK_CAPTURE(Ppu_Reads, namco163, 19);
BENCHMARK_CAPTURE(Ppu_Reads, mmc5, 5);
BENCHMARK_CAPTURE(Bank_Writes, mmc3, 4, 0x8000, 0x8001);
BENCHMARK_CAPTURE(Bank_Writes, vrc6, 24, 0xD000, 0xD001);
BENCHMARK_CAPTURE(Bank_Writes, fme7, 69, 0x8000, 0xA000);
BENCHMARK_CAPTURE(Bank_Writes, namco163, 19, 0x8000, 0x8800);
BENCHMARK_CAPTURE(Bank_Writes, mmc5, 5, 0x5120, 0x5121);
BENCHMARK_CAPTURE(Bank_Writes, vrc7, 85, 0xA000, 0xA010);
// No chip: the console's audio unit alone, for comparison.
BENCHMARK_CAPTURE(Sound_Frame, silent_nrom, 0, {});
BENCHMARK_CAPTURE(Sound_Frame, vrc6_three_voices, 24,
                  {{0x9000, 0x7F}, {0x9001, 0xFD}, {0x9002, 0x80}, {0xA000, 0x3F}, {0xA001, 0x40}, {0xA002, 0x81},
                   {0xB000, 0x2A}, {0xB001, 0x20}, {0xB002, 0x81}});
BENCHMARK_CAPTURE(Sound_Frame, s5b_three_voices, 69,
                  {{0xC000, 0}, {0xE000, 0xFE}, {0xC000, 2}, {0xE000, 0x7F}, {0xC000, 4}, {0xE000, 0x40},
                   {0xC000, 7}, {0xE000, 0x38}, {0xC000, 8}, {0xE000, 15}, {0xC000, 9}, {0xE000, 12},
                   {0xC000, 10}, {0xE000, 10}});
// Four channels taking turns: a step every 15 cycles.
BENCHMARK_CAPTURE(Sound_Frame, n163_four_voices, 19,
                  {{0xF800, 0x80}, {0x4800, 0xF0}, {0x4800, 0x7F}, {0x4800, 0x31}, {0x4800, 0xC8},
                   {0xF800, 0xE0}, {0x4800, 0x00}, {0x4800, 0}, {0x4800, 0x10}, {0x4800, 0}, {0x4800, 0xF8},
                   {0x4800, 0}, {0x4800, 0}, {0x4800, 0x0F}, {0xF800, 0xFF}, {0x4800, 0x3F}});
// Six FM channels (built-in instruments 1, 4, 5, 7, 8, 12, all sustained tones) held on: a step
// of twelve operators every 36 cycles; and the chip with every channel silent.
BENCHMARK_CAPTURE(Sound_Frame, vrc7_six_voices, 85,
                  {{0x9010, 0x30}, {0x9030, 0x10}, {0x9010, 0x10}, {0x9030, 0x20}, {0x9010, 0x20}, {0x9030, 0x19},
                   {0x9010, 0x31}, {0x9030, 0x42}, {0x9010, 0x11}, {0x9030, 0x80}, {0x9010, 0x21}, {0x9030, 0x18},
                   {0x9010, 0x32}, {0x9030, 0x51}, {0x9010, 0x12}, {0x9030, 0xC0}, {0x9010, 0x22}, {0x9030, 0x16},
                   {0x9010, 0x33}, {0x9030, 0x73}, {0x9010, 0x13}, {0x9030, 0x40}, {0x9010, 0x23}, {0x9030, 0x1B},
                   {0x9010, 0x34}, {0x9030, 0x80}, {0x9010, 0x14}, {0x9030, 0xAB}, {0x9010, 0x24}, {0x9030, 0x17},
                   {0x9010, 0x35}, {0x9030, 0xC4}, {0x9010, 0x15}, {0x9030, 0x60}, {0x9010, 0x25}, {0x9030, 0x1A}});
BENCHMARK_CAPTURE(Sound_Frame, vrc7_silent, 85, {});
BENCHMARK_CAPTURE(Sound_Frame, mmc5_two_pulses, 5,
                  {{0x5015, 3}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x08}, {0x5004, 0x7A}, {0x5006, 0x40},
                   {0x5007, 0x08}});

}  // namespace
