#pragma once
// Puts the whole program state back to its start values around each test, and
// small helpers for building pattern data, name tables and sprite tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/machine.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "frontend/toolkit.h"
#include "support/reset_state.h"
#include "video/background.h"
#include "video/sprites.h"
#include "video/surface.h"
#include "video/tile_cache.h"

namespace Video_Test {

class Video_Fixture : public ::testing::Test {
protected:
    void SetUp() override { Test_Support::Reset_Program_State(); }
    void TearDown() override { Test_Support::Reset_Program_State(); }
};

// Writes the same two plane bytes into all eight rows of a tile.
inline void Set_Tile(int table, int tile, int plane0, int plane1)
{
    const int at = 4096 * table + 16 * tile;
    for (int y = 0; y < 8; ++y) {
        NES_Hardware::Video_Memory[at + y] = static_cast<int16_t>(plane0);
        NES_Hardware::Video_Memory[at + y + 8] = static_cast<int16_t>(plane1);
    }
}

inline void Set_Sprite(int n, int x, int y, int tile, int attributes)
{
    NES_Hardware::Sprite_Memory[4 * n] = static_cast<int16_t>(y);
    NES_Hardware::Sprite_Memory[4 * n + 1] = static_cast<int16_t>(tile);
    NES_Hardware::Sprite_Memory[4 * n + 2] = static_cast<int16_t>(attributes);
    NES_Hardware::Sprite_Memory[4 * n + 3] = static_cast<int16_t>(x);
}

// Fills a surface so that every pixel holds a value unique to it and to the tag.
inline void Fill_Unique(Emu::Surface& s, uint32_t tag)
{
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) Emu::PSet(s, x, y, tag << 20 | static_cast<uint32_t>(y) << 10 | static_cast<uint32_t>(x));
}

inline int Dirty_Count()
{
    return static_cast<int>(std::count_if(std::begin(Emu::Dirty_Tiles), std::end(Emu::Dirty_Tiles),
                                          [](int16_t v) { return v != 0; }));
}

// True when the 8 x 8 square at (x, y) of dest equals the square at (sx, sy) of source.
inline bool Same_Square(const Emu::Surface& dest, int x, int y, const Emu::Surface& source, int sx, int sy)
{
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            if (Emu::Point(dest, x + dx, y + dy) != Emu::Point(source, sx + dx, sy + dy)) return false;
    return true;
}

}  // namespace Video_Test
