// The tile cache: palettes, normal and mirrored sheets, masks, and the single yield.
#include <cstdint>
#include <string>
#include <vector>

#include "video_fixture.h"

namespace {

using namespace Emu;
using Video_Test::Set_Tile;

constexpr uint32_t White = 0xFFFFFF;

class Tile_Cache : public Video_Test::Video_Fixture {};

// One pixel row of a tile that holds values 0, 1, 2, 3 in columns 0..3 and 0 in 4..7.
constexpr int Ramp_Plane0 = 0x50;
constexpr int Ramp_Plane1 = 0x30;

struct Palette_Case {
    const char* Key;
    const char* Label;
    uint32_t Colors[4];
};

const Palette_Case Palettes[] = {
    {"VS Excite Bike", "VS Excite Bike", {0x0000FF, 0xFFFFFF, 0x000000, 0xC0C0C0}},
    {"LCD Screen", "LCD Screen", {0x008080, 0x00FF00, 0x00FF00, 0x000000}},
    {"Black_White", "Black & White", {0xC0C0C0, 0xFFFFFF, 0x000000, 0xFFFFFF}},
    {"Red", "Red", {0xFF0000, 0xFFFFFF, 0x000000, 0x800000}},
    {"PALLMOOR", "Pallmoor", {0x949494, 0x1454F4, 0x1434F4, 0x5434F4}},
    {"Quenloft", "Quenloft", {0x7F7F7F, 0x0000BB, 0x3700BF, 0x8400A6}},
    {"Dravish", "Dravish", {0x808080, 0x0000BB, 0x3700BF, 0x8400A6}},
    {"Kestrano", "Kestrano Personal", {0x000000, 0xFFFFFF, 0x000080, 0x800000}},
};

TEST_F(Tile_Cache, EveryKnownKeyDrawsItsColoursAndNamesItself)
{
    Set_Tile(0, 0, Ramp_Plane0, Ramp_Plane1);
    for (const Palette_Case& p : Palettes) {
        Palette_Key = p.Key;
        lblpal.Caption = "before";
        Build_Tile_Cache();
        EXPECT_EQ(lblpal.Caption, p.Label) << p.Key;
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(Point(Pat[0], v, 5), p.Colors[v]) << p.Key << " value " << v;
            // Only colour 0 is transparent: "LCD Screen" values 1 and 2 share a
            // colour and both are opaque.
            EXPECT_EQ(Point(Pat[4], v, 5), v == 0 ? Black : White) << p.Key << " mask of value " << v;
        }
        EXPECT_EQ(Point(Pat[0], 7, 7), p.Colors[0]) << p.Key;
    }
}

TEST_F(Tile_Cache, TilesLandInTheirSquaresNormalAndMirrored)
{
    Palette_Key = "Kestrano";  // colours 0, 1, 2, 3 = black, white, navy, maroon
    const uint32_t* colors = Palettes[7].Colors;
    // Left column only, at the first tile, the second row of tiles and the last tile of table 0;
    // a ramp at tile 1 of table 1.
    Set_Tile(0, 0, 0x80, 0x00);
    Set_Tile(0, 17, 0x80, 0x00);
    Set_Tile(0, 255, 0x00, 0x80);
    Set_Tile(1, 1, Ramp_Plane0, Ramp_Plane1);
    Build_Tile_Cache();

    const struct {
        int Sheet, Left, Top;
        uint32_t Expected[8];
    } rows[] = {
        {0, 0, 0, {colors[1], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0]}},
        {2, 0, 0, {colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[1]}},
        {0, 8, 8, {colors[1], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0]}},
        {2, 8, 8, {colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[1]}},
        {0, 120, 120, {colors[2], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0]}},
        {2, 120, 120, {colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[2]}},
        {1, 8, 0, {colors[0], colors[1], colors[2], colors[3], colors[0], colors[0], colors[0], colors[0]}},
        {3, 8, 0, {colors[0], colors[0], colors[0], colors[0], colors[3], colors[2], colors[1], colors[0]}},
        // Table 1's tile 0 is empty, and table 0's tile 1 is too.
        {1, 0, 0, {colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0]}},
        {0, 8, 0, {colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0], colors[0]}},
    };
    for (const auto& r : rows)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(Point(Pat[r.Sheet], r.Left + x, r.Top + y), r.Expected[x])
                    << "sheet " << r.Sheet << " at " << r.Left + x << "," << r.Top + y;
                EXPECT_EQ(Point(Pat[r.Sheet + 4], r.Left + x, r.Top + y), r.Expected[x] == colors[0] ? Black : White)
                    << "mask " << r.Sheet + 4 << " at " << r.Left + x << "," << r.Top + y;
            }
}

