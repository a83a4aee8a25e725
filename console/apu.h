#pragma once
// The console's audio unit (2A03 sound): two pulse channels, triangle, noise, delta modulation and
// the frame counter, clocked once per processor cycle; its mixed output is band-limited and
// resampled to the output device's rate.
#include <cstddef>
#include <cstdint>

#include "console/state_io.h"

namespace Console {

class Apu {
 public:
  enum Channel { Pulse_1, Pulse_2, Triangle, Noise, Dmc, Channel_Count };

  Apu();

  void Power_On();
  void Reset();

  // $4000-$4013, $4015 and $4017.
  void Write_Register(uint16_t address, uint8_t value);
  // $4015; bit 5 comes from the open bus.
  uint8_t Read_Status(uint8_t open_bus);

  void Clock();  // one processor cycle
  bool Irq() const;  // frame-counter or DMC interrupt line

  // Delta-modulation sample fetches. While Dmc_Fetch_Pending() the console stalls the processor as
  // the hardware does, reads Dmc_Fetch_Address() through the processor's memory map and hands the byte
  // over with Dmc_Fetch_Done().
  bool Dmc_Fetch_Pending() const;
  uint16_t Dmc_Fetch_Address() const;
  void Dmc_Fetch_Done(uint8_t value);

  // Output. Defaults: 48,000 Hz, output on, every channel on, volume 1.
  void Set_Sample_Rate(int hz);
  void Set_Output_Enabled(bool on);  // off: no samples are made (the chip itself still runs)
  void Set_Rate_Adjust(double factor);  // dynamic rate control; clamped to 0.995 .. 1.005
  void Set_Channel_Enabled(Channel channel, bool on);
  void Set_Volume(double volume);  // 0 .. 1

  // Signed 16-bit mono samples made so far; the buffer keeps at most about one second and drops the
  // oldest beyond that, so a caller that never takes samples cannot make it grow without bound.
  size_t Samples_Available() const;
  size_t Take_Samples(int16_t* out, size_t max);

  void Save_State(State_Writer& out) const;
  void Load_State(State_Reader& in);
};

}  // namespace Console
