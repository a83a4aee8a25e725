// Cost of the full console's audio unit per emulated second (1,789,773 processor cycles, about 60
// frames), with its output made or skipped, for silence, music as games write it, and a worst case.
// Divide by 60.1 for the cost per frame (the aim: under 50 us a frame, a quarter of a 200 us frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/apu.h"

namespace {

using Console::Apu;

constexpr int Cycles_Per_Second = 1789773;
constexpr int Cycles_Per_Frame = 29781;

enum Scene { Silent, Music, Worst };

void Start(Apu& apu, Scene scene) {
  if (scene == Silent) {
    return;
  }
  const bool worst = scene == Worst;
  const uint8_t writes[][2] = {
      {0x15, 0x1F},
      {0x00, 0x9F}, {0x01, 0x00}, {0x02, static_cast<uint8_t>(worst ? 0x08 : 0xFD)}, {0x03, 0x08},
      {0x04, 0x5A}, {0x05, 0x00}, {0x06, static_cast<uint8_t>(worst ? 0x09 : 0x52)}, {0x07, 0x09},
      {0x08, 0xFF}, {0x0A, static_cast<uint8_t>(worst ? 0x02 : 0x80)}, {0x0B, 0x08},
      {0x0C, 0x3F}, {0x0E, static_cast<uint8_t>(worst ? 0x00 : 0x06)}, {0x0F, 0x08},
      {0x10, static_cast<uint8_t>(0x40 | (worst ? 0x0F : 0x0A))}, {0x12, 0x00}, {0x13, 0x10},
  };
  for (const auto& w : writes) {
    apu.Write_Register(static_cast<uint16_t>(0x4000 + w[0]), w[1]);
  }
}

// Music drivers rewrite a few registers every frame: a new note now and then, the volumes often.
void Frame_Writes(Apu& apu, int frame) {
  apu.Write_Register(0x4000, static_cast<uint8_t>(0x90 | (frame & 15)));
  apu.Write_Register(0x4004, static_cast<uint8_t>(0x50 | ((frame * 3) & 15)));
  if (frame % 8 == 0) {
    apu.Write_Register(0x4002, static_cast<uint8_t>(0x80 + frame));
    apu.Write_Register(0x400A, static_cast<uint8_t>(0x40 + frame));
    apu.Write_Register(0x400B, 0x08);
  }
}

void BM_Apu_Second(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const bool output = state.range(1) != 0;
  Apu apu;
  apu.Set_Output_Enabled(output);
  Start(apu, scene);
  std::vector<int16_t> samples(4096);
  uint64_t taken = 0;
  int frame = 0;
  for (auto _ : state) {
    for (int done = 0; done < Cycles_Per_Second; done += Cycles_Per_Frame) {
      const int cycles = std::min(Cycles_Per_Frame, Cycles_Per_Second - done);
      for (int cycle = 0; cycle < cycles; ++cycle) {
        apu.Clock();
        if (apu.Dmc_Fetch_Pending()) {
          apu.Dmc_Fetch_Done(static_cast<uint8_t>(cycle));
        }
      }
      if (scene == Music) {
        Frame_Writes(apu, frame++);
      }
      taken += apu.Take_Samples(samples.data(), samples.size());
    }
    benchmark::DoNotOptimize(taken);
  }
  state.SetLabel(std::string(scene == Silent ? "silent" : scene == Music ? "music" : "worst") +
                 (output ? ", output on" : ", output off"));
  // Time per iteration (one emulated second) over the frames in it, in microseconds.
  state.counters["us_per_frame"] = benchmark::Counter(
      60.0988e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Apu_Second)
    ->ArgsProduct({{Silent, Music, Worst}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The unit beside other work, as in the console, where each processor cycle costs about 6 ns of
// processor and picture work: a chain of dependent multiplies stands in for it. The difference
// between the two runs is what the audio unit adds to a frame when its counter's chain overlaps
// with the rest (in the loop above nothing else runs, so that chain is the whole cost).
void BM_Apu_Beside_Other_Work(benchmark::State& state) {
  const bool with_apu = state.range(0) != 0;
  Apu apu;
  Start(apu, Music);
  std::vector<int16_t> samples(4096);
  uint64_t other = 1;
  int frame = 0;
  for (auto _ : state) {
    for (int done = 0; done < Cycles_Per_Second; done += Cycles_Per_Frame) {
      const int cycles = std::min(Cycles_Per_Frame, Cycles_Per_Second - done);
      for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int k = 0; k < 6; ++k) {
          other = other * 6364136223846793005u + 1442695040888963407u;
        }
        if (with_apu) {
          apu.Clock();
          if (apu.Dmc_Fetch_Pending()) {
            apu.Dmc_Fetch_Done(static_cast<uint8_t>(other));
          }
        }
      }
      if (with_apu) {
        Frame_Writes(apu, frame++);
        apu.Take_Samples(samples.data(), samples.size());
      }
    }
    benchmark::DoNotOptimize(other);
  }
  state.SetLabel(with_apu ? "other work + music, output on" : "other work alone");
  state.counters["us_per_frame"] = benchmark::Counter(
      60.0988e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Apu_Beside_Other_Work)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