TEST_F(Tile_Cache, PlaneBytesOfEachRowAreReadSeparately)
{
    Palette_Key = "Red";
    // Row y has plane 0 = bit (7 - y) only and plane 1 = 0xFF in row 7.
    for (int y = 0; y < 8; ++y) NES_Hardware::Video_Memory[16 * 3 + y] = static_cast<int16_t>(0x80 >> y);
    NES_Hardware::Video_Memory[16 * 3 + 8 + 7] = 0xFF;
    Build_Tile_Cache();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v = (x == y ? 1 : 0) + (y == 7 ? 2 : 0);
            EXPECT_EQ(Point(Pat[0], 24 + x, y), Palettes[3].Colors[v]) << x << "," << y;
            EXPECT_EQ(Point(Pat[2], 24 + 7 - x, y), Palettes[3].Colors[v]) << x << "," << y;
        }
}

TEST_F(Tile_Cache, UnknownOrEmptyKeyDrawsEverythingBlackAndKeepsTheLabel)
{
    for (uint16_t i = 0; i < 0x2000; ++i) NES_Hardware::Video_Memory[i] = static_cast<int16_t>((i * 37 + 11) & 255);
    for (const char* key : {"", "red", "Kestrano ", "LCD", "Black & White"}) {
        for (int i = 0; i < 8; ++i) Cls(Pat[i]);
        Palette_Key = key;
        lblpal.Caption = "unchanged";
        Build_Tile_Cache();
        EXPECT_EQ(lblpal.Caption, "unchanged") << '"' << key << '"';
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(std::count(Pat[i].Pixels.begin(), Pat[i].Pixels.end(), Black), 128 * 128)
                << '"' << key << "\" sheet " << i;
    }
    EXPECT_EQ(Point(Pat[8], 0, 0), Grey) << "spare sheets are never drawn";
}

TEST_F(Tile_Cache, YieldsOnceAfterTakingThePaletteAndBeforeDrawing)
{
    Set_Tile(0, 0, 0xFF, 0x00);
    Palette_Key = "Red";
    int calls = 0;
    Toolkit::Headless::On_DoEvents = [&] {
        ++calls;
        EXPECT_EQ(lblpal.Caption, "Red") << "label set before the yield";
        EXPECT_EQ(Point(Pat[0], 0, 0), Grey) << "nothing drawn before the yield";
        Palette_Key = "LCD Screen";  // a palette chosen now only affects the next build
    };
    Build_Tile_Cache();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Point(Pat[0], 0, 0), 0xFFFFFFu) << "Red's colour 1";
    EXPECT_EQ(lblpal.Caption, "Red");
}

TEST_F(Tile_Cache, RebuildRewritesEverySheetWithTheNewPalette)
{
    Set_Tile(1, 0, 0x00, 0xFF);
    Palette_Key = "Red";
    Build_Tile_Cache();
    EXPECT_EQ(Point(Pat[1], 3, 3), 0x000000u);
    EXPECT_EQ(Point(Pat[7], 3, 3), White);
    Palette_Key = "VS Excite Bike";
    Build_Tile_Cache();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::count(Pat[i].Pixels.begin(), Pat[i].Pixels.end(), Grey), 0) << i;
    EXPECT_EQ(Point(Pat[1], 3, 3), 0x000000u);
    EXPECT_EQ(Point(Pat[3], 3, 3), 0x000000u);
    EXPECT_EQ(Point(Pat[0], 3, 3), 0x0000FFu);
    EXPECT_EQ(Point(Pat[7], 3, 3), White);
    EXPECT_EQ(Point(Pat[4], 3, 3), Black);
}

}  // namespace
