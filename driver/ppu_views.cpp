#include "driver/ppu_views.h"

#include "console/palette.h"

namespace Ppu_Views {

Memories Memories::Of(Emulation::Engine& emulation)
{
    return {emulation.Memory("ppu"), emulation.Memory("palette"), emulation.Memory("oam"),
            emulation.Memory("ppu registers"), nullptr};
}

uint32_t Memories::Colour(int index) const
{
    const uint8_t colour =
        Palette.Size >= 32 ? static_cast<uint8_t>(Palette.Read(static_cast<uint32_t>(index) & 31) & 0x3F) : 0x0F;
    return Colours ? Colours->Rgb(colour) : Console::Palette::Ntsc()[colour];
}

uint8_t Memories::Control() const { return Registers.Size > 0 ? Registers.Read(0) : 0; }

namespace {

std::vector<uint8_t> Copy(const Emulation::Memory_View& view)
{
    std::vector<uint8_t> bytes(view.Size);
    for (uint32_t a = 0; a < view.Size; ++a) bytes[a] = view.Read(a);
    return bytes;
}

Emulation::Memory_View View_Of(const std::vector<uint8_t>& bytes)
{
    return {static_cast<uint32_t>(bytes.size()), [&bytes](uint32_t a) { return bytes[a]; }};
}

}  // namespace

Snapshot Snapshot::Take(const Memories& memories)
{
    return {Copy(memories.Ppu), Copy(memories.Palette), Copy(memories.Oam), Copy(memories.Registers)};
}

Memories Snapshot::Views(const Console::Palette* colours) const
{
    return {View_Of(Ppu), View_Of(Palette), View_Of(Oam), View_Of(Registers), colours};
}

std::array<uint8_t, 64> Decode_Tile(const Emulation::Memory_View& ppu, uint16_t address)
{
    std::array<uint8_t, 64> pixels{};
    if (ppu.Size < 0x2000) return pixels;
    for (int row = 0; row < 8; ++row) {
        const uint8_t low = ppu.Read((address + row) & 0x3FFFu);
        const uint8_t high = ppu.Read((address + row + 8) & 0x3FFFu);
        for (int x = 0; x < 8; ++x) {
            const int bit = 7 - x;
            pixels[static_cast<size_t>(row * 8 + x)] = static_cast<uint8_t>((low >> bit & 1) | (high >> bit & 1) << 1);
        }
    }
    return pixels;
}

namespace {

Image Blank(int width, int height)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width * height))};
}

// The four colours of a palette.
std::array<uint32_t, 4> Colours_Of(const Memories& memories, int palette)
{
    std::array<uint32_t, 4> colours{};
    // Pixel 0 of every palette shows the backdrop, as on the screen.
    colours[0] = memories.Colour(0);
    for (int i = 1; i < 4; ++i) colours[static_cast<size_t>(i)] = memories.Colour((palette & 7) * 4 + i);
    return colours;
}

void Draw_Tile(Image& image, int left, int top, const std::array<uint8_t, 64>& tile,
               const std::array<uint32_t, 4>& colours)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.Pixels[static_cast<size_t>((top + y) * image.Width + left + x)] =
                colours[tile[static_cast<size_t>(y * 8 + x)]];
}

}  // namespace

Image Pattern_Table(const Memories& memories, int table, int palette)
{
    Image image = Blank(128, 128);
    const std::array<uint32_t, 4> colours = Colours_Of(memories, palette);
    for (int tile = 0; tile < 256; ++tile)
        Draw_Tile(image, tile % 16 * 8, tile / 16 * 8,
                  Decode_Tile(memories.Ppu, static_cast<uint16_t>((table & 1) * 0x1000 + tile * 16)), colours);
    return image;
}

