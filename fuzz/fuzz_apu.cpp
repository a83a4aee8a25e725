// Input: operations on the full console's audio unit, three bytes each: a kind and two arguments.
// Kinds: register writes ($4000-$4017), runs of processor cycles (serving every sample fetch), status
// reads, taking samples, the output controls (rate, rate adjust, output on/off, channel switches,
// volume), a snapshot round trip, loading a snapshot made of the next bytes, reset and power-on.
// Checked: the sample buffer never holds more than a second at the highest rate, a snapshot reads
// back to the same bytes, and AddressSanitizer and UndefinedBehaviorSanitizer see every access.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "console/apu.h"

namespace {

enum Kind : uint8_t {
  Write,
  Run,
  Read_Status,
  Take,
  Sample_Rate,
  Rate_Adjust,
  Output,
  Channel_Switch,
  Volume,
  State_Round_Trip,
  Load_Foreign_State,
  Reset,
  Power_On,
  Kind_Count
};

constexpr uint64_t Cycle_Budget = 120000;  // per input, so a run stays quick
constexpr size_t Max_Buffered = 192000;

void Check(bool ok, int line = __builtin_LINE()) {
  if (!ok) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
  }
}

std::vector<uint8_t> Snapshot(const Console::Apu& apu) {
  std::vector<uint8_t> state;
  Console::State_Writer out(state);
  apu.Save_State(out);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Console::Apu apu;
  std::vector<int16_t> samples(4096);
  uint64_t cycles = 0;
  uint8_t fetched = 0;
  for (size_t at = 0; at + 3 <= size; at += 3) {
    const uint8_t a = data[at + 1], b = data[at + 2];
    switch (data[at] % Kind_Count) {
      case Write:
        apu.Write_Register(static_cast<uint16_t>(0x4000 + a % 0x18), b);
        break;
      case Run: {
        const uint64_t n = std::min<uint64_t>((uint64_t{a} << 8 | b), Cycle_Budget - cycles);
        for (uint64_t i = 0; i < n; ++i) {
          apu.Clock();
          if (apu.Dmc_Fetch_Pending()) {
            apu.Dmc_Fetch_Done(fetched += 37);
          }
        }
        cycles += n;
        break;
      }
      case Read_Status:
        apu.Read_Status(a);
        break;
      case Take:
        Check(apu.Take_Samples(samples.data(), std::min<size_t>(samples.size(), a * 16u)) <= a * 16u);
        break;
      case Sample_Rate:
        apu.Set_Sample_Rate((a << 8 | b) * 4 - 1000);
        break;
      case Rate_Adjust:
        apu.Set_Rate_Adjust(0.9 + a / 1000.0);
        break;
      case Output:
        apu.Set_Output_Enabled(a & 1);
        break;
      case Channel_Switch:
        apu.Set_Channel_Enabled(static_cast<Console::Apu::Channel>(a % 7), b & 1);
        break;
      case Volume:
        apu.Set_Volume(a / 100.0 - 0.5);
        break;
      case State_Round_Trip: {
        const std::vector<uint8_t> saved = Snapshot(apu);
        Console::State_Reader in(saved);
        apu.Load_State(in);
        Check(!in.Failed() && in.At_End());
        Check(Snapshot(apu) == saved);
        break;
      }
      case Load_Foreign_State: {
        const size_t n = std::min<size_t>(a * 4u, size - (at + 3));
        Console::State_Reader in(std::span<const uint8_t>(data + at + 3, n));
        apu.Load_State(in);
        at += n;
        break;
      }
      case Reset:
        apu.Reset();
        break;
      case Power_On:
        apu.Power_On();
        break;
    }
    Check(apu.Samples_Available() <= Max_Buffered);
  }
  return 0;
}
