#pragma once
// The VRC7's sound: six channels of two-operator FM (a modulator whose output moves the phase of a
// carrier, which is heard), a relative of the YM2413. The program reaches 26 internal registers
// through an address port and a data port:
//   $00-$07: the custom instrument (instrument 0), two operators' settings
//     $00/$01 modulator/carrier: bit 7 tremolo, 6 vibrato, 5 sustained tone, 4 key scaling of
//             the rates, 0-3 frequency multiplier
//     $02: bits 6-7 modulator key scale level, 0-5 modulator total level (0.75 dB steps)
//     $03: bits 6-7 carrier key scale level, 4 carrier half sine, 3 modulator half sine,
//          0-2 modulator feedback
//     $04/$05 modulator/carrier attack and decay rates, $06/$07 their sustain levels and release
//   $10-$15: f-number bits 0-7   $20-$25: bit 5 sustain, 4 key on, 1-3 block, 0 f-number bit 8
//   $30-$35: bits 4-7 instrument (1-15 built in), 0-3 volume (attenuation, 3 dB steps)
// A note sounds at 49,716 Hz * f-number / 2^(19 - block) times the carrier's multiplier. The chip
// runs on its own 3.579545 MHz clock and takes 72 of its cycles for a step of all six channels:
// one step every 36 cycles of the NTSC console's processor.
//
// The tables (the quarter sine in 1/256ths of an octave of attenuation, the exponent back to a
// linear level, the key scale levels) are worked out from their formulas on first use; the built-in
// instruments are the patch set dumped from the chip, as published on the nesdev wiki.
#include <cstdint>
#include <type_traits>

#include "console/state_io.h"

namespace Console {

class Apu;

class Vrc7_Sound {
 public:
  static constexpr int Channels = 6;
  static constexpr uint32_t Cycles_Per_Step = 36;

  // Level changes go to the audio unit; channel c is heard while its expansion channel
  // Apu::Vrc7_Channel_1 + c is switched on.
  void Connect(Apu* apu) { apu_ = apu; }

  // The ports ($9010 and $9030 on the cartridge), and one internal register directly.
  void Write_Address(uint8_t value, uint64_t cycle);
  void Write_Data(uint8_t value, uint64_t cycle);
  void Write_Register(uint8_t reg, uint8_t value, uint64_t cycle);
  // Held in reset ($E000 bit 6 on the cartridge): silent, every register and the tremolo cleared
  // (the vibrato runs on), and writes ignored until let go.
  void Set_Reset(bool held, uint64_t cycle);

  void Run_To(uint64_t cycle);
  float Level() const { return level_; }
  bool Held() const { return reset_; }

  // The state: every register, each operator's phase, envelope and its stage, the feedback's last
  // two outputs, the low-frequency oscillators and the step counters. A state from before the chip
  // had its sound (Format() < 4) leaves it as after a reset, held there if `held_if_older`.
  template <class Stream, class Self>
  static void Transfer(Stream& s, Self& self, bool held_if_older = false);

  // The multiplier's doubled values (0 is one half): a note's frequency times the carrier's.
  static constexpr uint8_t Multiplier_Times_2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
  // An operator's largest output, either sign.
  static constexpr int Full_Output = 4084;
  // The low-frequency oscillators' periods in steps: tremolo 3.7 Hz, vibrato 6.4 Hz.
  static constexpr uint16_t Tremolo_Period = 13437;
  static constexpr uint16_t Vibrato_Period = 7768;

 private:
  enum Stage : uint8_t { Damp, Attack, Decay, Sustain, Release, Off };
  struct Operator {
    uint32_t phase = 0;  // 20 bits; the top 10 index the sine
    uint8_t envelope = 127;  // attenuation in 0.375 dB steps, 127 = silent
    uint8_t stage = Off;
  };
  struct Channel {
    Operator op[2];  // modulator, carrier
    int16_t feedback[2] = {};  // the modulator's last two outputs
  };

  void Step();
  void Step_Silent(uint32_t steps);
  void Key(int c, bool on);
  void Clear();
  void Report(uint64_t cycle);
  const uint8_t* Patch(int c) const;

  Apu* apu_ = nullptr;
  float level_ = 0;

  uint8_t address_ = 0;
  uint8_t custom_[8] = {};
  uint8_t fnum_low_[Channels] = {};
  uint8_t control_[Channels] = {};  // $2x: sustain, key, block, f-number bit 8
  uint8_t instrument_[Channels] = {};  // $3x
  bool reset_ = false;

  uint64_t now_ = 0;
  uint8_t into_step_ = 0;  // processor cycles since the last step, below 36
  uint32_t counter_ = 0;  // steps, for the envelopes' rates
  uint16_t tremolo_ = 0;  // position in the tremolo's period
  uint16_t vibrato_ = 0;  // position in the vibrato's period
  Channel channels_[Channels];
};

template <class Stream, class Self>
void Vrc7_Sound::Transfer(Stream& s, Self& self, bool held_if_older) {
  if constexpr (Stream::Reading) {
    if (s.Format() < 4) {
      self.Clear();
      self.reset_ = held_if_older;
      self.address_ = 0;
      self.into_step_ = 0;
      self.counter_ = 0;
      self.vibrato_ = 0;
      if (s.Clocks_Known()) self.now_ = s.Cycle();
      return;
    }
  }
  s.Value(self.address_);
  s.Value(self.custom_);
  s.Value(self.fnum_low_);
  s.Value(self.control_);
  s.Value(self.instrument_);
  s.Value(self.now_);
  s.Value(self.into_step_);
  s.Value(self.counter_);
  s.Value(self.tremolo_);
  s.Value(self.vibrato_);
  for (auto& ch : self.channels_) {
    for (auto& op : ch.op) {
      s.Value(op.phase);
      s.Value(op.envelope);
      s.Value(op.stage);
    }
    s.Value(ch.feedback);
  }
  s.Flag(self.reset_, "Vrc7 sound reset");
  if constexpr (Stream::Reading) {
    s.Check_At_Most(self.now_, State_Reader::Most_Cycles, "Vrc7 sound cycle");
    s.Check_At_Most(self.into_step_, Cycles_Per_Step - 1, "Vrc7 sound step cycle");
    s.Check_At_Most(self.tremolo_, Tremolo_Period - 1, "Vrc7 tremolo");
    s.Check_At_Most(self.vibrato_, Vibrato_Period - 1, "Vrc7 vibrato");
    bool quiet = true;  // what a reset leaves
    for (int c = 0; c < Channels; ++c) {
      s.Check_At_Most(self.control_[c], 0x3F, "Vrc7 channel control");
      quiet = quiet && self.fnum_low_[c] == 0 && self.control_[c] == 0 && self.instrument_[c] == 0;
      const auto& ch = self.channels_[c];
      for (const auto& op : ch.op) {
        s.Check_At_Most(op.phase, (1u << 20) - 1, "Vrc7 operator phase");
        s.Check_At_Most(op.envelope, 127, "Vrc7 operator envelope");
        s.Check_At_Most(op.stage, Off, "Vrc7 operator stage");
        if (op.stage == Off && op.envelope != 127) s.Refuse("Vrc7 operator envelope");
        quiet = quiet && op.stage == Off;
      }
      for (const int16_t out : ch.feedback)
        s.Check_Within(out, -Full_Output, Full_Output, "Vrc7 modulator output");
    }
    for (const uint8_t reg : self.custom_) quiet = quiet && reg == 0;
    if (self.reset_ && (!quiet || self.tremolo_ != 0 || self.address_ != 0)) s.Refuse("Vrc7 sound reset");
  }
}

}  // namespace Console
