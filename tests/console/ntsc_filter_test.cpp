// The NTSC composite filter: solid colours against the published signal model (levels into a 75-ohm
// load, square-wave chroma of 12 phases, emphasis attenuation), the colour artifacts at edges and in
// fine stripes, and how they follow the phase of each line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "console/ntsc_filter.h"
#include "console/palette.h"

namespace {

using Console::Ntsc_Filter;

// The levels as the nesdev wiki's "NTSC video" page gives them (volts, terminated), by luma row.
constexpr double Low[4] = {0.228, 0.312, 0.552, 0.880};
constexpr double High[4] = {0.616, 0.840, 1.100, 1.100};
constexpr double Black = 0.312;
constexpr double White = 1.100;
constexpr double Attenuation = 0.746;

int Channel(double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); }

// A signal that is `high` for six of the twelve phases and `low` for the rest, centred on `degrees`
// from +U, decoded: luma the mean, the chroma's amplitude the square wave's fundamental over twelve
// samples, (high - low) * 2/12 * 2 (cos 15 + cos 45 + cos 75 degrees).
uint32_t Expected(double low, double high, double degrees)
{
    const double l = (low - Black) / (White - Black), h = (high - Black) / (White - Black);
    const double y = (l + h) / 2;
    const double amplitude = (h - l) * 2.0 / 12 * 2 *
                             (std::cos(15 * std::numbers::pi / 180) + std::cos(45 * std::numbers::pi / 180) +
                              std::cos(75 * std::numbers::pi / 180));
    const double u = amplitude * std::cos(degrees * std::numbers::pi / 180);
    const double v = amplitude * std::sin(degrees * std::numbers::pi / 180);
    return static_cast<uint32_t>(Channel(y + 1.140 * v) << 16 | Channel(y - 0.395 * u - 0.581 * v) << 8 |
                                 Channel(y + 2.032 * u));
}

void Expect_Close(uint32_t actual, uint32_t expected, int tolerance = 1)
{
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), tolerance) << std::hex << "got " << actual << ", expected " << expected;
    }
}

std::vector<uint32_t> Filtered(const std::vector<uint16_t>& picture, int phase = 0)
{
    static const Ntsc_Filter filter;
    std::vector<uint32_t> out(static_cast<size_t>(Ntsc_Filter::Width) * Ntsc_Filter::Height);
    filter.Render(picture.data(), phase, out.data());
    return out;
}

std::vector<uint16_t> Solid(uint16_t pixel) { return std::vector<uint16_t>(256 * 240, pixel); }

TEST(Ntsc_Filter, SolidColoursComeOutAsTheSignalModelSays)
{
    struct Case {
        uint16_t pixel;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x20, 0xFFFFFF},  // white: the highest level at every phase
        {0x0F, 0x000000},  // the black columns
        {0x1D, 0x000000},
        {0x00, Expected(High[0], High[0], 0)},  // greys: one level, no chroma
        {0x10, Expected(High[1], High[1], 0)},
        {0x2D, Expected(Low[2], Low[2], 0)},
        // Hue k's wave centres on 30k - 60 degrees from +U: hue 8 on -U (the burst), hue 2 on +U.
        {0x28, Expected(Low[2], High[2], 180)},
        {0x16, Expected(Low[1], High[1], 120)},
        {0x02, Expected(Low[0], High[0], 0)},
        {0x3B, Expected(Low[3], High[3], 270)},
        // Emphasis: red (bit 0) dims white while hue $C's wave is high, which puts the chroma
        // opposite hue $C, on hue 6; green and blue (bits 1, 2) likewise use hues 4 and 8.
        {0x20 | 1 << 6, Expected(White * Attenuation, White, 120)},
        {0x20 | 2 << 6, Expected(White * Attenuation, White, 240)},
        {0x20 | 4 << 6, Expected(White * Attenuation, White, 0)},
        // A grey under red emphasis, and the black columns, which carry none.
        {0x00 | 1 << 6, Expected(High[0] * Attenuation, High[0], 120)},
        {0x0F | 7 << 6, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel $" << std::hex << c.pixel);
        const std::vector<uint32_t> out = Filtered(Solid(c.pixel), 0);
        // Every column of every line: a solid area has no artifacts whatever the phase.
        for (size_t i = 0; i < out.size(); i += 97) Expect_Close(out[i], c.expected);
    }
}

