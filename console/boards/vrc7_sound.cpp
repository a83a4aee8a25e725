#include "console/boards/vrc7_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/apu.h"

namespace Console {

namespace {

// Six carriers at full output swing twelve times as far as one; one carrier at full output swings
// (top to bottom) as far as one of the console's pulse channels at volume 15.
constexpr float Unit_Level = static_cast<float>(95.88 * 15 / (8128.0 + 1500.0) / (2.0 * Vrc7_Sound::Full_Output));

constexpr uint64_t Longest_Catch_Up = 1u << 22;

// The built-in instruments 1-15, eight register bytes each in the order of $00-$07: the patch set
// dumped from the chip, as published on the nesdev wiki.
constexpr uint8_t Builtin[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},  // 1 buzzy bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},  // 2 guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},  // 3 wurly
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},  // 4 flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // 5 clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},  // 6 synth
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // 7 trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},  // 8 organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},  // 9 bells
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},  // 10 vibes
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // 11 vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},  // 12 tutti
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},  // 13 fretless
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},  // 14 synth bass
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},  // 15 sweep
};

// Patch byte 0/1 bits.
constexpr uint8_t Tremolo_Bit = 0x80, Vibrato_Bit = 0x40, Sustained_Bit = 0x20, Key_Scale_Rate_Bit = 0x10;
// $2x bits.
constexpr uint8_t Sustain_Bit = 0x20, Key_Bit = 0x10;

// The tremolo's depth: 4.8 dB, in envelope steps of 0.375 dB.
constexpr int Tremolo_Depth = 13;
// The vibrato's shape over its period, in 1/256ths of the f-number: about 14 cents either way.
constexpr int Vibrato_Shape[8] = {0, 1, 2, 1, 0, -1, -2, -1};

// The release rate after key-off with the channel's sustain bit set, and that of a tone without
// the sustained flag; the damping of a sounding note at a new key-on.
constexpr int Sustain_Release_Rate = 5, Percussive_Release_Rate = 7, Damp_Rate = 12;

struct Tables {
  // -log2(sin) of a quarter sine in 256 steps, in 1/256ths (of a factor of two).
  uint16_t log_sin[256];
  // 2^(i/256) - 1, in 1/1024ths: back from the logarithm to a level.
  uint16_t exponent[256];
  // Key scale level at block 7 by the top four bits of the f-number, in 0.75 dB: 6 dB an octave.
  uint8_t key_scale[16];
};

Tables Make_Tables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    const double angle = (2 * i + 1) * std::numbers::pi / 1024;
    t.log_sin[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin(angle)) * 256));
    t.exponent[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1) * 1024));
  }
  for (int n = 1; n < 16; ++n)
    t.key_scale[n] = static_cast<uint8_t>(24 + std::ceil(8 * std::log2(static_cast<double>(n)) - 1e-9));
  return t;
}

// Worked out when a chip first steps rather than at the program's start, which every program
// linking the boards would pay for (a start-up initialiser here also made the audio unit's
// benchmark loop of every board markedly slower).
const Tables& The_Tables() {
  static const Tables tables = Make_Tables();
  return tables;
}

// The envelope's steps at each counter tick, by the rate's low two bits.
constexpr uint8_t Rate_Pattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};

// Steps of 0.375 dB at this count for an effective rate of 0-63: below 52 a step at most every
// 2^(13 - rate / 4) counts; above, up to four steps each count.
int Envelope_Steps(int rate, uint32_t counter) {
  if (rate == 0) return 0;
  const int coarse = rate >> 2, fine = rate & 3;
  if (coarse < 13) {
    const int shift = 13 - coarse;
    if (counter & ((1u << shift) - 1)) return 0;
    return Rate_Pattern[fine][(counter >> shift) & 7];
  }
  return Rate_Pattern[fine][counter & 7] << (coarse - 13);
}

// One operator's output at its phase plus `offset` (in 1/1024ths of a turn) under `attenuation`
// (0.375 dB steps): a sine, or only its upper half.
int Output(const Tables& tables, uint32_t phase, int offset, bool half_sine, int attenuation) {
  const int index = (static_cast<int>(phase >> 10) + offset) & 1023;
  const bool negative = index & 512;
  if (half_sine && negative) return 0;
  const int quarter = (index & 256) ? 255 - (index & 255) : index & 255;
  const int log = tables.log_sin[quarter] + (attenuation << 4);
  if (log >> 8 >= 13) return 0;
  const int level = ((tables.exponent[255 - (log & 255)] + 1024) << 1) >> (log >> 8);
  return negative ? -level : level;
}

}  // namespace

