// The cartridges' sound chips as the audio unit mixes them: a tone of known period at its pitch,
// its level against one of the console's pulse channels, the channel switches, and the state.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <memory>
#include <vector>

#include "apu_fixture.h"
#include "console/apu.h"
#include "console/board.h"
#include "support/console_image.h"

namespace {

using namespace Apu_Test;
using Console::Apu;

constexpr size_t Fft_Size = 65536;
constexpr size_t Settle = 4800;

struct Write {
  uint16_t address;
  uint8_t value;
};

struct Chip {
  Apu apu;
  std::unique_ptr<Console::Board> board;
  explicit Chip(int mapper) {
    std::string message;
    const Console_Test::Bytes file = Console_Test::Ines(mapper, 8, 16).Build();
    Console::Cartridge_Image image = Console_Test::Parse(file);
    board = Console::Make_Board(image, message);
    EXPECT_TRUE(board) << message;
    board->Connect_Sound(apu);
  }
  // Board writes land at the audio unit's present cycle, as the console makes them.
  uint64_t cycle = 0;
  void Apply(const std::vector<Write>& writes) {
    for (const Write& w : writes) board->Cpu_Write(w.address, w.value, cycle);
  }
  std::vector<double> Run(uint64_t cycles) {
    std::vector<double> s = Render(apu, cycles);
    cycle += cycles;
    return s;
  }
};

struct Tone_Case {
  const char* name;
  int mapper;
  std::vector<Write> writes;
  double hz;
  double level;  // fundamental against the console's pulse at volume 15, 50 % duty; 0: not checked
};

std::vector<Write> S5b_Square(int channel, int period, uint8_t volume) {
  const auto c = static_cast<uint8_t>(channel);
  return {{0xC000, static_cast<uint8_t>(2 * c)},     {0xE000, static_cast<uint8_t>(period & 0xFF)},
          {0xC000, static_cast<uint8_t>(2 * c + 1)}, {0xE000, static_cast<uint8_t>(period >> 8)},
          {0xC000, 7},                               {0xE000, static_cast<uint8_t>(0x3F & ~(1 << c))},
          {0xC000, static_cast<uint8_t>(8 + c)},     {0xE000, volume}};
}

std::vector<Write> Vrc6_Channel(uint16_t base, uint8_t control, int period) {
  return {{base, control},
          {static_cast<uint16_t>(base + 1), static_cast<uint8_t>(period & 0xFF)},
          {static_cast<uint16_t>(base + 2), static_cast<uint8_t>(0x80 | period >> 8)}};
}

// Namco 163: internal RAM through $F800 (address, auto-increment) and $4800. A 32-sample wave at
// address 0: 16 samples of 15, then 16 of 0; channel 8 (at $78) plays it with frequency `frequency`
// at volume 15; `channels` are enabled (the others silent).
std::vector<Write> N163_Square(uint32_t frequency, int channels) {
  std::vector<Write> w = {{0xF800, 0x80}};
  for (int i = 0; i < 16; ++i) w.push_back({0x4800, static_cast<uint8_t>(i < 8 ? 0xFF : 0x00)});
  w.push_back({0xF800, 0x80 | 0x78});
  for (uint8_t byte : {static_cast<uint8_t>(frequency), uint8_t{0}, static_cast<uint8_t>(frequency >> 8), uint8_t{0},
                       static_cast<uint8_t>(0xE0 | (frequency >> 16 & 3)), uint8_t{0}, uint8_t{0},
                       static_cast<uint8_t>(0x0F | (channels - 1) << 4)})
    w.push_back({0x4800, byte});
  return w;
}
double N163_Hz(uint32_t frequency, int channels) { return frequency * Cpu_Hz / (15.0 * 65536 * 32 * channels); }

// An MMC5 pulse: 50 % duty, length counter halted, constant volume.
std::vector<Write> Mmc5_Pulse(int channel, int period, uint8_t volume) {
  const auto base = static_cast<uint16_t>(0x5000 + 4 * channel);
  return {{0x5015, 0x03},
          {base, static_cast<uint8_t>(0xB0 | volume)},
          {static_cast<uint16_t>(base + 2), static_cast<uint8_t>(period & 0xFF)},
          {static_cast<uint16_t>(base + 3), static_cast<uint8_t>(0x08 | period >> 8)}};
}

// Mapper 26 swaps the low address lines: $x001 and $x002 trade places.
std::vector<Write> Swapped(std::vector<Write> writes) {
  for (Write& w : writes) {
    const int low = w.address & 3;
    if (low == 1 || low == 2) w.address = static_cast<uint16_t>((w.address & ~3) | (3 - low));
  }
  return writes;
}

namespace Vrc7_Test {

// VRC7: an internal register through the address port $9010 and the data port $9030.
void Set(std::vector<Write>& w, uint8_t reg, uint8_t value) {
  w.push_back({0x9010, reg});
  w.push_back({0x9030, value});
}

// A sine: the custom instrument with a modulator that never leaves silence (attack rate 0) and a
// sustained carrier of multiplier `multiplier`, at once at full level and held there.
std::vector<Write> Sine_Instrument(uint8_t multiplier, bool half_sine = false) {
  std::vector<Write> w;
  const uint8_t patch[8] = {0x21, static_cast<uint8_t>(0x20 | multiplier), 0x00,
                            static_cast<uint8_t>(half_sine ? 0x10 : 0x00), 0x00, 0xF0, 0x00, 0x00};
  for (uint8_t r = 0; r < 8; ++r) Set(w, r, patch[r]);
  return w;
}

// A note on channel c: instrument, volume (attenuation in 3 dB steps), f-number and block, keyed
// on (with the channel's sustain bit if asked); `before` comes first (an instrument's registers).
std::vector<Write> Note(int c, int instrument, int volume, int fnum, int block, std::vector<Write> before = {},
                        bool sustain = false) {
  std::vector<Write> w = std::move(before);
  const auto ch = static_cast<uint8_t>(c);
  Set(w, static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>(instrument << 4 | volume));
  Set(w, static_cast<uint8_t>(0x10 + ch), static_cast<uint8_t>(fnum & 0xFF));
  Set(w, static_cast<uint8_t>(0x20 + ch),
      static_cast<uint8_t>((sustain ? 0x20 : 0) | 0x10 | block << 1 | (fnum >> 8 & 1)));
  return w;
}

// The note's frequency: the chip's step rate (the processor's clock / 36) * f-number /
// 2^(19 - block), times the carrier's multiplier (given doubled: 1 is one half).
double Hz(int fnum, int block, int multiplier_times_2) {
  return Cpu_Hz / 36 * fnum * std::pow(2.0, block) / std::pow(2.0, 19) * multiplier_times_2 / 2;
}

}  // namespace Vrc7_Test

// The console's pulse 1 at volume 15, 50 % duty, at the frequency nearest to hz.
double Pulse_Fundamental(double hz) {
  Apu apu;
  const int period = static_cast<int>(std::lround(Cpu_Hz / (16 * hz))) - 1;
  for (Write w : std::initializer_list<Write>{{0x4015, 0x01},
                                              {0x4000, 0xBF},
                                              {0x4001, 0x08},
                                              {0x4002, static_cast<uint8_t>(period & 0xFF)},
                                              {0x4003, static_cast<uint8_t>(period >> 8)}})
    apu.Write_Register(w.address, w.value);
  const std::vector<double> s = Render(apu, Cycles_For(1.5));
  const double found = Strongest_Near(s, Settle, Fft_Size, Cpu_Hz / (16.0 * (period + 1)), 0.02);
  return Component(s, Settle, Fft_Size, found);
}

// The fundamental of a wave held at each level for an equal time, per unit of level.
double Held_Fundamental(const std::vector<double>& levels) {
  const double n = static_cast<double>(levels.size());
  std::complex<double> sum = 0;
  for (size_t k = 0; k < levels.size(); ++k) sum += levels[k] * std::polar(1.0, -2 * std::numbers::pi * k / n);
  const double x = std::numbers::pi / n;
  return std::abs(sum) / n * std::sin(x) / x;
}

// The sawtooth adds its rate on every second of 14 clocks and empties on the fourteenth; the
// output is the accumulator's top five bits: a rate of 42 holds 0, 5, 10, 15, 21, 26, 31 two clocks
// each. Its fundamental against a square of 15 (the console's pulse at 15, 50 % duty).
double Sawtooth_42_Level() {
  const std::vector<double> saw = {0, 0, 5, 5, 10, 10, 15, 15, 21, 21, 26, 26, 31, 31};
  const std::vector<double> square = {15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0};
  return Held_Fundamental(saw) / Held_Fundamental(square);
}

TEST(ExpansionSound, ToneHasItsPitchAndLevel) {
  const std::vector<Tone_Case> cases = {
      {"5B square A, period 0x0FE", 69, S5b_Square(0, 0x0FE, 15), Cpu_Hz / (32.0 * 0x0FE), 1.0},
      {"5B square B, period 0x1C0", 69, S5b_Square(1, 0x1C0, 15), Cpu_Hz / (32.0 * 0x1C0), 1.0},
      {"5B square C, period 0x050", 69, S5b_Square(2, 0x050, 15), Cpu_Hz / (32.0 * 0x050), 1.0},
      // 3 dB a volume step: 12 is 9 dB below 15.
      {"5B square A at volume 12", 69, S5b_Square(0, 0x0FE, 12), Cpu_Hz / (32.0 * 0x0FE), std::pow(10.0, -9.0 / 20)},
      {"VRC6a pulse 1, duty 8/16", 24, Vrc6_Channel(0x9000, 0x7F, 0x0FD), Cpu_Hz / (16.0 * 0x0FE), 1.0},
      {"VRC6a pulse 2, duty 8/16", 24, Vrc6_Channel(0xA000, 0x7F, 0x1AB), Cpu_Hz / (16.0 * 0x1AC), 1.0},
      {"VRC6a pulse 1 at volume 6", 24, Vrc6_Channel(0x9000, 0x76, 0x0FD), Cpu_Hz / (16.0 * 0x0FE), 6.0 / 15},
      {"VRC6b pulse 1, duty 8/16", 26, Swapped(Vrc6_Channel(0x9000, 0x7F, 0x0FD)), Cpu_Hz / (16.0 * 0x0FE), 1.0},
      {"N163 one channel", 19, N163_Square(0x2000, 1), N163_Hz(0x2000, 1), 1.0},
      {"N163 one channel, higher", 19, N163_Square(0x7000, 1), N163_Hz(0x7000, 1), 1.0},
      // Two channels take turns at the output: each is updated and heard half as often.
      {"N163 two channels", 19, N163_Square(0x4000, 2), N163_Hz(0x4000, 2), 0.5},
      {"N163 eight channels", 19, N163_Square(0x20000, 8), N163_Hz(0x20000, 8), 1.0 / 8},
      {"MMC5 pulse 1", 5, Mmc5_Pulse(0, 0x0FD, 15), Cpu_Hz / (16.0 * 0x0FE), 1.0},
      {"MMC5 pulse 2", 5, Mmc5_Pulse(1, 0x1AB, 15), Cpu_Hz / (16.0 * 0x1AC), 1.0},
      {"MMC5 pulse 1 at volume 5", 5, Mmc5_Pulse(0, 0x0FD, 5), Cpu_Hz / (16.0 * 0x0FE), 5.0 / 15},
      // Periods below 8 are not silenced, as the console's pulses are.
      {"MMC5 pulse 2, period 6", 5, Mmc5_Pulse(1, 6, 15), Cpu_Hz / (16.0 * 7), 0},
      {"VRC6a sawtooth", 24, Vrc6_Channel(0xB000, 0x2A, 0x0FD), Cpu_Hz / (14.0 * 0x0FE), Sawtooth_42_Level()},
      {"VRC6b sawtooth", 26, Swapped(Vrc6_Channel(0xB000, 0x2A, 0x1AB)), Cpu_Hz / (14.0 * 0x1AC),
       Sawtooth_42_Level()},
      // Built-in instruments with a carrier multiplier of 1 and no vibrato: 5 clarinet, 8 organ.
      {"VRC7 clarinet, channel 1", 85, Vrc7_Test::Note(0, 5, 0, 0x120, 4), Vrc7_Test::Hz(0x120, 4, 2), 0},
      {"VRC7 organ, channel 6", 85, Vrc7_Test::Note(5, 8, 2, 0x1AB, 3), Vrc7_Test::Hz(0x1AB, 3, 2), 0},
      {"VRC7 clarinet, high", 85, Vrc7_Test::Note(2, 5, 0, 0x0B5, 7), Vrc7_Test::Hz(0x0B5, 7, 2), 0},
      // A carrier alone at full level swings as far as the console's pulse at 15: its fundamental
      // is pi / 4 of the square's.
      {"VRC7 sine, multiplier 2", 85, Vrc7_Test::Note(3, 0, 0, 0x100, 4, Vrc7_Test::Sine_Instrument(2)),
       Vrc7_Test::Hz(0x100, 4, 4), std::numbers::pi / 4},
      // 3 dB a volume step: 4 is 12 dB below 0.
      {"VRC7 sine at volume 4", 85, Vrc7_Test::Note(1, 0, 4, 0x100, 4, Vrc7_Test::Sine_Instrument(1)),
       Vrc7_Test::Hz(0x100, 4, 2), std::numbers::pi / 4 * std::pow(10.0, -12.0 / 20)},
  };
  for (const Tone_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip(c.mapper);
    for (const Write& w : c.writes) chip.board->Cpu_Write(w.address, w.value, 0);
    const std::vector<double> s = chip.Run(Cycles_For(1.5));
    ASSERT_GE(s.size(), Settle + Fft_Size);
    const double found = Strongest_Near(s, Settle, Fft_Size, c.hz, 0.02);
    EXPECT_NEAR(found / c.hz, 1.0, 0.005) << found << " Hz";
    const double rms = std::sqrt(Energy(s, Settle, Settle + Fft_Size) / Fft_Size);
    const double fundamental = Component(s, Settle, Fft_Size, found);
    EXPECT_GT(4 * fundamental / Fft_Size, 0.5 * rms);
    if (c.level > 0) {
      const double ratio = fundamental / Pulse_Fundamental(c.hz);
      EXPECT_NEAR(ratio / c.level, 1.0, 0.03) << "level " << ratio;
    }
  }
}

TEST(ExpansionSound, ChannelSwitchesSilenceTheirChannel) {
  struct Case {
    int mapper;
    std::vector<Write> writes;
    Apu::Expansion_Channel channel;
  };
  const std::vector<Case> cases = {
      {24, Vrc6_Channel(0x9000, 0x7F, 0x0FD), Apu::Vrc6_Pulse_1},
      {24, Vrc6_Channel(0xA000, 0x7F, 0x0FD), Apu::Vrc6_Pulse_2},
      {24, Vrc6_Channel(0xB000, 0x2A, 0x0FD), Apu::Vrc6_Sawtooth},
      {69, S5b_Square(0, 0x0FE, 15), Apu::S5b_Square_A},
      {69, S5b_Square(1, 0x0FE, 15), Apu::S5b_Square_B},
      {69, S5b_Square(2, 0x0FE, 15), Apu::S5b_Square_C},
      {19, N163_Square(0x2000, 1), Apu::N163_Channel_8},
      {5, Mmc5_Pulse(0, 0x0FD, 15), Apu::Mmc5_Pulse_1},
      {5, Mmc5_Pulse(1, 0x0FD, 15), Apu::Mmc5_Pulse_2},
      {85, Vrc7_Test::Note(0, 0, 0, 0x100, 4, Vrc7_Test::Sine_Instrument(1)), Apu::Vrc7_Channel_1},
      {85, Vrc7_Test::Note(1, 5, 0, 0x120, 4), Apu::Vrc7_Channel_2},
      {85, Vrc7_Test::Note(2, 8, 0, 0x120, 4), Apu::Vrc7_Channel_3},
      {85, Vrc7_Test::Note(3, 0, 0, 0x0C0, 5, Vrc7_Test::Sine_Instrument(2)), Apu::Vrc7_Channel_4},
      {85, Vrc7_Test::Note(4, 5, 0, 0x1A0, 3), Apu::Vrc7_Channel_5},
      {85, Vrc7_Test::Note(5, 4, 0, 0x120, 4), Apu::Vrc7_Channel_6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    Chip chip(c.mapper);
    for (const Write& w : c.writes) chip.board->Cpu_Write(w.address, w.value, 0);
    EXPECT_GT(Peak(chip.Run(Cycles_For(0.2)), 4800), 1000);
    for (int other = 0; other < Apu::Expansion_Channel_Count; ++other)
      if (other != c.channel) chip.apu.Set_Expansion_Channel_Enabled(other, false);
    EXPECT_GT(Peak(chip.Run(Cycles_For(0.2)), 4800), 1000) << "the other switches leave it on";
    chip.apu.Set_Expansion_Channel_Enabled(c.channel, false);
    EXPECT_LE(Peak(chip.Run(Cycles_For(0.3)), 9600), 1);
  }
}

// A state taken mid-tone and loaded into a second console runs on to the same state, and one
// holding a value the chip cannot hold is refused.
TEST(ExpansionSound, StateCarriesTheChip) {
  const auto save = [](const Console::Board& board) {
    std::vector<uint8_t> bytes;
    Console::State_Writer out(bytes);
    board.Save_State(out);
    return bytes;
  };
  for (int mapper : {5, 19, 24, 69, 85}) {
    SCOPED_TRACE(mapper);
    Chip a(mapper), b(mapper);
    // VRC7: a tone with vibrato and tremolo (4 flute) and a percussive one (2 guitar) mid-note.
    std::vector<Write> vrc7 = Vrc7_Test::Note(0, 4, 1, 0x123, 4);
    for (const Write& w : Vrc7_Test::Note(4, 2, 0, 0x0AB, 5)) vrc7.push_back(w);
    const std::vector<Write> writes = mapper == 69   ? S5b_Square(1, 0x123, 14)
                                      : mapper == 24 ? Vrc6_Channel(0xB000, 0x20, 0x123)
                                      : mapper == 19 ? N163_Square(0x1234, 3)
                                      : mapper == 85 ? vrc7
                                                     : Mmc5_Pulse(1, 0x123, 9);
    for (const Write& w : writes) a.board->Cpu_Write(w.address, w.value, 0);
    a.Run(12345);
    const std::vector<uint8_t> state = save(*a.board);
    Console::State_Reader in(state);
    b.board->Load_State(in);
    ASSERT_FALSE(in.Failed());
    std::vector<uint8_t> apu_state;
    Console::State_Writer apu_out(apu_state);
    a.apu.Save_State(apu_out);
    Console::State_Reader apu_in(apu_state);
    b.apu.Load_State(apu_in);
    b.cycle = a.cycle;
    a.Run(54321);
    b.Run(54321);
    EXPECT_EQ(save(*a.board), save(*b.board));

    // The last byte is the sound chip's last field (a flag or a timer's high byte): 0xFF is never held.
    std::vector<uint8_t> bad = state;
    bad.back() = 0xFF;
    Console::State_Reader bad_in(bad);
    Chip c(mapper);
    c.board->Load_State(bad_in);
    EXPECT_TRUE(bad_in.Failed());
    EXPECT_FALSE(bad_in.Reason().empty());
  }
}

// VRC7: the timbre follows the custom instrument's registers. A carrier alone is a pure sine at its
// multiple of the note; the modulator adds side bands at the carrier's frequency plus and minus
// multiples of its own; the carrier's half sine (the lower half silent) has the rectified sine's
// second harmonic, 2 / (3 pi) against its fundamental's 1 / 2.
TEST(ExpansionSound, Vrc7CustomInstrumentShapesTheTimbre) {
  using namespace Vrc7_Test;
  const double base = Hz(0x100, 4, 2);  // multiplier 1
  struct Case {
    const char* name;
    std::vector<Write> instrument;
    double carrier_hz;
    double third_of_base_at_most, third_of_base_at_least;  // the component at 3 * base against the carrier
    double carrier_second_harmonic;  // against the carrier; < 0: not checked
  };
  std::vector<Write> modulated = Sine_Instrument(2);
  Set(modulated, 0x00, 0x21);  // modulator: multiplier 1
  Set(modulated, 0x02, 0x20);  // total level 32 (24 dB down)
  Set(modulated, 0x04, 0xF0);  // attack at once, no decay
  const std::vector<Case> cases = {
      {"modulator off", Sine_Instrument(2), 2 * base, 0.002, 0, 0.002},
      {"modulator on", modulated, 2 * base, 1, 0.1, -1},
      {"carrier half sine", Sine_Instrument(2, true), 2 * base, 0.002, 0, 4 / (3 * std::numbers::pi)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip(85);
    chip.apu.Set_Filter(Apu::Filter::None);
    for (const Write& w : Note(0, 0, 0, 0x100, 4, c.instrument)) chip.board->Cpu_Write(w.address, w.value, 0);
    const std::vector<double> s = chip.Run(Cycles_For(1.5));
    const double carrier = Component(s, Settle, Fft_Size, c.carrier_hz);
    ASSERT_GT(carrier, 0);
    const double third = Component(s, Settle, Fft_Size, 3 * base) / carrier;
    EXPECT_LE(third, c.third_of_base_at_most);
    EXPECT_GE(third, c.third_of_base_at_least);
    if (c.carrier_second_harmonic >= 0) {
      const double second = Component(s, Settle, Fft_Size, 2 * c.carrier_hz) / carrier;
      if (c.carrier_second_harmonic < 0.01) EXPECT_LE(second, c.carrier_second_harmonic);
      else EXPECT_NEAR(second / c.carrier_second_harmonic, 1.0, 0.05) << second;
    }
  }
}

// VRC7: after key-off a note fades to silence at its release rate; the channel's sustain bit holds
// it longer (the slower release rate 5 in place of the instrument's).
TEST(ExpansionSound, Vrc7KeyOffReleases) {
  using namespace Vrc7_Test;
  const auto rms = [](const std::vector<double>& s, size_t from, size_t to) {
    return std::sqrt(Energy(s, from, to) / static_cast<double>(to - from));
  };
  double held_after[2] = {};
  for (const bool sustain : {false, true}) {
    SCOPED_TRACE(sustain);
    Chip chip(85);
    chip.Apply(Note(0, 5, 0, 0x120, 4, {}, sustain));  // 5 clarinet: a sustained tone
    const std::vector<double> on = chip.Run(Cycles_For(0.5));
    const double sounding = rms(on, on.size() - 4800, on.size());
    EXPECT_GT(sounding, 300);
    std::vector<Write> off;
    Set(off, 0x20, static_cast<uint8_t>((sustain ? 0x20 : 0) | 4 << 1 | 1));  // key bit cleared
    chip.Apply(off);
    const std::vector<double> after = chip.Run(Cycles_For(3.0));
    const double early = rms(after, 0, 2400), later = rms(after, 4800, 7200);
    EXPECT_LT(later, early);
    EXPECT_LT(early, sounding * 1.05);
    held_after[sustain] = later / sounding;
    EXPECT_LE(Peak(after, after.size() - 4800), 1) << "silent in the end";
  }
  EXPECT_GT(held_after[1], 2 * held_after[0]);
}

// VRC7: $E000 bit 6 holds the chip in reset: silent, its registers cleared and writes ignored
// while held; after it is let go a note needs its registers written again.
TEST(ExpansionSound, Vrc7ResetSilencesAndClears) {
  using namespace Vrc7_Test;
  Chip chip(85);
  chip.Apply(Note(0, 0, 0, 0x100, 4, Sine_Instrument(1)));
  EXPECT_GT(Peak(chip.Run(Cycles_For(0.2)), 4800), 1000);
  chip.Apply({{0xE000, 0xC0}});
  EXPECT_LE(Peak(chip.Run(Cycles_For(0.3)), 9600), 1);
  chip.Apply(Note(1, 5, 0, 0x120, 4));  // ignored
  EXPECT_LE(Peak(chip.Run(Cycles_For(0.3)), 4800), 1);
  chip.Apply({{0xE000, 0x80}});
  std::vector<Write> key;  // the key alone: the instrument and f-number are gone
  Set(key, 0x20, 0x18);
  chip.Apply(key);
  EXPECT_LE(Peak(chip.Run(Cycles_For(0.3)), 4800), 1);
  chip.Apply(Note(1, 5, 0, 0x120, 4));
  EXPECT_GT(Peak(chip.Run(Cycles_For(0.3)), 4800), 300);
}

// VRC7: a board state from before the chip had its sound (the console's state version 3, which
// ends at the board's $E000) is read, leaving the chip as after a reset; a state holding what the
// chip cannot hold is refused naming the field.
TEST(ExpansionSound, Vrc7StatesOfOlderVersionsAndRefusals) {
  using namespace Vrc7_Test;
  const auto save = [](const Console::Board& board) {
    std::vector<uint8_t> bytes;
    Console::State_Writer out(bytes);
    board.Save_State(out);
    return bytes;
  };
  // The chip's part of the state: its address, 8 + 3 * 6 registers, its cycle, the cycles into
  // a step, the step counter, the two oscillators, six channels of two operators (phase, envelope,
  // stage) and two feedback outputs, and the reset flag.
  constexpr size_t Sound_Bytes = 1 + 8 + 18 + 8 + 1 + 4 + 2 + 2 + 6 * (2 * 6 + 4) + 1;
  Chip playing(85);
  playing.Apply(Note(0, 5, 0, 0x120, 4));
  playing.Run(20000);
  const std::vector<uint8_t> state = save(*playing.board);
  ASSERT_GT(state.size(), Sound_Bytes);

  std::vector<uint8_t> older(state.begin(), state.end() - Sound_Bytes);
  Chip loaded(85);
  loaded.Apply(Note(1, 0, 0, 0x100, 4, Sine_Instrument(1)));
  loaded.Run(20000);
  Console::State_Reader in(older);
  in.Set_Format(3);
  loaded.board->Load_State(in);
  EXPECT_FALSE(in.Failed()) << in.Reason();
  EXPECT_TRUE(in.At_End());
  EXPECT_LE(Peak(loaded.Run(Cycles_For(0.3)), 4800), 1);
  // Read as the newest format the same bytes are short.
  Console::State_Reader short_in(older);
  Chip other(85);
  other.board->Load_State(short_in);
  EXPECT_TRUE(short_in.Failed());

  const size_t chip_at = state.size() - Sound_Bytes;
  const size_t operator_at = chip_at + 1 + 8 + 18 + 8 + 1 + 4 + 2 + 2;  // channel 1's modulator
  struct Edit {
    size_t at;
    uint8_t value;
    const char* reason;
  };
  const Edit edits[] = {
      {chip_at + 1 + 8 + 6, 0x40, "Vrc7 channel control"},
      {chip_at + 1 + 8 + 18 + 8, 36, "Vrc7 sound step cycle"},
      {operator_at + 3, 0x10, "Vrc7 operator phase"},
      {operator_at + 4, 128, "Vrc7 operator envelope"},
      {operator_at + 5, 6, "Vrc7 operator stage"},
      {state.size() - 1, 1, "Vrc7 sound reset"},  // held, yet $E000 does not say so
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.reason);
    std::vector<uint8_t> bad = state;
    bad[e.at] = e.value;
    Console::State_Reader bad_in(bad);
    Chip c(85);
    c.board->Load_State(bad_in);
    EXPECT_TRUE(bad_in.Failed());
    EXPECT_EQ(bad_in.Reason(), e.reason);
  }
}

// MMC5 PCM: in read mode a read of $8000-$BFFF sets the level as a write of the same value to
// $5011 does in write mode.
TEST(ExpansionSound, Mmc5PcmReadModeSetsTheLevelAsAWriteDoes) {
  Chip written(5), read(5);
  written.Apply({{0x5011, 0x90}});
  read.Apply({{0x5102, 2}, {0x5103, 1}, {0x5114, 0x00}, {0x8123, 0x90}, {0x5010, 0x01}});
  read.board->Cpu_Read(0x8123, 0);
  const std::vector<double> a = written.Run(Cycles_For(0.05)), b = read.Run(Cycles_For(0.05));
  EXPECT_GT(Peak(a), 1000);
  EXPECT_EQ(a, b);
}

// Tools look at memory without what a read does: the Namco 163's data port does not move on, and
// the MMC5's PCM read mode takes no level from a look at its ROM and its interrupt stays pending.
TEST(ExpansionSound, PeeksLeaveTheChipsAsTheyWere) {
  Chip n163(19);
  n163.Apply({{0xF800, 0x80 | 0x10}, {0x4800, 0x11}, {0x4800, 0x22}, {0xF800, 0x80 | 0x10}});
  EXPECT_EQ(n163.board->Cpu_Peek(0x4800, 0), 0x11);
  EXPECT_EQ(n163.board->Cpu_Peek(0x4800, 0), 0x11) << "a look does not move the address on";
  EXPECT_EQ(n163.board->Cpu_Read(0x4800, 0), 0x11);
  EXPECT_EQ(n163.board->Cpu_Read(0x4800, 0), 0x22) << "a read does";

  Chip looked(5), plain(5);
  for (Chip* chip : {&looked, &plain})
    chip->Apply({{0x5102, 2}, {0x5103, 1}, {0x5114, 0x00}, {0x8123, 0x90}, {0x5010, 0x01}});
  EXPECT_EQ(looked.board->Cpu_Peek(0x8123, 0), 0x90);
  EXPECT_EQ(looked.board->Cpu_Peek(0x5010, 0), 0x01) << "read mode, no interrupt";
  EXPECT_EQ(looked.Run(Cycles_For(0.05)), plain.Run(Cycles_For(0.05))) << "no level taken from a look";
}

}  // namespace
