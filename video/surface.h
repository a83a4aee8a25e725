#pragma once
// Drawing surfaces: plain pixel buffers of 0xRRGGBB colours, and the few copy
// operations the renderers use. No access ever falls outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/basic.h"

namespace Emu {

enum Raster_Op : uint32_t {
    SRCCOPY = 0x00CC0020,   // destination = source
    SRCPAINT = 0x00EE0086,  // destination = destination OR source
    SRCAND = 0x008800C6,    // destination = destination AND source
};

struct Surface {
    Surface(int width, int height, uint32_t back_color)
        : Width(width), Height(height), Back_Color(back_color),
          Pixels(static_cast<size_t>(width) * height, back_color) {}

    int Width;
    int Height;
    uint32_t Back_Color;
    int16_t Visible = True16;
    int16_t AutoRedraw = False16;
    std::vector<uint32_t> Pixels;  // row-major, Width * Height
    // The rows in 64 bands, one bit each: set when something may have drawn in
    // the band since the last Cls. The operations below keep it; code that
    // writes Pixels itself calls Mark_Drawn.
    uint64_t Drawn_Bands = ~uint64_t{0};
};

constexpr uint32_t Black = 0x000000;
constexpr uint32_t Grey = 0x808080;

// Pant[0]: the 256 x 240 screen the renderers draw on. Pant[1]: the frame loop's
// presentation target, 512 x 480 for the double-size copies.
inline Surface Pant[2] = {Surface(256, 240, Black), Surface(512, 480, Black)};
// Pat[0..7]: the tile cache; Pat[8..15] are spare.
inline Surface Pat[16] = {
    Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey),
    Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey),
    Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey),
    Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey), Surface(128, 128, Grey)};
// Backgrounds saved under sprites: 64 slots of 8 x 8 in the top-left 64 x 64.
inline Surface Sprite{256, 256, Black};

void Cls(Surface& surface);
// The same pixels as Cls, writing only the rows drawn on since the last Cls.
void Cls_If_Drawn(Surface& surface);
// Every row counts as drawn on: for code that changes Pixels itself.
void Mark_Drawn(Surface& surface);
void PSet(Surface& surface, int x, int y, uint32_t color);
uint32_t Point(const Surface& surface, int x, int y);  // 0 outside the surface
void BitBlt(Surface& dest, int x, int y, int width, int height,
            const Surface& source, int source_x, int source_y, Raster_Op op);
void StretchBlt(Surface& dest, int x, int y, int width, int height,
                const Surface& source, int source_x, int source_y, int source_width, int source_height,
                Raster_Op op);

}  // namespace Emu
