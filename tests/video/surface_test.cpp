// Surfaces: pixel access, the three raster operations, and clipping of every
// copy against both its source and its destination.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video_fixture.h"

namespace {

using namespace Emu;
using Video_Test::Fill_Unique;

TEST(Surface_Pixels, PointOutsideReadsZeroAndPSetOutsideIsDropped)
{
    Surface s(4, 3, 0x123456);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}}) {
        PSet(s, x, y, 0xFFFFFF);
        EXPECT_EQ(Point(s, x, y), 0u) << x << "," << y;
    }
    for (uint32_t p : s.Pixels) EXPECT_EQ(p, 0x123456u);
    PSet(s, 3, 2, 0xABCDEF);
    EXPECT_EQ(Point(s, 3, 2), 0xABCDEFu);
    EXPECT_EQ(s.Pixels[2 * 4 + 3], 0xABCDEFu);
    Cls(s);
    for (uint32_t p : s.Pixels) EXPECT_EQ(p, 0x123456u);
}

TEST(Surface_BitBlt, RasterOperationsAreBitwiseOnTheColour)
{
    Surface dest(2, 1, 0);
    Surface source(2, 1, 0);
    const struct {
        Raster_Op Op;
        uint32_t Expected;
    } cases[] = {
        {SRCCOPY, 0x0F0FF0},
        {SRCPAINT, 0xFF0FF0 | 0x0F0FF0},
        {SRCAND, 0xFF0FF0 & 0x0F0FF0},
    };
    for (const auto& c : cases) {
        dest.Pixels = {0xFF0FF0, 0x00FF00};
        source.Pixels = {0x0F0FF0, 0x000000};
        BitBlt(dest, 0, 0, 1, 1, source, 0, 0, c.Op);
        EXPECT_EQ(dest.Pixels[0], c.Expected) << std::hex << c.Op;
        EXPECT_EQ(dest.Pixels[1], 0x00FF00u) << "outside the rectangle";
    }
}

// What a copy must do, pixel by pixel: a destination pixel changes only when
// it lies inside the rectangle, inside the destination, and its source pixel
// lies inside the source.
std::vector<uint32_t> Model(const Surface& dest, int x, int y, int w, int h, const Surface& source, int sx, int sy,
                            int sw, int sh, Raster_Op op)
{
    std::vector<uint32_t> out = dest.Pixels;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            const int64_t dx = x + i, dy = y + j;
            const int64_t srcx = sx + i * sw / w, srcy = sy + j * sh / h;
            if (dx < 0 || dy < 0 || dx >= dest.Width || dy >= dest.Height) continue;
            if (srcx < 0 || srcy < 0 || srcx >= source.Width || srcy >= source.Height) continue;
            uint32_t& d = out[dy * dest.Width + dx];
            const uint32_t s = source.Pixels[srcy * source.Width + srcx];
            d = op == SRCCOPY ? s : op == SRCPAINT ? (d | s) : (d & s);
        }
    return out;
}

// Test names from the case names: "past source edge" becomes past_source_edge.
template <class Case>
std::string Case_Name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.Name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

struct Rect_Case {
    const char* Name;
    int X, Y, W, H, Sx, Sy;
};

