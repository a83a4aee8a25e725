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
  std::array<float, Total + 1> sum_y, sum_u, sum_v;
  float y_total = 0, u_total = 0, v_total = 0;
  int n = 0;
  int p = ((phase - Margin) % Phases + Phases) % Phases;
  sum_y[0] = sum_u[0] = sum_v[0] = 0;
  const auto add = [&](const std::array<Sample, Phases>& samples, int count) {
    for (int k = 0; k < count; ++k) {
      const Sample& s = samples[p];
      y_total += s.Level;
      u_total += s.U;
      v_total += s.V;
      ++n;
      sum_y[n] = y_total;
      sum_u[n] = u_total;
      sum_v[n] = v_total;
      p = p == Phases - 1 ? 0 : p + 1;
    }
  };
  add(table_[line[0] & 511], Margin);
  for (int x = 0; x < 256; ++x) add(table_[line[x] & 511], Samples_Per_Pixel);
  add(table_[line[255] & 511], Margin);
  constexpr int Step = Samples_Per_Pixel / Columns_Per_Pixel;
  constexpr float Luma_Scale = 1.0f / Luma_Samples;
  constexpr float Chroma_Scale = 2.0f / Chroma_Samples;
  const auto channel = [](float c) {
    const int level = static_cast<int>(c * 255.0f + 0.5f);
    return static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level);
  };
  for (int column = 0; column < Width; ++column) {
    // The cycles centred on the middle of the column's four samples.
    const int middle = Step * column + Step / 2 + Margin;
    const int luma_first = middle - Luma_Samples / 2, luma_last = luma_first + Luma_Samples;
    const int chroma_first = middle - Chroma_Samples / 2, chroma_last = chroma_first + Chroma_Samples;
    const float y = (sum_y[luma_last] - sum_y[luma_first]) * Luma_Scale;
    const float u = (sum_u[chroma_last] - sum_u[chroma_first]) * Chroma_Scale;
    const float v = (sum_v[chroma_last] - sum_v[chroma_first]) * Chroma_Scale;
    out[column] = channel(y + 1.140f * v) << 16 | channel(y - 0.395f * u - 0.581f * v) << 8 | channel(y + 2.032f * u);
  }
}

}  // namespace Console
