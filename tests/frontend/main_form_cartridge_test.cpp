// Palette commands with a cartridge in the machine: the tiles are drawn again in
// the new colours at once, and a running cartridge starts over.
#include <cstdint>
#include <functional>

#include "core/machine.h"
#include "driver/commands.h"
#include "main_form_fixture.h"
#include "video/surface.h"

namespace Frontend_Test {
namespace {

using namespace Emu;
using CPU6502::Cpu_Memory;

class Main_Form_Cartridge : public Main_Form {
protected:
    void SetUp() override
    {
        Main_Form::SetUp();
        Start_With(nullptr);
        // Tile 0 of pattern table 0: top row in colour 1, the rest in colour 0.
        NES_Hardware::Video_Memory[0] = 0xFF;
    }
};

TEST_F(Main_Form_Cartridge, PaletteChoiceRedrawsTheLoadedTiles)
{
    Rom_Loaded = True16;
    struct {
        int Entry;
        uint32_t Color_0;
        uint32_t Color_1;
    } const cases[] = {{4, 0xFF0000, 0xFFFFFF}, {2, 0x008080, 0x00FF00}, {8, 0x000000, 0xFFFFFF}};
    for (const auto& c : cases) {
        Full_Redraw = 0;
        menu_pal_Click(c.Entry);
        EXPECT_EQ(Point(Pat[0], 0, 0), c.Color_1) << c.Entry;
        EXPECT_EQ(Point(Pat[0], 0, 1), c.Color_0) << c.Entry;
        EXPECT_EQ(Full_Redraw, True16) << c.Entry;
        EXPECT_EQ(lblpal.Caption, Palette_Rows[c.Entry - 1].Label);
    }
}

TEST_F(Main_Form_Cartridge, PaletteChoiceWithoutCartridgeDrawsNothing)
{
    const uint32_t before = Point(Pat[0], 0, 0);
    menu_pal_Click(4);
    EXPECT_EQ(Point(Pat[0], 0, 0), before);
}

TEST_F(Main_Form_Cartridge, PaletteChoiceWhileRunningRestartsTheCartridge)
{
    // At $C000: INC $0200 (counts the starts from the reset vector), then
    // INC $10 / JMP $C003 for ever.
    const uint8_t program[] = {0xEE, 0x00, 0x02, 0xE6, 0x10, 0x4C, 0x03, 0xC0};
    for (size_t i = 0; i < sizeof program; ++i) Cpu_Memory[0xC000 + i] = program[i];
    Cpu_Memory[0xFFFA] = 0x00;
    Cpu_Memory[0xFFFB] = 0xC0;
    Cpu_Memory[0xFFFC] = 0x00;
    Cpu_Memory[0xFFFD] = 0xC0;
    CPU6502::Reset_CPU();
    Rom_Loaded = True16;

    int calls = 0;
    int16_t running_when_chosen = 0;
    Toolkit::Headless::On_DoEvents = [&] {
        ++calls;
        if (calls == 3) {
            running_when_chosen = Running;
            menu_pal_Click(3);
        }
        if (calls == 40) Stop_Request = True16;
    };
    Menu_Emu_Start_Click();

    EXPECT_EQ(running_when_chosen, True16);
    EXPECT_EQ(Cpu_Memory[0x0200], 2) << "started once, and once more after the palette choice";
    EXPECT_EQ(Palette_Key, "Black_White");
    EXPECT_EQ(menu_pal3.Checked, True16);
    EXPECT_EQ(Ini_Declarations::Ini_Read("Video", "palette"), "bw");
    EXPECT_EQ(Point(Pat[0], 0, 0), 0xFFFFFFu) << "Black & White colour 1";
    EXPECT_EQ(Point(Pat[0], 0, 1), 0xC0C0C0u) << "Black & White colour 0";
    EXPECT_EQ(Running, False16);
}

}  // namespace
}  // namespace Frontend_Test
