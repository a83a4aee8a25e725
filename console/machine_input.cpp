// The machine's side of the devices beyond the two joypads (console/input_ports.h): plugging them
// in, the player's hand on them, and their reads, which for a Zapper look at the picture as the beam
// has drawn it up to the read.
#include "console/machine.h"

namespace Console {

void Machine::Plug(const Input_Setup& setup) {
  const Input_Setup wanted = setup.Normalized();
  if (wanted == Plugged()) return;
  if (wanted.Plain()) {
    ports_.reset();
    return;
  }
  ports_ = std::make_unique<Input_Ports>(wanted);
  ports_->Power_On();
}

void Machine::Set_Zapper(int x, int y, Trigger trigger) {
  if (!ports_) return;
  for (int port = 0; port < 2; ++port)
    if (ports_->Setup().port[port] == Port_Device::Zapper) ports_->Gun(port).Aim(x, y, trigger, cycle_);
}

void Machine::Set_Microphone(bool on) {
  if (ports_) ports_->Set_Microphone(on);
}

uint8_t Machine::Read_Port(int port) {
  const auto light = [this](const Zapper& gun) {
    if (gun.X() < 0) return false;
    const int lines = Timing_Of(region_).lines;
    // Far from the lines after the aimed pixel no colour is seen: the picture unit is caught up (which
    // splits its batch runs) only when the beam may be near them. Its place without the catch-up is
    // the dots owed on from where it stands, give or take the dot an odd frame skips.
    constexpr int Dots_Per_Line = 341, Slack = 4;
    const int frame_dots = lines * Dots_Per_Line;
    const int stands = (ppu_.Scanline() < 0 ? lines - 1 : ppu_.Scanline()) * Dots_Per_Line + ppu_.Dot();
    const int beam = static_cast<int>((stands + static_cast<int64_t>(Ppu_Owed())) % frame_dots);
    const int since = ((beam - (gun.Y() * Dots_Per_Line + gun.X() + 1)) % frame_dots + frame_dots) % frame_dots;
    if (since > Most_Light_Lines * Dots_Per_Line + Slack && since < frame_dots - Slack) return false;
    Catch_Up();
    const int line = ppu_.Scanline() < 0 ? lines - 1 : ppu_.Scanline();
    return Light_Sensed(ppu_.Picture(), line, ppu_.Dot(), lines, gun.X(), gun.Y());
  };
  const auto pull_cycles = static_cast<uint64_t>(Timing_Of(region_).cpu_hz * Zapper::Pull_Seconds);
  return ports_->Read(port, pads_[port], light, cycle_, pull_cycles);
}

}  // namespace Console
