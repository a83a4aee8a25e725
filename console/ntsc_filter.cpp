#include "console/ntsc_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/palette.h"

namespace Console {

namespace {

// Outside the 256 pixels the line goes on in its edge pixels' colours, so that the first and last
// columns are decoded from whole cycles too.
constexpr int Margin = Ntsc_Filter::Chroma_Samples / 2;
constexpr int Line_Samples = 256 * Ntsc_Filter::Samples_Per_Pixel;

uint32_t Channel(double c) {
  return static_cast<uint32_t>(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5);
}

}  // namespace

Ntsc_Filter::Ntsc_Filter() {
  for (int pixel = 0; pixel < 512; ++pixel) {
    for (int phase = 0; phase < Phases; ++phase) {
      const double level = Composite_Level(static_cast<uint16_t>(pixel), phase);
      // Phase p sits at 45 - 30p degrees from +U (the burst, -U, is the phase of hue 8).
      const double angle = (45.0 - 30.0 * phase) * std::numbers::pi / 180.0;
      table_[pixel][phase] = {static_cast<float>(level), static_cast<float>(level * std::cos(angle)),
                              static_cast<float>(level * std::sin(angle))};
    }
  }
}

void Ntsc_Filter::Render(const uint16_t* picture, int first_phase, uint32_t* out) const {
  for (int y = 0; y < Height; ++y)
    Render_Line(picture + static_cast<size_t>(y) * 256, (first_phase + Line_Advance * y) % Phases,
                out + static_cast<size_t>(y) * Width);
}

void Ntsc_Filter::Render_Line(const uint16_t* line, int phase, uint32_t* out) const {
  // Running sums of the signal and of its products with the carrier over the line and its margins:
  // the sums over any stretch of samples are then two subtractions.
  constexpr int Total = Line_Samples + 2 * Margin;
  std::array<double, Total + 1> sum_y, sum_u, sum_v;
  sum_y[0] = sum_u[0] = sum_v[0] = 0;
  int p = ((phase - Margin) % Phases + Phases) % Phases;
  for (int n = 0; n < Total; ++n) {
    const int x = std::clamp(n - Margin, 0, Line_Samples - 1) / Samples_Per_Pixel;
    const Sample& s = table_[line[x] & 511][p];
    sum_y[n + 1] = sum_y[n] + s.Level;
    sum_u[n + 1] = sum_u[n] + s.U;
    sum_v[n + 1] = sum_v[n] + s.V;
    if (++p == Phases) p = 0;
  }
  constexpr int Step = Samples_Per_Pixel / Columns_Per_Pixel;
  for (int column = 0; column < Width; ++column) {
    // The cycles centred on the middle of the column's four samples.
    const int middle = Step * column + Step / 2 + Margin;
    const int luma_first = middle - Luma_Samples / 2, luma_last = luma_first + Luma_Samples;
    const int chroma_first = middle - Chroma_Samples / 2, chroma_last = chroma_first + Chroma_Samples;
    const double y = (sum_y[luma_last] - sum_y[luma_first]) / Luma_Samples;
    const double u = (sum_u[chroma_last] - sum_u[chroma_first]) * (2.0 / Chroma_Samples);
    const double v = (sum_v[chroma_last] - sum_v[chroma_first]) * (2.0 / Chroma_Samples);
    out[column] = Channel(y + 1.140 * v) << 16 | Channel(y - 0.395 * u - 0.581 * v) << 8 | Channel(y + 2.032 * u);
  }
}

}  // namespace Console