TEST(Ntsc_Filter, EverySolidColourIsTheBuiltInPalettesColour)
{
    const auto& palette = Console::Palette::Ntsc();
    const Ntsc_Filter filter;
    std::vector<uint16_t> line(256);
    std::vector<uint32_t> out(Ntsc_Filter::Width);
    for (uint16_t pixel = 0; pixel < 512; ++pixel) {
        std::fill(line.begin(), line.end(), pixel);
        for (int phase = 0; phase < 12; phase += 5) {
            filter.Render_Line(line.data(), phase, out.data());
            for (int column : {0, 1, 255, 256, 511}) Expect_Close(out[column], palette[pixel]);
        }
    }
}

TEST(Ntsc_Filter, AnEdgeFringesWithinTwoCyclesAndNoFurther)
{
    // Blue ($12) on the left half, orange ($27) on the right: a change at sample 1024.
    std::vector<uint16_t> picture(256 * 240);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 256) < 128 ? 0x12 : 0x27;
    const std::vector<uint32_t> out = Filtered(picture);
    const auto& palette = Console::Palette::Ntsc();
    for (int y : {0, 1, 2, 100}) {
        SCOPED_TRACE(y);
        const uint32_t* line = &out[static_cast<size_t>(y) * Ntsc_Filter::Width];
        // A column decodes the 24 samples (two cycles) around its middle for its colour, 12 for its
        // brightness: clear of the edge by 12 samples (a pixel and a half), it is the solid colour.
        for (int column = 0; column <= 252; ++column) Expect_Close(line[column], palette[0x12]);
        for (int column = 259; column < 512; ++column) Expect_Close(line[column], palette[0x27]);
        // The colour's two cycles reach the edge from a pixel and a half away, where the brightness's
        // one cycle does not yet: a tint of the other side on either.
        EXPECT_NE(line[253], palette[0x12]);
        EXPECT_NE(line[258], palette[0x27]);
        // Right at the edge the cycles hold both: a colour that is neither.
        const uint32_t at_edge = line[256];
        EXPECT_NE(at_edge, palette[0x12]);
        EXPECT_NE(at_edge, palette[0x27]);
    }
}

int Chroma(uint32_t rgb)
{
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF), b = static_cast<int>(rgb & 0xFF);
    return std::max({r, g, b}) - std::min({r, g, b});
}

TEST(Ntsc_Filter, FineGreyStripesTakeOnColourThatMovesWithTheLinesPhase)
{
    // Columns of white and black, two pixels each: no chroma in the picture, but a pattern of 32
    // samples whose harmonics fall near the subcarrier, as on a television.
    std::vector<uint16_t> picture(256 * 240);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 256 / 2) % 2 == 0 ? 0x20 : 0x0F;
    const std::vector<uint32_t> out = Filtered(picture);
    int most = 0;
    for (int column = 16; column < 496; ++column) most = std::max(most, Chroma(out[static_cast<size_t>(column)]));
    EXPECT_GT(most, 40) << "stripes of grey stay grey: a blur, not a composite signal";
    // Each line starts 4 phases after the one above: lines 0, 1 and 2 differ, line 3 repeats line 0.
    const auto line = [&](int y) {
        return std::vector<uint32_t>(out.begin() + y * Ntsc_Filter::Width, out.begin() + (y + 1) * Ntsc_Filter::Width);
    };
    EXPECT_NE(line(0), line(1));
    EXPECT_NE(line(1), line(2));
    EXPECT_NE(line(0), line(2));
    EXPECT_EQ(line(0), line(3));
    // The next frame (one pixel shorter: 4 phases on) shows line 0 as this one showed line 1.
    const std::vector<uint32_t> next = Filtered(picture, Ntsc_Filter::Frame_Phase(1));
    EXPECT_EQ(std::vector<uint32_t>(next.begin(), next.begin() + Ntsc_Filter::Width), line(1));
}

TEST(Ntsc_Filter, TheFramePhaseAlternatesAndLeavesSolidAreasAlone)
{
    EXPECT_EQ(Ntsc_Filter::Line_Advance, 4);
    EXPECT_EQ(Ntsc_Filter::Frame_Phase(0), 0);
    EXPECT_EQ(Ntsc_Filter::Frame_Phase(1), 4);
    EXPECT_EQ(Ntsc_Filter::Frame_Phase(2), 0);
    EXPECT_EQ(Filtered(Solid(0x16), 0), Filtered(Solid(0x16), 4));
}

}  // namespace
