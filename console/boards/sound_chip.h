#pragma once
// A cartridge's sound chip on its own, for a board that is not that chip's cartridge (the music
// player board): the chip answers the processor's accesses at the addresses its own cartridge
// decodes, runs on the processor's clock and hands its level to the audio unit.
#include <cstdint>
#include <memory>

#include "console/boards/board_state.h"
#include "console/state_io.h"

namespace Console {

class Apu;

class Sound_Chip {
 public:
  virtual ~Sound_Chip() = default;
  virtual void Connect(Apu* apu) = 0;
  // A processor write to $4020-$FFFF; false when the address is none of the chip's registers.
  virtual bool Write(uint16_t address, uint8_t value, uint64_t cycle) = 0;
  // A processor read; false when the chip does not answer at the address.
  virtual bool Read(uint16_t address, uint8_t& value) { return false; }
  // Works the chip's output out up to the cycle (Expansion_Sound::Sound_To).
  virtual void Run_To(uint64_t cycle) = 0;
  // The chip's state, through its own Transfer list; a refused state leaves the chip as it was.
  virtual void Save_State(State_Writer& out) const = 0;
  virtual void Load_State(State_Reader& in) = 0;
};

// What each chip's adapter shares: the chip object (a class with Connect, Run_To and a static
// Transfer list), its connection, its running and its state; the adapter adds its addresses.
template <class Sound>
class Sound_Chip_Of : public Sound_Chip {
 public:
  void Connect(Apu* apu) override { sound_.Connect(apu); }
  void Run_To(uint64_t cycle) override { sound_.Run_To(cycle); }
  void Save_State(State_Writer& out) const override { Sound::Transfer(out, sound_); }
  void Load_State(State_Reader& in) override {
    Read_Or_Keep(in, [this](auto& stream) { Sound::Transfer(stream, sound_); });
  }

 protected:
  Sound sound_;
};

// Each in its board's file. The VRC6's registers as on the VRC6a (mapper 24), the 5B's at $C000
// (select) and $E000 (data), the Namco 163's at $4800 (data) and $F800 (address), the MMC5's at
// $5000-$5015.
std::unique_ptr<Sound_Chip> Make_Vrc6_Sound();
std::unique_ptr<Sound_Chip> Make_S5b_Sound();
std::unique_ptr<Sound_Chip> Make_N163_Sound();
std::unique_ptr<Sound_Chip> Make_Mmc5_Sound();

}  // namespace Console
