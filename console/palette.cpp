#include "console/palette.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace Console {

namespace {

// Output voltages of the 2C02 into a terminated 75-ohm load, by luma level 0-3: the low level of
// the colour square wave (and of colour $xD), the high level (and of colour $x0).
constexpr double Level_Low[4] = {0.228, 0.312, 0.552, 0.880};
constexpr double Level_High[4] = {0.616, 0.840, 1.100, 1.100};
constexpr double Black = 0.312;  // the level of $1D (and of $xE/$xF)
constexpr double White = 1.100;  // the level of $20
// An emphasis bit attenuates the signal while its colour wave is high.
constexpr double Emphasis_Attenuation = 0.746;
// Emphasis bits 0-2 (red, green, blue) use the waves of hues $C, $4 and $8.
constexpr int Emphasis_Hue[3] = {12, 4, 8};
// A palette file of 64 colours gets its emphasis by dimming the other two channels per set bit.
constexpr double File_Emphasis_Dim = 0.8;

// The colour generator has 12 phases per colour-burst cycle; wave k (hues 1-12) is high for six
// consecutive phases, each wave one phase earlier than the one before.
bool Wave_High(int hue, int phase) { return (phase + hue - 1) % 12 < 6; }

double Signal(int colour, int emphasis, int phase) {
  int hue = colour & 0x0F, level = (colour >> 4) & 3;
  if (hue >= 0x0E) return Black;
  double volts;
  if (hue == 0)
    volts = Level_High[level];
  else if (hue == 0x0D)
    volts = Level_Low[level];
  else
    volts = Wave_High(hue, phase) ? Level_High[level] : Level_Low[level];
  for (int bit = 0; bit < 3; ++bit)
    if ((emphasis & (1 << bit)) && Wave_High(Emphasis_Hue[bit], phase)) volts *= Emphasis_Attenuation;
  return volts;
}

uint32_t Pack(double r, double g, double b) {
  auto channel = [](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Decodes one colour as a television does: luma is the mean over a cycle, the chroma's U and V its
// fundamental, measured against the burst (the phase of hue 8, which is -U).
uint32_t Decode(int colour, int emphasis) {
  double y = 0, u = 0, v = 0;
  for (int phase = 0; phase < 12; ++phase) {
    double s = (Signal(colour, emphasis, phase) - Black) / (White - Black);
    // Hue k's wave centres on the angle 30k - 60 degrees from +U, so phase p sits at 45 - 30p.
    double angle = (45.0 - 30.0 * phase) * std::numbers::pi / 180.0;
    y += s;
    u += s * std::cos(angle);
    v += s * std::sin(angle);
  }
  y /= 12;
  u *= 2.0 / 12;
  v *= 2.0 / 12;
  return Pack(y + 1.140 * v, y - 0.395 * u - 0.581 * v, y + 2.032 * u);
}

std::array<uint32_t, Palette::Colours> Make_Ntsc() {
  std::array<uint32_t, Palette::Colours> table{};
  for (int emphasis = 0; emphasis < 8; ++emphasis)
    for (int colour = 0; colour < 64; ++colour) table[emphasis * 64 + colour] = Decode(colour, emphasis);
  return table;
}

}  // namespace

double Composite_Level(uint16_t pixel, int phase) {
  return (Signal(pixel & 0x3F, (pixel >> 6) & 7, phase) - Black) / (White - Black);
}

Palette::Palette() : rgb_(Ntsc()) {}

const std::array<uint32_t, Palette::Colours>& Palette::Ntsc() {
  static const std::array<uint32_t, Colours> table = Make_Ntsc();
  return table;
}

bool Palette::Load(std::span<const uint8_t> file, std::string& message) {
  if (file.size() != Small_File && file.size() != Large_File) {
    message = "A palette file holds 192 bytes (64 colours) or 1536 bytes (512 colours); this one holds " +
              std::to_string(file.size()) + " bytes.";
    return false;
  }
  auto triple = [&](size_t i) {
    return static_cast<uint32_t>(file[3 * i] << 16 | file[3 * i + 1] << 8 | file[3 * i + 2]);
  };
  if (file.size() == Large_File) {
    for (int i = 0; i < Colours; ++i) rgb_[i] = triple(i);
    return true;
  }
  for (int emphasis = 0; emphasis < 8; ++emphasis) {
    double dim[3] = {1, 1, 1};  // red, green, blue
    for (int bit = 0; bit < 3; ++bit)
      if (emphasis & (1 << bit))
        for (int c = 0; c < 3; ++c)
          if (c != bit) dim[c] *= File_Emphasis_Dim;
    for (int colour = 0; colour < 64; ++colour) {
      uint32_t rgb = triple(colour);
      // The black columns carry no emphasis.
      if ((colour & 0x0F) >= 0x0E) {
        rgb_[emphasis * 64 + colour] = rgb;
        continue;
      }
      rgb_[emphasis * 64 + colour] =
          Pack((rgb >> 16) / 255.0 * dim[0], ((rgb >> 8) & 0xFF) / 255.0 * dim[1], (rgb & 0xFF) / 255.0 * dim[2]);
    }
  }
  return true;
}

bool Palette::Load_File(const std::string& path, std::string& message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "The palette file " + path + " cannot be read.";
    return false;
  }
  // Read at most one byte more than the largest format, enough to refuse anything bigger.
  std::vector<uint8_t> data(Large_File + 1);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  if (data.size() > Large_File) {
    message = "A palette file holds 192 bytes (64 colours) or 1536 bytes (512 colours); " + path +
              " is larger.";
    return false;
  }
  return Load(data, message);
}

void Palette::Convert(const uint16_t* picture, uint32_t* out, size_t count) const {
  // Four colours are looked up before any is stored: a store cannot change the table then, so the
  // lookups need not wait for the stores.
  const uint32_t* table = rgb_.data();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32_t a = table[picture[i] & (Colours - 1)], b = table[picture[i + 1] & (Colours - 1)];
    const uint32_t c = table[picture[i + 2] & (Colours - 1)], d = table[picture[i + 3] & (Colours - 1)];
    out[i] = a;
    out[i + 1] = b;
    out[i + 2] = c;
    out[i + 3] = d;
  }
  for (; i < count; ++i) out[i] = table[picture[i] & (Colours - 1)];
}

}  // namespace Console
