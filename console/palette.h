#pragma once
// The colours of the console's picture: a pixel (6-bit palette-memory colour | emphasis << 6) becomes
// 0xRRGGBB. The built-in palette is decoded from the picture unit's NTSC signal levels; a palette file
// of the common format (64 or 512 RGB triples) can replace it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Console {

// The picture unit's composite output for a pixel (colour | emphasis << 6) at colour-generator phase
// 0-11, normalised so that the level of $1D is 0 and of $20 is 1.
double Composite_Level(uint16_t pixel, int phase);

class Palette {
 public:
  static constexpr int Colours = 512;          // 64 colours times 8 emphasis combinations
  static constexpr size_t Small_File = 192;    // 64 RGB triples; emphasis is derived
  static constexpr size_t Large_File = 1536;   // 512 RGB triples, emphasis combination e at 64 * e

  Palette();  // the NTSC palette

  static const std::array<uint32_t, Colours>& Ntsc();

  // Replaces the colours with a palette file's; a file of another size is refused with a message
  // and the colours stay as they were.
  bool Load(std::span<const uint8_t> file, std::string& message);
  bool Load_File(const std::string& path, std::string& message);
  void Use_Ntsc() { rgb_ = Ntsc(); }

  uint32_t Rgb(uint16_t pixel) const { return rgb_[pixel & (Colours - 1)]; }
  // count pixels of a picture to colours.
  void Convert(const uint16_t* picture, uint32_t* out, size_t count) const;

  bool operator==(const Palette&) const = default;

 private:
  std::array<uint32_t, Colours> rgb_;
};

}  // namespace Console
