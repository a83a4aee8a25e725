#pragma once
// The console's picture unit (2C02): registers, internal scroll registers, background and sprite
// pipelines, vertical blank and NMI, dot for dot. The picture it makes is 256 x 240 pixels, each a
// 6-bit palette-memory colour with the three emphasis bits above it.
#include <cstdint>

#include "console/board.h"
#include "console/state_io.h"

namespace Console {

class Ppu {
 public:
  static constexpr int Width = 256;
  static constexpr int Height = 240;

  explicit Ppu(Board& board);

  void Power_On();
  void Reset();  // the reset button: clears $2000/$2001, the write toggle and the odd-frame flag

  // $2000-$3FFF (only address & 7 matters). Reads have side effects ($2002, $2007).
  uint8_t Read_Register(uint16_t address);
  void Write_Register(uint16_t address, uint8_t value);

  // Advances one dot. The console calls this three times for every processor cycle, before that
  // cycle's bus access.
  void Step();

  // The /NMI output: true while the vertical-blank flag and the NMI enable are both set.
  bool Nmi() const;

  // True once after the last visible scan line has been drawn (the picture is complete).
  bool Take_Frame_Ready();

  // Pixel (x, y) is Picture()[y * Width + x]: bits 0-5 the colour, bits 6-8 the emphasis bits
  // (red, green, blue as in $2001 bits 5-7; greyscale already applied to the colour).
  const uint16_t* Picture() const;

  int Scanline() const;  // -1 (pre-render) .. 260; 261 is reported as -1
  int Dot() const;       // 0 .. 340
  uint64_t Frame() const;

  void Save_State(State_Writer& out) const;
  void Load_State(State_Reader& in);

  // (private members are the implementation's own)
};

}  // namespace Console
