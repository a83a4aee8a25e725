#include "video/surface.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace Emu {

namespace {

// A surface whose fields were changed so that they no longer describe its buffer
// is treated as empty rather than read or written past its end.
bool Usable(const Surface& surface)
{
    return surface.Width > 0 && surface.Height > 0 &&
           static_cast<int64_t>(surface.Width) * surface.Height <= static_cast<int64_t>(surface.Pixels.size());
}

// The offsets [Low, High) along one axis of a copy that fall inside both the
// destination and the source. Wide arithmetic, so no argument can overflow it.
struct Span {
    int64_t Low;
    int64_t High;
    bool Empty() const { return High <= Low; }
};

Span Clip_Axis(int64_t dest_pos, int64_t source_pos, int64_t length, int64_t dest_length, int64_t source_length)
{
    return {std::max({int64_t{0}, -dest_pos, -source_pos}),
            std::min({length, dest_length - dest_pos, source_length - source_pos})};
}

// Rows per band of Drawn_Bands: the surface's rows in at most 64 bands.
int64_t Band_Rows(const Surface& surface) { return std::max<int64_t>(1, (int64_t{surface.Height} + 63) / 64); }

// Rows [low, high) of a surface, inside it, may now differ from its background.
void Mark_Rows(Surface& surface, int64_t low, int64_t high)
{
    if (high <= low) return;
    const int64_t band_rows = Band_Rows(surface);
    const int64_t first = std::clamp<int64_t>(low / band_rows, 0, 63);
    const int64_t last = std::clamp<int64_t>((high - 1) / band_rows, 0, 63);
    const uint64_t through_last = last == 63 ? ~uint64_t{0} : (uint64_t{2} << last) - 1;
    surface.Drawn_Bands |= through_last & ~((uint64_t{1} << first) - 1);
}

struct Copy_Op {
    static uint32_t Apply(uint32_t, uint32_t s) { return s; }
};
struct Paint_Op {
    static uint32_t Apply(uint32_t d, uint32_t s) { return d | s; }
};
struct And_Op {
    static uint32_t Apply(uint32_t d, uint32_t s) { return d & s; }
};

// Calls rows with the operation for op, so each copy chooses it in one place.
template <class Rows>
void With_Op(Raster_Op op, Rows rows)
{
    switch (op) {
    case SRCCOPY: rows(Copy_Op{}); break;
    case SRCPAINT: rows(Paint_Op{}); break;
    case SRCAND: rows(And_Op{}); break;
    }
}

template <class Op>
void Blit_Rows(Surface& dest, int64_t x, int64_t y, const Surface& source, int64_t source_x, int64_t source_y,
               Span cols, Span rows)
{
    const int64_t count = cols.High - cols.Low;
    for (int64_t row = rows.Low; row < rows.High; ++row) {
        uint32_t* d = dest.Pixels.data() + (y + row) * dest.Width + x + cols.Low;
        const uint32_t* s = source.Pixels.data() + (source_y + row) * source.Width + source_x + cols.Low;
        for (int64_t i = 0; i < count; ++i) d[i] = Op::Apply(d[i], s[i]);
    }
}

// Each source pixel becomes a 2 x 2 block; dest offset i reads source offset i / 2.
// A plain copy of whole source pixels reads each one once and stores its block
// on both rows of the pair; the other operations depend on what each row holds.
template <class Op>
void Double_Rows(Surface& dest, int64_t x, int64_t y, const Surface& source, int64_t source_x, int64_t source_y,
                 Span cols, Span rows)
{
    for (int64_t row = rows.Low; row < rows.High; ++row) {
        uint32_t* d = dest.Pixels.data() + (y + row) * dest.Width;
        const uint32_t* s = source.Pixels.data() + (source_y + row / 2) * source.Width;
        if constexpr (std::is_same_v<Op, Copy_Op>) {
            if (row % 2 == 0 && row + 1 < rows.High && cols.Low % 2 == 0 && cols.High % 2 == 0) {
                uint32_t* below = d + dest.Width;
                for (int64_t j = cols.Low / 2; j < cols.High / 2; ++j) {
                    const uint32_t pixel = s[source_x + j];
                    d[x + 2 * j] = d[x + 2 * j + 1] = pixel;
                    below[x + 2 * j] = below[x + 2 * j + 1] = pixel;
                }
                ++row;
                continue;
            }
        }
        for (int64_t i = cols.Low; i < cols.High; ++i) d[x + i] = Op::Apply(d[x + i], s[source_x + i / 2]);
    }
}

// Any other scale: nearest source pixel, checked one by one.
template <class Op>
void Scale_Rows(Surface& dest, int64_t x, int64_t y, int64_t width, int64_t height, const Surface& source,
                int64_t source_x, int64_t source_y, int64_t source_width, int64_t source_height)
{
    const int64_t row_low = std::max(int64_t{0}, -y);
    const int64_t row_high = std::min(height, dest.Height - y);
    const int64_t col_low = std::max(int64_t{0}, -x);
    const int64_t col_high = std::min(width, dest.Width - x);
    for (int64_t row = row_low; row < row_high; ++row) {
        const int64_t sy = source_y + row * source_height / height;
        if (sy < 0 || sy >= source.Height) continue;
        uint32_t* d = dest.Pixels.data() + (y + row) * dest.Width;
        const uint32_t* s = source.Pixels.data() + sy * source.Width;
        for (int64_t i = col_low; i < col_high; ++i) {
            const int64_t sx = source_x + i * source_width / width;
            if (sx >= 0 && sx < source.Width) d[x + i] = Op::Apply(d[x + i], s[sx]);
        }
    }
}

}  // namespace

