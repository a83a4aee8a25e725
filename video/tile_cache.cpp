#include "video/tile_cache.h"

#include <cstddef>

#include "core/machine.h"
#include "frontend/controls.h"
#include "frontend/toolkit.h"
#include "video/surface.h"

namespace Emu {

namespace {

constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) { return red << 16 | green << 8 | blue; }

constexpr uint32_t White = 0xFFFFFF;
constexpr int Sheet_Size = 128;

void Put(Surface& sheet, int x, int y, uint32_t color, bool direct)
{
    if (direct)
        sheet.Pixels[static_cast<size_t>(y) * Sheet_Size + x] = color;
    else
        PSet(sheet, x, y, color);
}

}  // namespace

const Palette Palette_Table[8] = {
    //  key               label                setting       colour 0              colour 1             colour 2             colour 3
    {"VS Excite Bike", "VS Excite Bike",    "vsexcite", {Rgb(0, 0, 255),     Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(192, 192, 192)}},
    {"LCD Screen",     "LCD Screen",        "lcd",      {Rgb(0, 128, 128),   Rgb(0, 255, 0),     Rgb(0, 255, 0),     Rgb(0, 0, 0)}},
    {"Black_White",    "Black & White",     "bw",       {Rgb(192, 192, 192), Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 255, 255)}},
    {"Red",            "Red",               "red",      {Rgb(255, 0, 0),     Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(128, 0, 0)}},
    {"PALLMOOR",       "Pallmoor",          "pallmoor", {Rgb(148, 148, 148), Rgb(20, 84, 244),   Rgb(20, 52, 244),   Rgb(84, 52, 244)}},
    {"Quenloft",       "Quenloft",          "quenloft", {Rgb(127, 127, 127), Rgb(0, 0, 187),     Rgb(55, 0, 191),    Rgb(132, 0, 166)}},
    {"Dravish",        "Dravish",           "dravish",  {Rgb(128, 128, 128), Rgb(0, 0, 187),     Rgb(55, 0, 191),    Rgb(132, 0, 166)}},
    {"Kestrano",       "Kestrano Personal", "kestrano", {Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(0, 0, 128),     Rgb(128, 0, 0)}},
};

void Build_Tile_Cache()
{
    // Without a matching key the colours stay unset, which draws everything black.
    uint32_t colors[4] = {Black, Black, Black, Black};
    for (const Palette& palette : Palette_Table) {
        if (Palette_Key == palette.Key) {
            for (int v = 0; v < 4; ++v) colors[v] = palette.Colors[v];
            lblpal.Caption = palette.Label;
            break;
        }
    }

    Toolkit::DoEvents();

    for (int i = 0; i < 4; ++i) {
        Surface& sheet = Pat[i];
        Surface& mask = Pat[i + 4];
        // The sheets are 128 x 128 from the start; write straight into them
        // unless someone has reshaped one.
        const bool direct = sheet.Width == Sheet_Size && sheet.Height == Sheet_Size &&
                            sheet.Pixels.size() == Sheet_Size * Sheet_Size && mask.Width == Sheet_Size &&
                            mask.Height == Sheet_Size && mask.Pixels.size() == Sheet_Size * Sheet_Size;
        const int base = 4096 * (i % 2);
        const bool mirrored = i >= 2;
        for (int t = 0; t < 256; ++t) {
            const int left = 8 * (t % 16);
            const int top = 8 * (t / 16);
            for (int y = 0; y < 8; ++y) {
                const int plane0 = NES_Hardware::Video_Memory[base + 16 * t + y];
                const int plane1 = NES_Hardware::Video_Memory[base + 16 * t + y + 8];
                for (int x = 0; x < 8; ++x) {
                    const int bit = mirrored ? x : 7 - x;
                    const int v = 2 * ((plane1 >> bit) & 1) + ((plane0 >> bit) & 1);
                    // Colours, not values, decide the mask: two values may share a colour.
                    Put(sheet, left + x, top + y, colors[v], direct);
                    Put(mask, left + x, top + y, colors[v] == colors[0] ? Black : White, direct);
                }
            }
        }
    }
    ++Tile_Cache_Generation;
}

}  // namespace Emu
