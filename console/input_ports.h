#pragma once
// What is plugged into the console beyond the two standard joypads: a Zapper in either controller
// port, and for four players either the NES Four Score (both ports, pads 3 and 4 after pads 1 and 2
// on bit 0, then a signature) or the Famicom's way (pads 3 and 4 on the expansion port's bit 1, and
// the second controller's microphone on $4016 bit 2). The machine asks this only while something of
// it is plugged in; with the two joypads alone it reads them as it always has.
#include <cstdint>

#include "console/joypad.h"
#include "console/state_io.h"

namespace Console {

// What a controller port holds.
enum class Port_Device : uint8_t { Joypad, Zapper };
// How a third and fourth joypad reach the console.
enum class Four_Players : uint8_t { None, Four_Score, Famicom };

struct Input_Setup {
  Port_Device port[2] = {Port_Device::Joypad, Port_Device::Joypad};
  Four_Players adapter = Four_Players::None;
  bool operator==(const Input_Setup&) const = default;
  // The two joypads alone.
  bool Plain() const { return *this == Input_Setup{}; }
  // As the console can hold it: the Four Score fills both ports and passes only their data bit, so
  // no Zapper can sit behind it.
  Input_Setup Normalized() const;
};

// The Zapper's trigger as the player holds it.
enum class Trigger : uint8_t { Released, Half, Pulled };

// The light gun. Its light sense (bit 3, 0 while light is seen) and its trigger (bit 4): the switch
// reads 1 while the trigger is held half-way, and a full pull gives 1 until the gun's capacitor has
// charged through the console's pull-up, about 100 ms after the pull, then 0 again however long the
// trigger stays in.
class Zapper {
 public:
  static constexpr double Pull_Seconds = 0.1;

  // x, y: the picture's pixel aimed at; outside 0..255, 0..239 the gun sees no picture.
  void Aim(int x, int y, Trigger trigger, uint64_t cycle);
  int X() const { return x_; }
  int Y() const { return y_; }
  // Bits 3 and 4 of a read at `cycle`, with `light` the sensor's view then; pull_cycles: the
  // processor cycles of Pull_Seconds.
  uint8_t Bits(bool light, uint64_t cycle, uint64_t pull_cycles) const;

  template <class Stream, class Self>
  static void Transfer(Stream& s, Self& self);

 private:
  int16_t x_ = -1, y_ = -1;
  Trigger trigger_ = Trigger::Released;
  static constexpr uint64_t Never = ~uint64_t{0};
  uint64_t pulled_at_ = Never;  // the cycle count of the last full pull
};

// Lines the sensor stays lit after the beam drew a pixel of this colour (bits 0-5 the colour, 6-8
// the emphasis), from the colour's brightness: about 26 for white, 24 for light grey, 19 for dark
// grey; 0 for a colour too dark to be seen.
int Light_Lines(uint16_t pixel);
constexpr int Most_Light_Lines = 26;
// Whether a Zapper aimed at (x, y) sees light with the beam at (line, dot), line 0 .. lines - 1 of
// the frame (the pre-render line last): the pixel is lit from the dot that drew it (dot x + 1 of line
// y) for its Light_Lines, over the frame's end into the next one. `picture` is the picture unit's,
// which holds this frame's pixels where the beam has passed and the last frame's where it has not.
bool Light_Sensed(const uint16_t* picture, int line, int dot, int lines, int x, int y);

class Input_Ports {
 public:
  explicit Input_Ports(const Input_Setup& setup) : setup_(setup.Normalized()) {}
  const Input_Setup& Setup() const { return setup_; }

  void Power_On();
  // The joypads beyond the two in the ports: 0 is joypad 3, 1 joypad 4.
  void Set_Buttons(int extra, uint8_t bits) { extra_[extra].Set_Buttons(bits); }
  Zapper& Gun(int port) { return zapper_[port]; }
  void Set_Microphone(bool on) { microphone_ = on; }

  void Write_Strobe(uint8_t value);
  // Bits 0-4 of a read of $4016 (port 0) or $4017 (port 1): `pad` is the joypad in that port (or the
  // Famicom's built-in one), `light` what a Zapper there sees (asked only for a Zapper).
  template <class Light>
  uint8_t Read(int port, Joypad& pad, Light&& light, uint64_t cycle, uint64_t pull_cycles) {
    uint8_t bits = 0;
    if (setup_.adapter == Four_Players::Four_Score)
      return Four_Score_Bit(port, pad);
    if (setup_.port[port] == Port_Device::Zapper)
      bits |= zapper_[port].Bits(light(zapper_[port]), cycle, pull_cycles);
    // A Famicom's joypads are wired in; an NES port holds one thing.
    if (setup_.port[port] == Port_Device::Joypad || setup_.adapter == Four_Players::Famicom) bits |= pad.Read();
    if (setup_.adapter == Four_Players::Famicom) {
      bits |= static_cast<uint8_t>(extra_[port].Read() << 1);
      if (port == 0 && microphone_) bits |= 0x04;
    }
    return bits;
  }

  void Save_State(State_Writer& out) const;
  void Load_State(State_Reader& in);

 private:
  template <class Stream, class Self>
  static void Transfer(Stream& s, Self& self);
  uint8_t Four_Score_Bit(int port, Joypad& pad);

  Input_Setup setup_;
  Joypad extra_[2];
  Zapper zapper_[2];
  uint8_t reads_[2] = {};  // the Four Score's bits sent on each port since the strobe, at most 24
  bool strobe_ = false;
  bool microphone_ = false;
};

}  // namespace Console
