// The sprite renderer: save and restore of the squares under sprites, masked
// and unmasked drawing, flip, priority, pattern table and the cells it marks.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "video_fixture.h"

namespace {

using namespace Emu;
using NES_Hardware::Ppu_Control;
using NES_Hardware::Ppu_Mask;
using NES_Hardware::Sprite_Memory;
using Video_Test::Dirty_Count;
using Video_Test::Fill_Unique;
using Video_Test::Same_Square;
using Video_Test::Set_Sprite;
using Video_Test::Set_Tile;

constexpr uint8_t Show_Sprites = 0x10;
constexpr int Priority = 0x20;
constexpr int Flip = 0x40;

class Sprites : public Video_Test::Video_Fixture {
protected:
    void SetUp() override
    {
        Video_Fixture::SetUp();
        // Every sprite off screen unless a test places it.
        std::fill(std::begin(Sprite_Memory), std::end(Sprite_Memory), int16_t{240});
        Fill_Unique(Pant[0], 1);
        Background_Picture = Pant[0];
        Ppu_Mask = Show_Sprites;
    }

    static bool Dirty(int column, int row) { return Dirty_Tiles[column + 18 * row] != 0; }
    static void Clear_Dirty() { std::fill(std::begin(Dirty_Tiles), std::end(Dirty_Tiles), int16_t{0}); }

    // Pixels of Pant[0] that differ from the background, outside the given squares.
    int Changed_Outside(std::initializer_list<std::pair<int, int>> squares) const
    {
        int changed = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 256; ++x) {
                bool inside = false;
                for (auto [sx, sy] : squares) inside |= x >= sx && x < sx + 8 && y >= sy && y < sy + 8;
                if (!inside && Point(Pant[0], x, y) != Point(Background_Picture, x, y)) ++changed;
            }
        return changed;
    }

    Surface Background_Picture{256, 240, Black};
};

TEST_F(Sprites, SquaresAreRestoredSoNothingIsLeftBehindAfterAMove)
{
    Fill_Unique(Pat[0], 2);
    Set_Sprite(0, 40, 50, 0x13, 0);
    Set_Sprite(5, 40, 50, 0x14, 0);  // same place: drawn last, on top
    Draw_Sprites();
    EXPECT_EQ(Sprites_Shown, True16);
    EXPECT_TRUE(Same_Square(Pant[0], 40, 50, Pat[0], 32, 8)) << "sprite 5 on top";
    EXPECT_EQ(Changed_Outside({{40, 50}}), 0);
    EXPECT_EQ(Saved_X[0], 40);
    EXPECT_EQ(Saved_Y[5], 50);
    EXPECT_TRUE(Same_Square(Sprite, 0, 0, Background_Picture, 40, 50)) << "slot 0";
    EXPECT_TRUE(Same_Square(Sprite, 40, 0, Background_Picture, 40, 50)) << "slot 5";
    EXPECT_EQ(Saved_X[1], 999);

    Set_Sprite(0, 100, 61, 0x13, 0);
    Set_Sprite(5, 240, 50, 0x14, 0);
    Draw_Sprites();
    EXPECT_TRUE(Same_Square(Pant[0], 40, 50, Background_Picture, 40, 50)) << "old place restored";
    EXPECT_TRUE(Same_Square(Pant[0], 100, 61, Pat[0], 24, 8));
    EXPECT_TRUE(Same_Square(Pant[0], 240, 50, Pat[0], 32, 8));
    EXPECT_EQ(Changed_Outside({{100, 61}, {240, 50}}), 0);

    // Switched off: this call still takes the sprites away, then draws none.
    Ppu_Mask = 0;
    Clear_Dirty();
    Draw_Sprites();
    EXPECT_EQ(Sprites_Shown, 0);
    EXPECT_EQ(Pant[0].Pixels, Background_Picture.Pixels);
    EXPECT_TRUE(Dirty(6, 3) && Dirty(7, 3) && Dirty(6, 4) && Dirty(7, 4)) << "cells of (100, 61)";
    EXPECT_TRUE(Dirty(15, 3) && Dirty(16, 3) && Dirty(15, 4) && Dirty(16, 4)) << "cells of (240, 50)";
    EXPECT_EQ(Dirty_Count(), 8);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(Saved_X[n], 999) << n;

    // Nothing shown, so nothing is copied back.
    Fill_Unique(Pant[0], 5);
    const Surface now = Pant[0];
    Draw_Sprites();
    EXPECT_EQ(Pant[0].Pixels, now.Pixels);
}

