#include "console/input_ports.h"

#include "console/palette.h"

namespace Console {

namespace {

constexpr int Width = 256;
constexpr int Height = 240;
constexpr int Dots_Per_Line = 341;

// The Four Score's report on each port: 8 bits of the joypad in it, 8 of the one behind it, then the
// signature, most significant bit first ($10 on $4016, $20 on $4017); 1s after that.
constexpr int Four_Score_Bits = 24;
constexpr uint8_t Four_Score_Signature[2] = {0x10, 0x20};

// The lines the Zapper's sensor stays lit, measured with pure white, light grey and dark grey, and
// the brightness (0-255) from which each counts.
struct Light_Level {
  int brightness;
  int lines;
};
constexpr Light_Level Light_Levels[] = {{200, Most_Light_Lines}, {128, 24}, {64, 19}};

template <class Stream, class Pad>
void Pad_State(Stream& s, Pad& pad) {
  if constexpr (Stream::Reading)
    pad.Load_State(s);
  else
    pad.Save_State(s);
}

}  // namespace

Input_Setup Input_Setup::Normalized() const {
  Input_Setup setup = *this;
  if (setup.adapter == Four_Players::Four_Score) setup.port[0] = setup.port[1] = Port_Device::Joypad;
  return setup;
}

void Zapper::Aim(int x, int y, Trigger trigger, uint64_t cycle) {
  const bool on_picture = x >= 0 && x < Width && y >= 0 && y < Height;
  x_ = static_cast<int16_t>(on_picture ? x : -1);
  y_ = static_cast<int16_t>(on_picture ? y : -1);
  if (trigger == Trigger::Pulled && trigger_ != Trigger::Pulled) pulled_at_ = cycle;
  trigger_ = trigger;
}

uint8_t Zapper::Bits(bool light, uint64_t cycle, uint64_t pull_cycles) const {
  const bool trigger =
      trigger_ == Trigger::Half || (pulled_at_ != Never && cycle >= pulled_at_ && cycle - pulled_at_ < pull_cycles);
  return static_cast<uint8_t>((light ? 0 : 0x08) | (trigger ? 0x10 : 0));
}

int Light_Lines(uint16_t pixel) {
  const uint32_t rgb = Palette::Ntsc()[pixel & (Palette::Colours - 1)];
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  const int brightness = (299 * r + 587 * g + 114 * b) / 1000;
  for (const Light_Level& level : Light_Levels)
    if (brightness >= level.brightness) return level.lines;
  return 0;
}

bool Light_Sensed(const uint16_t* picture, int line, int dot, int lines, int x, int y) {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return false;
  const int lit = Light_Lines(picture[y * Width + x]);
  if (lit == 0) return false;
  int since = (line * Dots_Per_Line + dot) - (y * Dots_Per_Line + x + 1);
  if (since < 0) since += lines * Dots_Per_Line;  // drawn in the last frame, not yet again
  return since < lit * Dots_Per_Line;
}

void Input_Ports::Power_On() {
  reads_[0] = reads_[1] = 0;
  strobe_ = false;
  extra_[0].Write_Strobe(0);
  extra_[1].Write_Strobe(0);
}

void Input_Ports::Write_Strobe(uint8_t value) {
  strobe_ = value & 1;
  if (strobe_) reads_[0] = reads_[1] = 0;
  extra_[0].Write_Strobe(value);
  extra_[1].Write_Strobe(value);
}

uint8_t Input_Ports::Four_Score_Bit(int port, Joypad& pad) {
  // While the strobe is high every joypad keeps loading, and the adapter stays at the first bit.
  if (strobe_) return pad.Read();
  const int sent = reads_[port];
  if (sent < Four_Score_Bits) ++reads_[port];
  if (sent < 8) return pad.Read();
  if (sent < 16) return extra_[port].Read();
  if (sent < Four_Score_Bits) return Four_Score_Signature[port] >> (Four_Score_Bits - 1 - sent) & 1;
  return 1;
}

// The guns' aim and trigger are the player's input, like the joypads' buttons, and travel with them;
// a trigger pull cannot lie ahead of the console's clock.
template <class Stream, class Self>
void Zapper::Transfer(Stream& s, Self& self) {
  s.Value(self.x_);
  s.Value(self.y_);
  if (self.x_ != -1 || self.y_ != -1) {
    s.Check_Within(self.x_, 0, Width - 1, "Zapper x");
    s.Check_Within(self.y_, 0, Height - 1, "Zapper y");
  }
  uint8_t trigger = static_cast<uint8_t>(self.trigger_);
  s.Value(trigger);
  s.Check_At_Most(trigger, static_cast<uint8_t>(Trigger::Pulled), "Zapper trigger");
  if constexpr (Stream::Reading) self.trigger_ = static_cast<Trigger>(trigger);
  s.Value(self.pulled_at_);
  if constexpr (Stream::Reading) {
    if (self.pulled_at_ != Never && s.Clocks_Known()) s.Check_At_Most(self.pulled_at_, s.Cycle(), "Zapper pull cycle");
  }
}

template <class Stream, class Self>
void Input_Ports::Transfer(Stream& s, Self& self) {
  uint8_t kinds[3] = {static_cast<uint8_t>(self.setup_.port[0]), static_cast<uint8_t>(self.setup_.port[1]),
                      static_cast<uint8_t>(self.setup_.adapter)};
  s.Bytes(kinds, sizeof kinds);
  s.Check_At_Most(kinds[0], static_cast<uint8_t>(Port_Device::Zapper), "Input port 1 device");
  s.Check_At_Most(kinds[1], static_cast<uint8_t>(Port_Device::Zapper), "Input port 2 device");
  s.Check_At_Most(kinds[2], static_cast<uint8_t>(Four_Players::Famicom), "Input adapter");
  if constexpr (Stream::Reading) {
    self.setup_.port[0] = static_cast<Port_Device>(kinds[0]);
    self.setup_.port[1] = static_cast<Port_Device>(kinds[1]);
    self.setup_.adapter = static_cast<Four_Players>(kinds[2]);
    // A Zapper behind the Four Score cannot be.
    if (!(self.setup_.Normalized() == self.setup_)) s.Refuse("Input port devices");
  }
  Pad_State(s, self.extra_[0]);
  Pad_State(s, self.extra_[1]);
  Zapper::Transfer(s, self.zapper_[0]);
  Zapper::Transfer(s, self.zapper_[1]);
  s.Bytes(self.reads_, sizeof self.reads_);
  for (const uint8_t sent : self.reads_) s.Check_At_Most(sent, Four_Score_Bits, "Input Four Score bits");
  s.Flag(self.strobe_, "Input strobe");
  s.Flag(self.microphone_, "Input microphone");
}


void Input_Ports::Save_State(State_Writer& out) const { Transfer(out, *this); }
void Input_Ports::Load_State(State_Reader& in) { Transfer(in, *this); }

}  // namespace Console
