#pragma once
// What the picture-unit viewers show, made from an emulation's memory views (Emulation::Memory):
// the pattern tables in one of the eight palettes, the four name tables as the board mirrors them
// with the scroll window, the sprites of OAM and the palette. Qt-free, so that tests compare it with
// the console's own picture.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/emulation.h"

namespace Console {
class Palette;
}

namespace Ppu_Views {

// 0xRRGGBB pixels; in a sprite's picture, 0 where the sprite is transparent (else 0xFF000000 | colour).
struct Image {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

// The picture memory a view needs: "ppu", "palette", "oam" and "ppu registers" of one emulation.
struct Memories {
    Emulation::Memory_View Ppu, Palette, Oam, Registers;
    const Console::Palette* Colours = nullptr;  // nullptr: the console's NTSC colours
    static Memories Of(Emulation::Engine& emulation);
    // The colour of palette entry `index` (0 .. 31).
    uint32_t Colour(int index) const;
    // $2000 as last written (0 where the emulation does not say).
    uint8_t Control() const;
};

// The memories copied, so that pictures can be drawn later from them as they were (at a scan line).
struct Snapshot {
    std::vector<uint8_t> Ppu, Palette, Oam, Registers;
    static Snapshot Take(const Memories& memories);
    // Views of these copies; they read the snapshot, which must outlive them.
    Memories Views(const Console::Palette* colours) const;
};

// The 8 x 8 pixels (0 .. 3, row by row) of the tile whose 16 bytes start at `address` of the bus.
std::array<uint8_t, 64> Decode_Tile(const Emulation::Memory_View& ppu, uint16_t address);

// 128 x 128: the 256 tiles of pattern table 0 ($0000) or 1 ($1000), 16 to a row, coloured with
// palette 0 .. 7 (4 .. 7 the sprites').
Image Pattern_Table(const Memories& memories, int table, int palette);

// 512 x 480: the name tables $2000, $2400 (right), $2800 (below) and $2C00 as the bus reads them
// (so with the board's mirroring), each tile in its attribute's palette, from the background's
// pattern table ($2000 bit 4).
Image Name_Tables(const Memories& memories);

// Where the 256 x 240 picture starts on the 512 x 480 picture of Name_Tables: from the latch t and
// the fine X scroll, which hold the scroll of the next frame (0, 0 where the emulation does not say).
struct Scroll {
    int X = 0, Y = 0;
};
Scroll Scroll_Window(const Memories& memories);

// The name tables' mirroring, from the arrangement in "ppu registers": "horizontal", "vertical",
// "one screen", "four screens", "other" (the board's own mapping), or empty where the emulation
// does not say.
std::string Mirroring(const Memories& memories);

struct Sprite {
    int Index = 0;
    uint8_t Y = 0, Tile = 0, Attributes = 0, X = 0;
    int Palette() const { return 4 + (Attributes & 3); }
    bool Behind() const { return (Attributes & 0x20) != 0; }
    bool Flip_X() const { return (Attributes & 0x40) != 0; }
    bool Flip_Y() const { return (Attributes & 0x80) != 0; }
};
std::array<Sprite, 64> Sprites(const Memories& memories);
// 8 x 8, or 8 x 16 with tall sprites ($2000 bit 5), flipped as its attributes say.
Image Sprite_Picture(const Memories& memories, const Sprite& sprite);

}  // namespace Ppu_Views