void Cls(Surface& surface)
{
    std::fill(surface.Pixels.begin(), surface.Pixels.end(), surface.Back_Color);
    surface.Drawn_Bands = 0;
}

void Cls_If_Drawn(Surface& surface)
{
    if (!Usable(surface) || surface.Drawn_Bands == ~uint64_t{0}) {
        Cls(surface);
        return;
    }
    const int64_t band_rows = Band_Rows(surface);
    for (int band = 0; band < 64; ++band) {
        if ((surface.Drawn_Bands >> band & 1) == 0) continue;
        const int64_t low = std::min<int64_t>(band * band_rows, surface.Height);
        const int64_t high = std::min<int64_t>(low + band_rows, surface.Height);
        std::fill(surface.Pixels.begin() + low * surface.Width, surface.Pixels.begin() + high * surface.Width,
                  surface.Back_Color);
    }
    surface.Drawn_Bands = 0;
}

void Mark_Drawn(Surface& surface) { surface.Drawn_Bands = ~uint64_t{0}; }

void PSet(Surface& surface, int x, int y, uint32_t color)
{
    if (!Usable(surface) || x < 0 || y < 0 || x >= surface.Width || y >= surface.Height) return;
    surface.Pixels[static_cast<size_t>(y) * surface.Width + x] = color;
    Mark_Rows(surface, y, y + 1);
}

uint32_t Point(const Surface& surface, int x, int y)
{
    if (!Usable(surface) || x < 0 || y < 0 || x >= surface.Width || y >= surface.Height) return 0;
    return surface.Pixels[static_cast<size_t>(y) * surface.Width + x];
}

void BitBlt(Surface& dest, int x, int y, int width, int height,
            const Surface& source, int source_x, int source_y, Raster_Op op)
{
    if (!Usable(dest) || !Usable(source)) return;
    if (&dest == &source) {
        // Overlapping rectangles of one surface: read from a snapshot.
        const Surface snapshot = source;
        BitBlt(dest, x, y, width, height, snapshot, source_x, source_y, op);
        return;
    }
    const Span cols = Clip_Axis(x, source_x, width, dest.Width, source.Width);
    const Span rows = Clip_Axis(y, source_y, height, dest.Height, source.Height);
    if (cols.Empty() || rows.Empty()) return;
    Mark_Rows(dest, y + rows.Low, y + rows.High);
    With_Op(op, [&](auto apply) { Blit_Rows<decltype(apply)>(dest, x, y, source, source_x, source_y, cols, rows); });
}

void StretchBlt(Surface& dest, int x, int y, int width, int height,
                const Surface& source, int source_x, int source_y, int source_width, int source_height,
                Raster_Op op)
{
    if (!Usable(dest) || !Usable(source)) return;
    if (width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) return;
    if (&dest == &source) {
        const Surface snapshot = source;
        StretchBlt(dest, x, y, width, height, snapshot, source_x, source_y, source_width, source_height, op);
        return;
    }
    const int64_t dx = x, dy = y, sx = source_x, sy = source_y;
    const int64_t w = width, h = height, sw = source_width, sh = source_height;
    if (w == 2 * sw && h == 2 * sh) {
        // Offset i reads source offset i / 2, which lies inside the source
        // exactly when -2 * sx <= i < 2 * (source width - sx).
        const Span cols{std::max({int64_t{0}, -dx, -2 * sx}), std::min({w, dest.Width - dx, 2 * (source.Width - sx)})};
        const Span rows{std::max({int64_t{0}, -dy, -2 * sy}), std::min({h, dest.Height - dy, 2 * (source.Height - sy)})};
        if (cols.Empty() || rows.Empty()) return;
        Mark_Rows(dest, dy + rows.Low, dy + rows.High);
        With_Op(op, [&](auto apply) { Double_Rows<decltype(apply)>(dest, dx, dy, source, sx, sy, cols, rows); });
        return;
    }
    Mark_Rows(dest, dy, dy + h);
    With_Op(op, [&](auto apply) { Scale_Rows<decltype(apply)>(dest, dx, dy, w, h, source, sx, sy, sw, sh); });
}

}  // namespace Emu
