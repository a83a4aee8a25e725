#pragma once
// The eight palettes, the tile cache and the video state the renderers share.
#include <cstdint>
#include <string>

namespace Emu {

// One row per entry of the palette menu: entry k (menu_pal<k>) is row k - 1.
struct Palette {
    const char* Key;      // Palette_Key, looked up by Build_Tile_Cache
    const char* Label;    // caption of lblpal
    const char* Setting;  // value of "Video" "palette"
    uint32_t Colors[4];   // 0xRRGGBB for pixel values 0..3
};

extern const Palette Palette_Table[8];

inline std::string Palette_Key;
inline int16_t Full_Redraw = 0;
// 18 x 18 cells of 16 x 16 pixels; cell (c, r) is element c + 18 * r.
inline int16_t Dirty_Tiles[18 * 18] = {};

// Counts the rebuilds of the tile cache, so that snapshots can tell whether Pat[0..7] changed.
inline uint64_t Tile_Cache_Generation = 0;

void Build_Tile_Cache();

}  // namespace Emu
