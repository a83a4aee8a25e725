// The background renderer: which cells it copies, from where, and what it marks.
#include <cstdint>

#include "video_fixture.h"

namespace {

using namespace Emu;
using NES_Hardware::Ppu_Control;
using NES_Hardware::Ppu_Mask;
using NES_Hardware::Video_Memory;
using Video_Test::Dirty_Count;
using Video_Test::Fill_Unique;
using Video_Test::Same_Square;

constexpr uint8_t Show_Background = 0x08;

class Background : public Video_Test::Video_Fixture {
protected:
    void SetUp() override
    {
        Video_Fixture::SetUp();
        // Every sheet pixel unique, so a copy from the wrong place shows.
        Fill_Unique(Pat[0], 1);
        Fill_Unique(Pat[1], 2);
        Ppu_Mask = Show_Background;
    }

    static void Set_Cell(int table, int column, int row, int tile)
    {
        Video_Memory[0x2000 + 0x400 * table + 32 * row + column] = static_cast<int16_t>(tile);
    }

    // The cell shows tile t of the sheet.
    static bool Shows(int column, int row, const Surface& sheet, int t)
    {
        return Same_Square(Pant[0], 8 * column, 8 * row, sheet, (t % 16) * 8, (t / 16) * 8);
    }

    static void Clear_Dirty() { std::fill(std::begin(Dirty_Tiles), std::end(Dirty_Tiles), int16_t{0}); }
};

TEST_F(Background, FullRedrawCopiesEveryCellOfTheSelectedTableAndSheet)
{
    const struct {
        uint8_t Control;
        int Table;
        int Sheet;
    } cases[] = {{0x00, 0, 0}, {0x01, 1, 0}, {0x12, 2, 1}, {0x13, 3, 1}};
    for (const auto& c : cases) {
        for (int k = 0; k < 960; ++k) Video_Memory[0x2000 + 0x400 * c.Table + k] = static_cast<int16_t>((k * 7 + c.Table) & 255);
        Ppu_Control = c.Control;
        Full_Redraw = True16;
        Clear_Dirty();
        Draw_Background();
        EXPECT_EQ(Full_Redraw, 0) << "control " << int{c.Control};
        int wrong = 0;
        for (int row = 0; row < 30; ++row)
            for (int column = 0; column < 32; ++column) {
                const int t = (((32 * row + column) * 7) + c.Table) & 255;
                if (!Shows(column, row, Pat[c.Sheet], t) || Name_Shadow[32 * row + column] != t) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "control " << int{c.Control};
        // Columns 0..15, rows 0..14 of the grid, and none beyond.
        EXPECT_EQ(Dirty_Count(), 16 * 15);
        EXPECT_EQ(Dirty_Tiles[15 + 18 * 14], True16);
        EXPECT_EQ(Dirty_Tiles[16], 0);
        EXPECT_EQ(Dirty_Tiles[18 * 15], 0);
    }
}

TEST_F(Background, SteadyNameTableCopiesAndMarksNothing)
{
    for (int k = 0; k < 960; ++k) Video_Memory[0x2000 + k] = static_cast<int16_t>(k & 255);
    Full_Redraw = True16;
    Draw_Background();
    const Surface before = Pant[0];
    // Change what the cells would copy, and the attribute bytes after the table.
    Fill_Unique(Pat[0], 9);
    for (int k = 960; k < 1024; ++k) Video_Memory[0x2000 + k] = 0x55;
    Clear_Dirty();
    Draw_Background();
    EXPECT_EQ(Pant[0].Pixels, before.Pixels);
    EXPECT_EQ(Dirty_Count(), 0);
}

TEST_F(Background, SwitchingNameTablesRedrawsOnlyDifferingCells)
{
    // Tables 0 and 1 agree except at (3, 4) and (31, 29).
    for (int k = 0; k < 960; ++k) {
        Video_Memory[0x2000 + k] = static_cast<int16_t>(k % 200);
        Video_Memory[0x2400 + k] = static_cast<int16_t>(k % 200);
    }
    Set_Cell(1, 3, 4, 250);
    Set_Cell(1, 31, 29, 251);
    Full_Redraw = True16;
    Draw_Background();
    Fill_Unique(Pant[0], 7);  // anything redrawn shows against this
    const Surface before = Pant[0];
    Clear_Dirty();
    Ppu_Control = 0x01;
    Draw_Background();
    EXPECT_TRUE(Shows(3, 4, Pat[0], 250));
    EXPECT_TRUE(Shows(31, 29, Pat[0], 251));
    EXPECT_EQ(Dirty_Count(), 2);
    EXPECT_EQ(Dirty_Tiles[1 + 18 * 2], True16);
    EXPECT_EQ(Dirty_Tiles[15 + 18 * 14], True16) << "cell (31, 29) is in grid cell (15, 14)";
    int changed_elsewhere = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool in_redrawn = (x / 8 == 3 && y / 8 == 4) || (x / 8 == 31 && y / 8 == 29);
            if (!in_redrawn && Point(Pant[0], x, y) != Point(before, x, y)) ++changed_elsewhere;
        }
    EXPECT_EQ(changed_elsewhere, 0);
}

TEST_F(Background, PatternTableBitAloneRedrawsNothingUntilAnIndexChanges)
{
    Set_Cell(0, 5, 6, 0x21);
    Full_Redraw = True16;
    Draw_Background();
    ASSERT_TRUE(Shows(5, 6, Pat[0], 0x21));
    Clear_Dirty();
    Ppu_Control = 0x10;
    Draw_Background();
    EXPECT_TRUE(Shows(5, 6, Pat[0], 0x21));
    EXPECT_EQ(Dirty_Count(), 0);
    Set_Cell(0, 5, 6, 0x22);
    Draw_Background();
    EXPECT_TRUE(Shows(5, 6, Pat[1], 0x22));
    EXPECT_TRUE(Shows(4, 6, Pat[0], 0)) << "neighbours keep the old sheet";
    EXPECT_EQ(Dirty_Count(), 1);
    EXPECT_EQ(Dirty_Tiles[2 + 18 * 3], True16);
}

TEST_F(Background, SwitchedOffClearsBothScreensThenTheNextPassRedrawsAll)
{
    Set_Cell(0, 0, 0, 9);
    Full_Redraw = True16;
    Draw_Background();
    Fill_Unique(Pant[1], 3);
    Clear_Dirty();
    Dirty_Tiles[5] = True16;

    Ppu_Mask = 0x10;  // sprites only
    Draw_Background();
    EXPECT_EQ(std::count(Pant[0].Pixels.begin(), Pant[0].Pixels.end(), Black), 256 * 240);
    EXPECT_EQ(std::count(Pant[1].Pixels.begin(), Pant[1].Pixels.end(), Black), 512 * 480);
    EXPECT_EQ(Full_Redraw, True16);
    EXPECT_EQ(Name_Shadow[0], 9) << "shadow kept";
    EXPECT_EQ(Dirty_Count(), 1) << "marks kept, none added";

    Ppu_Mask = Show_Background;
    Draw_Background();
    EXPECT_TRUE(Shows(0, 0, Pat[0], 9));
    EXPECT_TRUE(Shows(31, 29, Pat[0], 0)) << "unchanged cells come back too";
    EXPECT_EQ(Dirty_Count(), 16 * 15);
    EXPECT_EQ(Full_Redraw, 0);
}

}  // namespace