const uint8_t* Vrc7_Sound::Patch(int c) const {
  const int instrument = instrument_[c] >> 4;
  return instrument == 0 ? custom_ : Builtin[instrument - 1];
}

void Vrc7_Sound::Write_Address(uint8_t value, uint64_t cycle) {
  Run_To(cycle);
  if (!reset_) address_ = value;
}

void Vrc7_Sound::Write_Data(uint8_t value, uint64_t cycle) { Write_Register(address_, value, cycle); }

void Vrc7_Sound::Write_Register(uint8_t reg, uint8_t value, uint64_t cycle) {
  Run_To(cycle);
  if (reset_) return;
  const int c = reg & 15;
  if (reg <= 0x07) {
    custom_[reg] = value;
  } else if (c < Channels) {
    switch (reg & 0xF0) {
      case 0x10: fnum_low_[c] = value; break;
      case 0x20: {
        const bool was_on = control_[c] & Key_Bit;
        control_[c] = value & 0x3F;
        if (was_on != ((value & Key_Bit) != 0)) Key(c, !was_on);
        break;
      }
      case 0x30: instrument_[c] = value; break;
    }
  }
}

void Vrc7_Sound::Set_Reset(bool held, uint64_t cycle) {
  Run_To(cycle);
  if (held) {
    Clear();
    Report(now_);
  }
  reset_ = held;
}

void Vrc7_Sound::Clear() {
  address_ = 0;
  std::fill(std::begin(custom_), std::end(custom_), 0);
  std::fill(std::begin(fnum_low_), std::end(fnum_low_), 0);
  std::fill(std::begin(control_), std::end(control_), 0);
  std::fill(std::begin(instrument_), std::end(instrument_), 0);
  for (Channel& ch : channels_) ch = Channel{};
  tremolo_ = 0;
}

// Key-on damps what still sounds, then restarts both operators' phases and attacks; key-off
// releases both.
void Vrc7_Sound::Key(int c, bool on) {
  for (Operator& op : channels_[c].op) {
    if (on) op.stage = Damp;
    else if (op.stage != Off) op.stage = Release;
  }
}

void Vrc7_Sound::Run_To(uint64_t target) {
  if (target < now_ || target - now_ > Longest_Catch_Up) now_ = target;
  while (now_ < target) {
    const uint32_t to_step = Cycles_Per_Step - into_step_;
    if (target - now_ < to_step) {
      into_step_ = static_cast<uint8_t>(into_step_ + (target - now_));
      now_ = target;
      return;
    }
    now_ += to_step;
    into_step_ = 0;
    bool silent = true;
    for (const Channel& ch : channels_)
      silent = silent && ch.op[0].stage == Off && ch.op[1].stage == Off;
    if (silent) {
      // Nothing sounds and nothing can start before the next write: every step up to the target
      // at once.
      const uint64_t more = (target - now_) / Cycles_Per_Step;
      Step_Silent(static_cast<uint32_t>(more + 1));
      Report(now_);
      now_ += more * Cycles_Per_Step;
    } else {
      Step();
      Report(now_);
    }
  }
}

void Vrc7_Sound::Step_Silent(uint32_t steps) {
  counter_ += steps;
  vibrato_ = static_cast<uint16_t>((vibrato_ + steps) % Vibrato_Period);
  if (!reset_) tremolo_ = static_cast<uint16_t>((tremolo_ + steps) % Tremolo_Period);
  for (Channel& ch : channels_) {
    ch.feedback[1] = steps == 1 ? ch.feedback[0] : int16_t{0};
    ch.feedback[0] = 0;
  }
  level_ = 0;
}

