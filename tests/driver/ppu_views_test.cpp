// The picture-unit viewers' pictures: tiles decoded from their two planes, the pattern tables in a
// chosen palette, the sprites as OAM says, and the four name tables, whose scroll window is exactly
// the picture the full console drew.
#include <array>
#include <vector>

#include "console/palette.h"
#include "driver/emulation.h"
#include "driver/full_console.h"
#include "driver/ppu_views.h"
#include "driver_fixture.h"
#include "support/viewer_programs.h"

namespace Driver_Test {
namespace {

Emulation::Memory_View View_Of(const std::vector<uint8_t>& bytes)
{
    return {static_cast<uint32_t>(bytes.size()), [&bytes](uint32_t a) { return bytes[a]; }};
}

uint32_t Ntsc(uint8_t colour) { return Console::Palette::Ntsc()[colour]; }

TEST(Ppu_Views, TilesDecodeFromTheirLowAndHighPlanes)
{
    std::vector<uint8_t> ppu(0x4000, 0);
    // Tile 1 of table 0, row 0: low 10000001, high 11000000 -> 3 2 0 0 0 0 0 1; row 7: both planes full.
    ppu[0x10] = 0x81;
    ppu[0x18] = 0xC0;
    ppu[0x17] = 0xFF;
    ppu[0x1F] = 0xFF;
    const std::array<uint8_t, 64> tile = Ppu_Views::Decode_Tile(View_Of(ppu), 0x10);
    EXPECT_EQ(std::vector<uint8_t>(tile.begin(), tile.begin() + 8), (std::vector<uint8_t>{3, 2, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(tile.begin() + 56, tile.end()), std::vector<uint8_t>(8, 3));
    EXPECT_EQ(std::vector<uint8_t>(tile.begin() + 8, tile.begin() + 56), std::vector<uint8_t>(48, 0));
}

TEST(Ppu_Views, PatternTablesAndSpritesTakeTheirPaletteAndTable)
{
    std::vector<uint8_t> ppu(0x4000, 0), palette(32), oam(256, 0), registers(8, 0);
    for (int i = 0; i < 32; ++i) palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 0x10);
    // Tile 0x21 of table 1: pixel (0,0) colour 1, (1,0) colour 2, (2,0) colour 3.
    ppu[0x1000 + 0x21 * 16] = 0xA0;
    ppu[0x1000 + 0x21 * 16 + 8] = 0x60;
    Ppu_Views::Memories memories{View_Of(ppu), View_Of(palette), View_Of(oam), View_Of(registers), nullptr};

    struct Case {
        int palette;
        int table;
    };
    for (const Case c : {Case{0, 1}, Case{5, 1}, Case{7, 1}, Case{2, 0}}) {
        const Ppu_Views::Image image = Ppu_Views::Pattern_Table(memories, c.table, c.palette);
        ASSERT_EQ(image.Width, 128);
        const int x = 0x21 % 16 * 8, y = 0x21 / 16 * 8;
        if (c.table == 0) {
            EXPECT_EQ(image.At(x, y), Ntsc(palette[0])) << "an empty tile shows the backdrop";
            continue;
        }
        for (int pixel = 1; pixel <= 3; ++pixel)
            EXPECT_EQ(image.At(x + pixel - 1, y), Ntsc(palette[static_cast<size_t>(c.palette * 4 + pixel)])) << c.palette;
        EXPECT_EQ(image.At(x + 3, y), Ntsc(palette[0]));
    }

    // Sprite 2: Y 50, tile $21, palette 6, flipped both ways; sprites from $1000 ($2000 bit 3).
    oam[8] = 50, oam[9] = 0x21, oam[10] = 0xC2, oam[11] = 77;
    registers[0] = 0x08;
    const Ppu_Views::Sprite sprite = Ppu_Views::Sprites(memories)[2];
    EXPECT_EQ(sprite.Index, 2);
    EXPECT_EQ(sprite.X, 77);
    EXPECT_EQ(sprite.Y, 50);
    EXPECT_EQ(sprite.Palette(), 6);
    EXPECT_TRUE(sprite.Flip_X() && sprite.Flip_Y() && !sprite.Behind());
    Ppu_Views::Image picture = Ppu_Views::Sprite_Picture(memories, sprite);
    ASSERT_EQ(picture.Height, 8);
    EXPECT_EQ(picture.At(7, 7), 0xFF000000u | Ntsc(palette[6 * 4 + 1]));
    EXPECT_EQ(picture.At(6, 7), 0xFF000000u | Ntsc(palette[6 * 4 + 2]));
    EXPECT_EQ(picture.At(0, 0), 0u) << "transparent";
    // 8 x 16: tile $21 is odd, so table 1 and tiles $20 (top) and $21 (bottom, flipped to the top).
    registers[0] = 0x20;
    picture = Ppu_Views::Sprite_Picture(memories, sprite);
    ASSERT_EQ(picture.Height, 16);
    EXPECT_EQ(picture.At(7, 7), 0xFF000000u | Ntsc(palette[6 * 4 + 1]));
    EXPECT_EQ(picture.At(7, 15), 0u) << "tile $20 is empty";
}

TEST(Ppu_Views, ASnapshotKeepsTheMemoriesAsTheyWereWhenTaken)
{
    std::vector<uint8_t> ppu(0x4000, 0), palette(32, 0x21), oam(256, 7), registers(8, 0);
    ppu[0x2001] = 0x33;
    registers[4] = 0x45;
    const Ppu_Views::Snapshot snapshot =
        Ppu_Views::Snapshot::Take({View_Of(ppu), View_Of(palette), View_Of(oam), View_Of(registers), nullptr});
    ppu[0x2001] = palette[3] = oam[9] = registers[4] = 0;
    const Ppu_Views::Memories copy = snapshot.Views(nullptr);
    EXPECT_EQ(copy.Ppu.Size, 0x4000u);
    EXPECT_EQ(copy.Ppu.Read(0x2001), 0x33);
    EXPECT_EQ(copy.Palette.Read(3), 0x21);
    EXPECT_EQ(copy.Oam.Read(9), 7);
    EXPECT_EQ(Ppu_Views::Scroll_Window(copy).X, 5 * 8) << "t = $0045: coarse X 5";
    EXPECT_EQ(Ppu_Views::Scroll_Window(copy).Y, 2 * 8);
}

class Name_Tables : public Driver_Fixture {
protected:
    void TearDown() override
    {
        Full_Console::Unload();
        Driver_Fixture::TearDown();
    }
};

TEST_F(Name_Tables, TheScrollWindowOfTheNameTablesIsThePictureTheConsoleDrew)
{
    const Bytes image = Test_Support::Background_Program();
    Emulation::Select(Emulation::Full_Console());
    Emu::Set_Rom_Path(Write_Image("background.nes", image));
    ASSERT_TRUE(Emulation::Load_Selected());
    Emulation::Engine& emulation = Emulation::Current();
    for (int frame = 0; frame < 6; ++frame) emulation.Run_Frame();

    const Ppu_Views::Memories memories = Ppu_Views::Memories::Of(emulation);
    EXPECT_EQ(memories.Control(), 0x10);
    EXPECT_EQ(Ppu_Views::Mirroring(memories), "vertical");
    const Ppu_Views::Scroll scroll = Ppu_Views::Scroll_Window(memories);
    EXPECT_EQ(scroll.X, 13);
    EXPECT_EQ(scroll.Y, 7);
    const Ppu_Views::Image tables = Ppu_Views::Name_Tables(memories);
    ASSERT_EQ(tables.Width, 512);
    ASSERT_EQ(tables.Height, 480);
    // Vertical mirroring: $2800 shows $2000 again, $2C00 shows $2400; and the two differ.
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(tables.At(x, y + 240), tables.At(x, y));
            ASSERT_EQ(tables.At(x + 256, y + 240), tables.At(x + 256, y));
            differing += tables.At(x, y) != tables.At(x + 256, y);
        }
    EXPECT_GT(differing, 256 * 240 / 2);

    const std::vector<uint32_t> picture = emulation.Picture();
    ASSERT_EQ(picture.size(), 256u * 240u);
    int mismatches = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x)
            mismatches += picture[static_cast<size_t>(y * 256 + x)] != tables.At((scroll.X + x) % 512, (scroll.Y + y) % 480);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Name_Tables, TheMirroringIsTheBoardsAndTheDesignSaysNone)
{
    struct Case {
        const char* mode;
        uint8_t flags_6;
        const char* mirroring;
    };
    for (const Case c : {Case{"full", 0x00, "horizontal"}, Case{"full", 0x01, "vertical"},
                         Case{"full", 0x08, "four screens"}, Case{"design", 0x01, ""}}) {
        Emulation::Select(*Emulation::By_Name(c.mode));
        Emu::Set_Rom_Path(Write_Image("game.nes", Ines_Image(Spin, c.flags_6)));
        ASSERT_TRUE(Emulation::Load_Selected()) << c.mode;
        Emulation::Current().Run_Frame();
        EXPECT_EQ(Ppu_Views::Mirroring(Ppu_Views::Memories::Of(Emulation::Current())), c.mirroring)
            << c.mode << " " << int{c.flags_6};
    }
}

}  // namespace
}  // namespace Driver_Test
