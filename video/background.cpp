#include "video/background.h"

#include "core/basic.h"
#include "core/machine.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Emu {

void Draw_Background()
{
    using NES_Hardware::Ppu_Control;
    using NES_Hardware::Ppu_Mask;
    using NES_Hardware::Video_Memory;

    if ((Ppu_Mask & NES_Hardware::Ppu_Mask_Show_Background) == 0) {
        // Frame after frame with the background off, often nothing has drawn
        // on them since the last clear.
        Cls_If_Drawn(Pant[0]);
        Cls_If_Drawn(Pant[1]);
        Full_Redraw = True16;
        return;
    }

    const int base = 0x2000 + 0x400 * (Ppu_Control & NES_Hardware::Ppu_Control_Name_Table);
    const Surface& sheet = (Ppu_Control & NES_Hardware::Ppu_Control_Background_Table) ? Pat[1] : Pat[0];
    int k = 0;
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 32; ++column, ++k) {
            const int t = Video_Memory[base + k];
            if (Name_Shadow[k] != t || Full_Redraw) {
                Name_Shadow[k] = static_cast<uint8_t>(t);
                Dirty_Tiles[column / 2 + 18 * (row / 2)] = True16;
                BitBlt(Pant[0], 8 * column, 8 * row, 8, 8, sheet, (t & 15) * 8, (t & 240) / 2, SRCCOPY);
            }
        }
    }
    Full_Redraw = False16;
}

}  // namespace Emu