TEST_F(Sprites, FirstCallForgetsStaleSlotsWithoutCopying)
{
    Saved_X[3] = 10;
    Saved_Y[3] = 10;
    Ppu_Mask = 0;
    Draw_Sprites();
    EXPECT_EQ(Pant[0].Pixels, Background_Picture.Pixels);
    EXPECT_EQ(Saved_X[3], 999);
    EXPECT_EQ(Dirty_Count(), 0);
}

TEST_F(Sprites, ClearedSaveSurfaceRestoresBlackSquares)
{
    Fill_Unique(Pat[0], 2);
    Set_Sprite(2, 16, 32, 1, 0);
    Draw_Sprites();
    Cls(Sprite);
    Set_Sprite(2, 16, 240, 1, 0);
    Draw_Sprites();
    for (int y = 32; y < 40; ++y)
        for (int x = 16; x < 24; ++x) EXPECT_EQ(Point(Pant[0], x, y), Black);
}

TEST_F(Sprites, MaskedDrawIsTransparentOverColourZeroAndAndsOverOthers)
{
    // "Red": colours 0..3 = red, white, black, maroon. Tile 1: values 0, 1, 2, 3 in columns 0..3.
    Set_Tile(0, 1, 0x50, 0x30);
    Palette_Key = "Red";
    Build_Tile_Cache();
    Use_Masks = True16;
    const struct {
        uint32_t Screen;
        uint32_t Expected[4];
    } cases[] = {
        {0xFF0000, {0xFF0000, 0xFFFFFF, 0x000000, 0x800000}},  // the backdrop shows through
        {0x12F456, {0x120000, 0xFFFFFF, 0x000000, 0x800000}},  // colour-0 pixels AND the screen with red
    };
    for (const auto& c : cases) {
        std::fill(Pant[0].Pixels.begin(), Pant[0].Pixels.end(), c.Screen);
        Sprites_Shown = 0;
        Set_Sprite(0, 20, 30, 1, 0);
        Draw_Sprites();
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Point(Pant[0], 20 + x, 33), c.Expected[x < 4 ? x : 0]) << std::hex << c.Screen << " column " << x;
        EXPECT_EQ(Point(Pant[0], 19, 33), c.Screen);
        EXPECT_EQ(Point(Pant[0], 28, 33), c.Screen);
    }
}

TEST_F(Sprites, WithoutMasksTheWholeSquareReplacesTheScreen)
{
    Set_Tile(0, 1, 0x50, 0x30);
    Palette_Key = "Red";
    Build_Tile_Cache();
    Use_Masks = 0;
    std::fill(Pant[0].Pixels.begin(), Pant[0].Pixels.end(), 0x12F456u);
    Set_Sprite(0, 20, 30, 1, 0);
    Draw_Sprites();
    EXPECT_TRUE(Same_Square(Pant[0], 20, 30, Pat[0], 8, 0));
    EXPECT_EQ(Point(Pant[0], 27, 30), 0xFF0000u) << "colour 0 drawn, not transparent";
}

TEST_F(Sprites, PatternTableAndFlipChooseTheSheet)
{
    for (int i = 0; i < 8; ++i) Fill_Unique(Pat[i], static_cast<uint32_t>(i + 2));
    const struct {
        uint8_t Control;
        int Attributes;
        int Sheet;
    } cases[] = {
        {0x00, 0x00, 0}, {0x08, 0x00, 1}, {0x00, Flip, 2}, {0x08, Flip, 3},
        {0x10, 0x80 | 0x03, 0},  // pattern table of the background, up-down flip and palette bits play no part
    };
    for (bool masks : {false, true}) {
        for (const auto& c : cases) {
            Cls(Pant[0]);  // black: the masked draw then gives mask OR, AND sheet
            Sprites_Shown = 0;
            Use_Masks = To_Bool16(masks);
            Ppu_Control = c.Control;
            Set_Sprite(7, 64, 80, 0x35, c.Attributes);
            Draw_Sprites();
            bool right = true;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint32_t sheet = Point(Pat[c.Sheet], 40 + x, 24 + y);
                    const uint32_t mask = Point(Pat[c.Sheet + 4], 40 + x, 24 + y);
                    right &= Point(Pant[0], 64 + x, 80 + y) == (masks ? (mask & sheet) : sheet);
                }
            EXPECT_TRUE(right) << "control " << int{c.Control} << " attributes " << c.Attributes << " masks " << masks;
        }
    }
}