void Vrc7_Sound::Step() {
  const Tables& tables = The_Tables();
  ++counter_;
  vibrato_ = static_cast<uint16_t>((vibrato_ + 1) % Vibrato_Period);
  tremolo_ = static_cast<uint16_t>((tremolo_ + 1) % Tremolo_Period);
  const int tremolo_position = tremolo_ * 26 / Tremolo_Period;
  const int tremolo = tremolo_position <= Tremolo_Depth ? tremolo_position : 26 - tremolo_position;
  const int vibrato = Vibrato_Shape[vibrato_ * 8 / Vibrato_Period];

  int sum = 0;
  for (int c = 0; c < Channels; ++c) {
    Channel& ch = channels_[c];
    const uint8_t* patch = Patch(c);
    const int fnum = fnum_low_[c] | (control_[c] & 1) << 8;
    const int block = control_[c] >> 1 & 7;
    const int key_scale = std::max(0, tables.key_scale[fnum >> 5] - 8 * (7 - block));
    int attenuation[2];
    for (int o = 0; o < 2; ++o) {
      Operator& op = ch.op[o];
      const uint8_t flags = patch[o];
      const int rate_offset = ((block << 1) | (fnum >> 8)) >> ((flags & Key_Scale_Rate_Bit) ? 0 : 2);
      const auto effective = [&](int rate) { return rate == 0 ? 0 : std::min(63, 4 * rate + rate_offset); };
      const int attack = patch[4 + o] >> 4, decay = patch[4 + o] & 15;
      const int sustain_level = (patch[6 + o] >> 4) * 8, release = patch[6 + o] & 15;
      const bool sustained = flags & Sustained_Bit;
      int env = op.envelope;
      switch (op.stage) {
        case Damp:
          if (env < 127) env = std::min(127, env + Envelope_Steps(effective(Damp_Rate), counter_));
          if (env >= 127) {
            op.phase = 0;
            op.stage = Attack;
          }
          break;
        case Attack: {
          const int rate = effective(attack);
          if (rate >= 60) env = 0;
          else env = std::max(0, env - (((env + 1) * Envelope_Steps(rate, counter_) + 7) >> 3));
          if (env == 0) op.stage = Decay;
          break;
        }
        case Decay:
          env = std::min(127, env + Envelope_Steps(effective(decay), counter_));
          if (env >= sustain_level) op.stage = Sustain;
          break;
        case Sustain:
          if (!sustained) env = std::min(127, env + Envelope_Steps(effective(release), counter_));
          break;
        case Release: {
          const int rate = (control_[c] & Sustain_Bit) ? Sustain_Release_Rate
                           : sustained                 ? release
                                                       : Percussive_Release_Rate;
          env = std::min(127, env + Envelope_Steps(effective(rate), counter_));
          break;
        }
        case Off: break;
      }
      if (env >= 127 && (op.stage == Sustain || op.stage == Release)) op.stage = Off;
      op.envelope = static_cast<uint8_t>(env);
      if (op.stage != Off) {
        const int f = (flags & Vibrato_Bit) ? fnum + fnum * vibrato / 256 : fnum;
        op.phase = (op.phase + ((static_cast<uint32_t>(f) * Multiplier_Times_2[flags & 15]) << block)) & 0xFFFFF;
      }
      const int scale = (o == 0 ? patch[2] : patch[3]) >> 6;
      const int level = o == 0 ? (patch[2] & 0x3F) * 2 : (instrument_[c] & 15) * 8;
      attenuation[o] = env + level + (scale == 0 ? 0 : (key_scale << 1) >> (3 - scale)) +
                       ((flags & Tremolo_Bit) ? tremolo : 0);
    }
    const Operator& modulator = ch.op[0];
    const Operator& carrier = ch.op[1];
    const int feedback = patch[3] & 7;
    const int self = feedback ? (ch.feedback[0] + ch.feedback[1]) >> (9 - feedback) : 0;
    const int modulation = modulator.stage == Off || modulator.envelope >= 127
                               ? 0
                               : Output(tables, modulator.phase, self, patch[3] & 0x08, attenuation[0]);
    ch.feedback[1] = ch.feedback[0];
    ch.feedback[0] = static_cast<int16_t>(modulation);
    if (carrier.stage == Off || carrier.envelope >= 127) continue;
    const int out = Output(tables, carrier.phase, modulation >> 1, patch[3] & 0x10, attenuation[1]);
    if (apu_ == nullptr || apu_->Expansion_Channel_Enabled(Apu::Vrc7_Channel_1 + c)) sum += out;
  }
  level_ = static_cast<float>(sum) * Unit_Level;
}

void Vrc7_Sound::Report(uint64_t cycle) {
  if (apu_) apu_->Expansion_Level(cycle, level_);
}

}  // namespace Console