// Destination 12 x 10, source 8 x 6.
const Rect_Case Blit_Cases[] = {
    {"inside", 2, 3, 4, 2, 1, 1},
    {"whole source", 0, 0, 8, 6, 0, 0},
    {"past destination right and bottom", 9, 8, 8, 8, 0, 0},
    {"negative destination", -3, -2, 6, 5, 0, 0},
    {"negative source", 4, 4, 6, 5, -2, -3},
    {"past source right and bottom", 0, 0, 8, 8, 5, 4},
    {"both sides clipped", -1, 7, 12, 12, 3, -1},
    {"entirely left of destination", -8, 0, 8, 6, 0, 0},
    {"entirely past source", 0, 0, 4, 4, 8, 6},
    {"zero size", 1, 1, 0, 5, 0, 0},
    {"negative size", 1, 1, -4, -4, 0, 0},
    {"huge size", 0, 0, INT_MAX, INT_MAX, 0, 0},
    {"huge positions", INT_MAX, INT_MAX, 8, 8, INT_MIN, INT_MIN},
    {"huge negative", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
};

class BitBlt_Clipping : public ::testing::TestWithParam<Rect_Case> {};

TEST_P(BitBlt_Clipping, ChangesExactlyThePixelsInsideBothSurfaces)
{
    const Rect_Case& c = GetParam();
    for (Raster_Op op : {SRCCOPY, SRCPAINT, SRCAND}) {
        Surface dest(12, 10, 0);
        Surface source(8, 6, 0);
        Fill_Unique(dest, 1);
        Fill_Unique(source, 2);
        const int64_t w = c.W, h = c.H;
        // The model scales by sw / w, so give it the same size for a plain copy;
        // rectangles too large to walk are checked against the clipped size.
        const int mw = c.W == INT_MAX ? 64 : c.W, mh = c.H == INT_MAX ? 64 : c.H;
        const std::vector<uint32_t> want =
            (w > 0 && h > 0) ? Model(dest, c.X, c.Y, mw, mh, source, c.Sx, c.Sy, mw, mh, op) : dest.Pixels;
        BitBlt(dest, c.X, c.Y, c.W, c.H, source, c.Sx, c.Sy, op);
        EXPECT_EQ(dest.Pixels, want) << c.Name << " op " << std::hex << op;
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, BitBlt_Clipping, ::testing::ValuesIn(Blit_Cases), Case_Name<Rect_Case>);

TEST(Surface_BitBlt, OverlappingCopyWithinOneSurfaceReadsTheOldPixels)
{
    Surface s(6, 6, 0);
    Fill_Unique(s, 3);
    const Surface before = s;
    BitBlt(s, 1, 1, 4, 4, s, 0, 0, SRCCOPY);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) EXPECT_EQ(Point(s, x, y), Point(before, x - 1, y - 1)) << x << "," << y;
}

TEST(Surface_BitBlt, SpriteSquaresAtTheScreenEdgeKeepOnlyTheirVisiblePart)
{
    Surface& screen = Pant[0];
    Surface tile(8, 8, 0xFFFFFF);
    Cls(screen);
    BitBlt(screen, 255, 239, 8, 8, tile, 0, 0, SRCCOPY);
    EXPECT_EQ(Point(screen, 255, 239), 0xFFFFFFu);
    EXPECT_EQ(Point(screen, 254, 239), Black);
    EXPECT_EQ(Point(screen, 255, 238), Black);
    EXPECT_EQ(std::count(screen.Pixels.begin(), screen.Pixels.end(), 0xFFFFFFu), 1);
    Cls(screen);
}

// Destination 14 x 12, source 6 x 5.
struct Stretch_Case {
    const char* Name;
    int X, Y, W, H, Sx, Sy, Sw, Sh;
};

const Stretch_Case Stretch_Cases[] = {
    {"double, inside", 1, 1, 8, 6, 1, 1, 4, 3},
    {"double, whole source", 0, 0, 12, 10, 0, 0, 6, 5},
    {"double, past destination edge", 9, 7, 12, 10, 0, 0, 6, 5},
    {"double, odd negative destination", -3, -1, 8, 8, 0, 0, 4, 4},
    {"double, negative source", 0, 0, 8, 8, -2, -1, 4, 4},
    {"double, past source edge", 0, 0, 12, 10, 3, 2, 6, 5},
    {"double, huge source offset", 0, 0, 4, 4, INT_MIN, INT_MAX, 2, 2},
    {"same size", 2, 2, 6, 5, 0, 0, 6, 5},
    {"triple", -1, 0, 18, 15, 0, 0, 6, 5},
    {"shrink", 0, 0, 3, 2, 0, 0, 6, 5},
    {"zero source", 0, 0, 4, 4, 0, 0, 0, 2},
    {"negative size", 0, 0, -4, 4, 0, 0, 2, 2},
};

class StretchBlt_Clipping : public ::testing::TestWithParam<Stretch_Case> {};

TEST_P(StretchBlt_Clipping, EachSourcePixelFillsItsShareOfTheRectangle)
{
    const Stretch_Case& c = GetParam();
    for (Raster_Op op : {SRCCOPY, SRCPAINT, SRCAND}) {
        Surface dest(14, 12, 0);
        Surface source(6, 5, 0);
        Fill_Unique(dest, 4);
        Fill_Unique(source, 5);
        const bool empty = c.W <= 0 || c.H <= 0 || c.Sw <= 0 || c.Sh <= 0;
        const std::vector<uint32_t> want =
            empty ? dest.Pixels : Model(dest, c.X, c.Y, c.W, c.H, source, c.Sx, c.Sy, c.Sw, c.Sh, op);
        StretchBlt(dest, c.X, c.Y, c.W, c.H, source, c.Sx, c.Sy, c.Sw, c.Sh, op);
        EXPECT_EQ(dest.Pixels, want) << c.Name << " op " << std::hex << op;
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, StretchBlt_Clipping, ::testing::ValuesIn(Stretch_Cases), Case_Name<Stretch_Case>);

TEST(Surface_StretchBlt, DoubleSizePictureMakesTwoByTwoBlocks)
{
    Fill_Unique(Pant[0], 6);
    Cls(Pant[1]);
    StretchBlt(Pant[1], 0, 0, 512, 480, Pant[0], 0, 0, 256, 240, SRCCOPY);
    bool all = true;
    for (int y = 0; y < 480 && all; ++y)
        for (int x = 0; x < 512 && all; ++x) all = Point(Pant[1], x, y) == Point(Pant[0], x / 2, y / 2);
    EXPECT_TRUE(all);
    Cls(Pant[0]);
    Cls(Pant[1]);
}

}  // namespace

TEST(Surface_Cls, IfDrawnLeavesTheSamePixelsAsClsAfterEveryOperation)
{
    // After a Cls, each operation that draws makes the next Cls_If_Drawn clear
    // again; with nothing drawn, it leaves the surface as it is.
    Surface source(4, 4, 0x000000);
    Fill_Unique(source, 1);
    struct Case {
        const char* Name;
        std::function<void(Surface&)> Draw;
    };
    const Case cases[] = {
        {"nothing", [](Surface&) {}},
        {"PSet", [](Surface& s) { PSet(s, 4, 6, 0xFFFFFF); }},
        {"BitBlt", [&](Surface& s) { BitBlt(s, 1, 1, 2, 2, source, 0, 0, SRCCOPY); }},
        {"BitBlt SRCPAINT", [&](Surface& s) { BitBlt(s, 3, 5, 4, 4, source, 0, 0, SRCPAINT); }},
        {"StretchBlt double", [&](Surface& s) { StretchBlt(s, 0, 0, 8, 8, source, 0, 0, 4, 4, SRCCOPY); }},
        {"StretchBlt other scale", [&](Surface& s) { StretchBlt(s, 0, 0, 3, 3, source, 0, 0, 4, 4, SRCCOPY); }},
        {"copy onto itself", [](Surface& s) { PSet(s, 0, 0, 0xABCDEF), BitBlt(s, 2, 2, 1, 1, s, 0, 0, SRCCOPY); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Surface surface(5, 7, 0x102030);
        Cls(surface);
        c.Draw(surface);
        Cls_If_Drawn(surface);
        EXPECT_EQ(std::count(surface.Pixels.begin(), surface.Pixels.end(), 0x102030u), 5 * 7);
    }
    // Pixels written directly are cleared once the writer says so.
    Surface surface(5, 7, 0x102030);
    Cls(surface);
    surface.Pixels[3] = 0xFFFFFF;
    Mark_Drawn(surface);
    Cls_If_Drawn(surface);
    EXPECT_EQ(surface.Pixels[3], 0x102030u);
}