TEST_F(Sprites, PriorityBitAndLowSpritesAreNeitherSavedNorDrawn)
{
    Fill_Unique(Pat[0], 2);
    Set_Sprite(0, 30, 30, 1, Priority);
    Set_Sprite(1, 30, 240, 1, 0);
    Set_Sprite(2, 30, 255, 1, 0);
    Draw_Sprites();
    EXPECT_EQ(Pant[0].Pixels, Background_Picture.Pixels);
    EXPECT_EQ(Dirty_Count(), 0);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(Saved_X[n], 999) << n;
    EXPECT_EQ(Sprites_Shown, True16);
}

TEST_F(Sprites, SpriteAtTheOriginIsDrawnButNeverTakenAway)
{
    Fill_Unique(Pat[0], 2);
    Set_Sprite(0, 0, 0, 3, 0);
    Draw_Sprites();
    EXPECT_TRUE(Same_Square(Pant[0], 0, 0, Pat[0], 24, 0));
    EXPECT_EQ(Saved_X[0], 999);
    EXPECT_TRUE(Dirty(0, 0) && Dirty(1, 0) && Dirty(0, 1) && Dirty(1, 1));
    Set_Sprite(0, 50, 50, 3, 0);
    Draw_Sprites();
    EXPECT_TRUE(Same_Square(Pant[0], 0, 0, Pat[0], 24, 0)) << "still there";
    EXPECT_TRUE(Same_Square(Pant[0], 50, 50, Pat[0], 24, 0));
}

TEST_F(Sprites, SquaresAtTheRightAndBottomEdgesAreClipped)
{
    Fill_Unique(Pat[0], 2);
    Fill_Unique(Sprite, 3);
    const Surface slots_before = Sprite;
    Set_Sprite(0, 250, 100, 4, 0);
    Set_Sprite(1, 255, 239, 4, 0);
    Draw_Sprites();
    EXPECT_TRUE(Dirty(15, 6) && Dirty(16, 6) && Dirty(15, 7) && Dirty(16, 7)) << "X = 250 reaches column 16";
    EXPECT_TRUE(Dirty(15, 14) && Dirty(16, 14) && Dirty(15, 15) && Dirty(16, 15));
    EXPECT_EQ(Dirty_Count(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Point(Pant[0], 250 + x, 100 + y), Point(Pat[0], 32 + x, y));
    EXPECT_EQ(Point(Pant[0], 255, 239), Point(Pat[0], 32, 0));
    EXPECT_EQ(Changed_Outside({{250, 100}, {255, 239}}), 0);
    // Only the visible part is saved; the rest of the slot keeps what it held.
    EXPECT_EQ(Point(Sprite, 8, 0), Point(Background_Picture, 255, 239));
    EXPECT_EQ(Point(Sprite, 9, 0), Point(slots_before, 9, 0));
    EXPECT_EQ(Point(Sprite, 8, 1), Point(slots_before, 8, 1));
    EXPECT_EQ(Point(Sprite, 6, 0), Point(slots_before, 6, 0));

    Ppu_Mask = 0;
    Draw_Sprites();
    EXPECT_EQ(Pant[0].Pixels, Background_Picture.Pixels);
}

TEST_F(Sprites, SixtyFourSpritesUseSixtyFourSlots)
{
    Fill_Unique(Pat[0], 2);
    for (int n = 0; n < 64; ++n) Set_Sprite(n, 1 + 3 * n, 2 * n, n, 0);
    Draw_Sprites();
    Fill_Unique(Pant[0], 4);  // whatever happened since, the restores put the saved squares back
    Draw_Sprites();
    // Every square of this frame lies inside the restored squares of the last,
    // so each slot again holds the background under its own sprite.
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(Saved_X[n], 1 + 3 * n);
        EXPECT_EQ(Saved_Y[n], 2 * n);
        EXPECT_TRUE(Same_Square(Sprite, 8 * (n % 8), 8 * (n / 8), Background_Picture, 1 + 3 * n, 2 * n)) << "slot " << n;
    }
}

}  // namespace
