#pragma once
// The picture as a television makes it from the console's composite signal. The picture unit does
// not produce colours: for each pixel it puts out eight samples of a square wave between two levels
// (its colour generator has 12 phases per cycle of the 3.58 MHz colour subcarrier, and a pixel lasts
// 8 of them), dimmed by the emphasis bits while their own waves are high. This filter builds that
// signal line by line from the picture unit's 9-bit pixels and decodes it the way the built-in
// palette decodes one colour: luma is the mean over one subcarrier cycle (12 samples) around each
// point, the colour's U and V its fundamental over two cycles there against the burst. Solid areas
// therefore come out in exactly the palette's colours, while at every change of colour the cycles
// straddle neighbouring pixels: the fringes, the dot pattern that moves with the phase of each line, and the colour that
// fine stripes of grey take on, as on a television fed by the console's composite output.
#include <array>
#include <cstdint>

namespace Console {

class Ntsc_Filter {
 public:
  static constexpr int Phases = 12;             // of the colour generator, per subcarrier cycle
  static constexpr int Samples_Per_Pixel = 8;   // generator phases a pixel lasts
  static constexpr int Columns_Per_Pixel = 2;   // output columns: one every four samples
  static constexpr int Width = 256 * Columns_Per_Pixel;
  static constexpr int Height = 240;
  // Luma is the mean over one subcarrier cycle (which takes the chroma out of it); the chroma is
  // measured over two, as a television's narrower colour band does: fringes spread over about three
  // pixels at half the strength that one cycle would give them.
  static constexpr int Luma_Samples = Phases;
  static constexpr int Chroma_Samples = 2 * Phases;
  // A line lasts 341 pixels, 2728 samples: each starts 4 phases after the one above.
  static constexpr int Line_Advance = (341 * Samples_Per_Pixel) % Phases;

  Ntsc_Filter();

  // The whole picture (256 x 240 pixels, colour | emphasis << 6) into Width x Height 0xRRGGBB
  // colours; line 0's first sample is at phase first_phase (0-11), each line below Line_Advance later.
  void Render(const uint16_t* picture, int first_phase, uint32_t* out) const;
  // One line of 256 pixels into Width colours, its first sample at the given phase.
  void Render_Line(const uint16_t* line, int phase, uint32_t* out) const;

  // The phase of line 0 in a frame. With rendering on, every other frame is one pixel short, so
  // the frames alternate between two phases (4 phases apart).
  static int Frame_Phase(long long frame) { return (frame & 1) != 0 ? Line_Advance : 0; }

 private:
  // For each pixel value and phase: the signal level and its products with the demodulating
  // carrier's cosine and sine.
  struct Sample {
    float Level, U, V;
  };
  std::array<std::array<Sample, Phases>, 512> table_;
};

}  // namespace Console
