#include "video/sprites.h"

#include "core/basic.h"
#include "core/machine.h"
#include "driver/run_flags.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Emu {

namespace {

constexpr int16_t Nothing_Saved = 999;

void Mark_Cell(int column, int row)
{
    if (column >= 0 && column < 18 && row >= 0 && row < 18) Dirty_Tiles[column + 18 * row] = True16;
}

// An 8 x 8 square at (x, y) touches at most these four 16 x 16 cells.
void Mark_Cells(int x, int y)
{
    Mark_Cell(x / 16, y / 16);
    Mark_Cell(x / 16 + 1, y / 16);
    Mark_Cell(x / 16, y / 16 + 1);
    Mark_Cell(x / 16 + 1, y / 16 + 1);
}

int Slot_X(int n) { return 8 * (n % 8); }
int Slot_Y(int n) { return 8 * (n / 8); }

}  // namespace

void Draw_Sprites()
{
    using NES_Hardware::Ppu_Control;
    using NES_Hardware::Ppu_Mask;
    using NES_Hardware::Sprite_Memory;

    if (Sprites_Shown) {
        for (int n = 0; n < 64; ++n) {
            if (Saved_X[n] < Nothing_Saved) {
                Mark_Cells(Saved_X[n], Saved_Y[n]);
                BitBlt(Pant[0], Saved_X[n], Saved_Y[n], 8, 8, Sprite, Slot_X(n), Slot_Y(n), SRCCOPY);
                Saved_X[n] = Nothing_Saved;
            }
        }
    } else {
        for (int16_t& x : Saved_X) x = Nothing_Saved;
    }

    if ((Ppu_Mask & NES_Hardware::Ppu_Mask_Show_Sprites) == 0) {
        Sprites_Shown = False16;
        return;
    }
    Sprites_Shown = True16;

    // Every square is saved before the first sprite is drawn, so no slot holds
    // another sprite of this frame. A sprite at (0, 0) is drawn but never saved.
    for (int n = 0; n < 64; ++n) {
        const int y = Sprite_Memory[4 * n];
        const int attributes = Sprite_Memory[4 * n + 2];
        const int x = Sprite_Memory[4 * n + 3];
        if (y < 240 && !(x == 0 && y == 0) && (attributes & 0x20) == 0) {
            Saved_X[n] = static_cast<int16_t>(x);
            Saved_Y[n] = static_cast<int16_t>(y);
            BitBlt(Sprite, Slot_X(n), Slot_Y(n), 8, 8, Pant[0], x, y, SRCCOPY);
        }
    }

    const int table = (Ppu_Control & NES_Hardware::Ppu_Control_Sprite_Table) ? 1 : 0;
    for (int n = 0; n < 64; ++n) {
        const int y = Sprite_Memory[4 * n];
        const int t = Sprite_Memory[4 * n + 1];
        const int attributes = Sprite_Memory[4 * n + 2];
        const int x = Sprite_Memory[4 * n + 3];
        if (y >= 240 || (attributes & 0x20) != 0) continue;
        const int source_x = (t & 15) * 8;
        const int source_y = (t & 240) / 2;
        Mark_Cells(x, y);
        const int s = table + 2 * ((attributes & 0x40) ? 1 : 0);
        if (Use_Masks) {
            // White mask where the tile has colour, then AND with the tile:
            // colour pixels come out in their colour, colour-0 pixels as screen AND colour 0.
            BitBlt(Pant[0], x, y, 8, 8, Pat[s + 4], source_x, source_y, SRCPAINT);
            BitBlt(Pant[0], x, y, 8, 8, Pat[s], source_x, source_y, SRCAND);
        } else {
            BitBlt(Pant[0], x, y, 8, 8, Pat[s], source_x, source_y, SRCCOPY);
        }
    }
}

}  // namespace Emu