Image Name_Tables(const Memories& memories)
{
    Image image = Blank(512, 480);
    if (memories.Ppu.Size < 0x3000) return image;
    const uint16_t patterns = (memories.Control() & 0x10) ? 0x1000 : 0x0000;
    std::array<std::array<uint32_t, 4>, 4> palettes;
    for (int p = 0; p < 4; ++p) palettes[static_cast<size_t>(p)] = Colours_Of(memories, p);
    for (int table = 0; table < 4; ++table) {
        const uint16_t base = static_cast<uint16_t>(0x2000 + table * 0x400);
        for (int row = 0; row < 30; ++row) {
            for (int column = 0; column < 32; ++column) {
                const uint8_t tile = memories.Ppu.Read(static_cast<uint32_t>(base + row * 32 + column));
                // Each attribute byte covers 4 x 4 tiles, two bits for each 2 x 2 of them.
                const uint8_t attribute =
                    memories.Ppu.Read(static_cast<uint32_t>(base + 0x3C0 + row / 4 * 8 + column / 4));
                const int palette = attribute >> ((row & 2) * 2 + (column & 2)) & 3;
                Draw_Tile(image, (table & 1) * 256 + column * 8, (table >> 1) * 240 + row * 8,
                          Decode_Tile(memories.Ppu, static_cast<uint16_t>(patterns + tile * 16)),
                          palettes[static_cast<size_t>(palette)]);
            }
        }
    }
    return image;
}

Scroll Scroll_Window(const Memories& memories)
{
    if (memories.Registers.Size < 8) return {};
    const unsigned t = memories.Registers.Read(4) | memories.Registers.Read(5) << 8;
    const int fine_x = memories.Registers.Read(6) & 7;
    const int coarse_x = t & 31, coarse_y = t >> 5 & 31, table = t >> 10 & 3, fine_y = t >> 12 & 7;
    return {(table & 1) * 256 + coarse_x * 8 + fine_x, (table >> 1) * 240 + coarse_y * 8 + fine_y};
}

std::string Mirroring(const Memories& memories)
{
    if (memories.Registers.Size < 9) return {};
    const uint8_t arrangement = memories.Registers.Read(8);
    switch (arrangement) {
    case 0x50: return "horizontal";  // $2000 = $2400, $2800 = $2C00
    case 0x44: return "vertical";    // $2000 = $2800, $2400 = $2C00
    case 0x00:
    case 0x55: return "one screen";
    case 0xE4: return "four screens";
    default: return "other";
    }
}

std::array<Sprite, 64> Sprites(const Memories& memories)
{
    std::array<Sprite, 64> sprites{};
    for (int i = 0; i < 64; ++i) {
        Sprite& sprite = sprites[static_cast<size_t>(i)];
        sprite.Index = i;
        if (memories.Oam.Size < 256) continue;
        const auto at = [&](int k) { return memories.Oam.Read(static_cast<uint32_t>(i * 4 + k)); };
        sprite.Y = at(0);
        sprite.Tile = at(1);
        sprite.Attributes = at(2);
        sprite.X = at(3);
    }
    return sprites;
}

Image Sprite_Picture(const Memories& memories, const Sprite& sprite)
{
    const bool tall = (memories.Control() & 0x20) != 0;
    Image image = Blank(8, tall ? 16 : 8);
    const std::array<uint32_t, 4> colours = Colours_Of(memories, sprite.Palette());
    // 8 x 16 sprites take their table from the tile number's bit 0, the top half from the even tile.
    const uint16_t table = tall ? static_cast<uint16_t>((sprite.Tile & 1) * 0x1000)
                                : static_cast<uint16_t>((memories.Control() & 0x08) ? 0x1000 : 0);
    const int first = tall ? sprite.Tile & 0xFE : sprite.Tile;
    for (int half = 0; half < (tall ? 2 : 1); ++half) {
        const std::array<uint8_t, 64> tile =
            Decode_Tile(memories.Ppu, static_cast<uint16_t>(table + (first + half) * 16));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t pixel = tile[static_cast<size_t>(y * 8 + x)];
                const int out_x = sprite.Flip_X() ? 7 - x : x;
                const int out_y = sprite.Flip_Y() ? image.Height - 1 - (half * 8 + y) : half * 8 + y;
                image.Pixels[static_cast<size_t>(out_y * 8 + out_x)] = pixel ? 0xFF000000u | colours[pixel] : 0;
            }
        }
    }
    return image;
}

}  // namespace Ppu_Views
