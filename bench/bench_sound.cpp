// The sound output's cost per emulated frame. An audio unit with both pulses, the triangle and the
// noise playing is clocked for one frame (29,780.5 processor cycles) and its samples go nowhere
// (output off), into a buffer, through the output's queue to a device that only counts them, or
// into SDL's queue on the "dummy" driver. The differences are what sound costs the window a frame.
// Then the whole full console, frames per second with sound on (through the output, as the window
// plays it) and off (as the runner's --sound off), on nes15 playing its music and Concentration Room.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/apu.h"
#include "console/machine.h"
#include "frontend/sound_output.h"

namespace {

constexpr double Frames_Per_Second = 60.0988;

struct Counting_Device final : Sound::Device {
    size_t queued = 0;
    bool Open(int, int&, std::string&) override { return true; }
    void Close() override {}
    // Drained at every frame, as a device on time would keep it.
    size_t Queued() const override { return 960; }
    bool Queue(const int16_t*, size_t count, std::string&) override
    {
        queued += count;
        return true;
    }
    void Clear() override {}
    void Play(bool) override {}
};

void Start_Tones(Console::Apu& apu)
{
    apu.Power_On();
    const uint8_t writes[][2] = {{0x15, 0x0F}, {0x00, 0xBF}, {0x02, 0xFD}, {0x03, 0x00}, {0x04, 0x7F},
                                 {0x06, 0x50}, {0x07, 0x01}, {0x08, 0xFF}, {0x0A, 0x80}, {0x0B, 0x00},
                                 {0x0C, 0x3F}, {0x0E, 0x04}, {0x0F, 0x00}};
    for (const auto& w : writes) apu.Write_Register(static_cast<uint16_t>(0x4000 + w[0]), w[1]);
}

// One emulated frame of the unit, with a register write every 1,000 cycles as a busy game makes.
void Run_Frame(Console::Apu& apu, double& carry)
{
    carry += Console::Apu::Cpu_Hz / Frames_Per_Second;
    const auto whole = static_cast<long>(carry);
    carry -= static_cast<double>(whole);
    for (long c = 0; c < whole; ++c) {
        if (c % 1000 == 0) apu.Write_Register(0x4002, static_cast<uint8_t>(0x80 + c / 1000));
        apu.Clock();
    }
}

void BM_Frame_Output_Off(benchmark::State& state)
{
    Console::Apu apu;
    Start_Tones(apu);
    apu.Set_Output_Enabled(false);
    double carry = 0;
    for (auto _ : state) Run_Frame(apu, carry);
}
BENCHMARK(BM_Frame_Output_Off);

void BM_Frame_Samples_Taken(benchmark::State& state)
{
    Console::Apu apu;
    Start_Tones(apu);
    double carry = 0;
    int16_t buffer[2048];
    for (auto _ : state) {
        Run_Frame(apu, carry);
        while (apu.Take_Samples(buffer, 2048) > 0) {
        }
    }
}
BENCHMARK(BM_Frame_Samples_Taken);

void BM_Frame_Pumped_Through_Output(benchmark::State& state)
{
    Console::Apu apu;
    Start_Tones(apu);
    Sound::Output output({}, std::make_unique<Counting_Device>());
    output.Open();
    double carry = 0;
    for (auto _ : state) {
        Run_Frame(apu, carry);
        output.Pump(apu);
    }
}
BENCHMARK(BM_Frame_Pumped_Through_Output);

// The output alone: one frame's 799 samples into the queue and the rate control after it.
void BM_Output_Push_Frame(benchmark::State& state)
{
    Sound::Output output({}, std::make_unique<Counting_Device>());
    output.Open();
    int16_t frame[799] = {};
    for (auto _ : state) {
        output.Push_Frame(frame, 799);
        benchmark::DoNotOptimize(output.Rate_Adjust());
    }
}
BENCHMARK(BM_Output_Push_Frame);

// SDL's own queue on the dummy driver: a frame's samples queued, emptied whenever it holds 20 frames.
void BM_Sdl_Queue_Frame(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<Sound::Device> device = Sound::Sdl_Device();
    std::string error;
    int buffer = 240;
    if (!device->Open(48000, buffer, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int16_t frame[799] = {};
    for (auto _ : state) {
        device->Queue(frame, 799, error);
        if (device->Queued() > 20 * 799) device->Clear();
    }
    device->Close();
}
BENCHMARK(BM_Sdl_Queue_Frame);

// Full console frames with sound on, pumped into the output, or off; nes15 gets Start on its title
// screen so that its music plays while measured.
void Run_Console(benchmark::State& state, const char* cartridge, bool sound)
{
    std::string message;
    auto machine = Console::Machine::Create_From_File(std::string(KESTRANO_CARTRIDGES_DIR) + "/" + cartridge, message);
    if (!machine) {
        state.SkipWithError(message.c_str());
        return;
    }
    Sound::Output output({}, std::make_unique<Counting_Device>());
    output.Open();
    if (!sound) output.Set_Muted(true);
    for (int f = 0; f < 180; ++f) {
        machine->Set_Buttons(0, f >= 60 && f < 66 ? 0x08 : 0);
        machine->Run_Frame();
        output.Pump(machine->Audio());
    }
    for (auto _ : state) {
        machine->Run_Frame();
        output.Pump(machine->Audio());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(Run_Console, nes15_sound_on, "nes15/nes15-NTSC.nes", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run_Console, nes15_sound_off, "nes15/nes15-NTSC.nes", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run_Console, croom_sound_on, "croom/croom.nes", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run_Console, croom_sound_off, "croom/croom.nes", false)->Unit(benchmark::kMicrosecond);

}  // namespace
