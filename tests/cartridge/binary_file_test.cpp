#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/binary_file.h"
#include "cartridge/cartridge.h"
#include "cartridge/ines_fixture.h"

namespace Cartridge_Test {
namespace {

using namespace Declaraciones;
namespace fs = std::filesystem;

class Binary_File_Layer : public Cartridge_Fixture {};

// How the Load ROM window may spell the folder of MyRoms/Game.nes: upper case,
// "\" separators, and a doubled separator where a path already ended in one.
TEST_F(Binary_File_Layer, WindowStyleNamesFindTheFileWhateverItsCase)
{
    fs::create_directory(Path("MyRoms"));
    Write_File(Path("MyRoms/Game.nes"), Image(1, 1));
    const std::string upper = Upper(Folder);
    const std::string below_root = upper.substr(1);  // without the leading "/"

    for (const std::string& folder : {upper + "\\MYROMS\\", upper + "/MyRoms\\", upper + "\\\\MYROMS\\\\",
                                      "/\\" + below_root + "\\MYROMS\\", "\\" + below_root + "\\MYROMS\\",
                                      Folder + "/MyRoms/"}) {
        SCOPED_TRACE(folder);
        Rom_Data.clear();
        Rom_Folder = folder;
        Rom_File_Name = "GAME.NES";
        const auto resolved = Resolve_Path(Rom_Folder + Rom_File_Name);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_TRUE(fs::equivalent(*resolved, Path("MyRoms/Game.nes")));
        ASSERT_EQ(Read_Rom_File(True16), True16);
        EXPECT_EQ(Rom_Data[16384], Pattern(16384));
    }
}

TEST_F(Binary_File_Layer, RootFolderWithDoubledSeparatorResolves)
{
    ASSERT_EQ(Folder.front(), '/');
    const fs::path first = *std::next(fs::path(Folder).begin());  // "tmp" in /tmp/kestrano-cart-...
    const auto resolved = Resolve_Path("/\\" + Upper(first.string()));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(fs::equivalent(*resolved, "/" + first.string()));
}

// A name without a folder (a command line's "game.nes") is looked up from the
// current folder.
TEST_F(Binary_File_Layer, NameWithoutFolderIsTakenFromTheCurrentFolder)
{
    fs::create_directory(Path("Sub"));
    Write_File(Path("Sub/Game.nes"), Image(0, 1));
    const fs::path was = fs::current_path();
    fs::current_path(Folder);
    Rom_Folder = "";
    Rom_File_Name = "SUB\\GAME.NES";
    const int16_t answer = Read_Rom_File(True16);
    const auto resolved = Resolve_Path("GAME.NES");
    fs::current_path(was);

    EXPECT_EQ(answer, True16);
    EXPECT_EQ(Rom_Data_Size, 8192);
    EXPECT_FALSE(resolved.has_value());
}

TEST_F(Binary_File_Layer, ExactNameWinsOverOtherCases)
{
    Write_File(Path("GAME.NES"), Image(1, 0, 0x00));
    Write_File(Path("game.nes"), Image(1, 0, 0x10));
    Rom_Folder = Folder + "\\";

    Rom_File_Name = "GAME.NES";
    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Mapper_Number, 0);
    Rom_File_Name = "game.nes";
    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Mapper_Number, 1);
    // Neither spelling is exact: one of the two, and the same one every time.
    Rom_File_Name = "Game.Nes";
    const auto once = Resolve_Path(Rom_Folder + Rom_File_Name);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(Resolve_Path(Rom_Folder + Rom_File_Name), once);
}

TEST_F(Binary_File_Layer, NameThatMatchesAFileAndAFolderTakesTheFolderThatHoldsTheRest)
{
    Write_File(Path("Roms"), Image(1, 1));
    fs::create_directory(Path("roms"));
    Write_File(Path("roms/GAME.NES"), Image(1, 1));

    const auto resolved = Resolve_Path(Upper(Folder) + "\\ROMS\\GAME.NES");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(fs::equivalent(*resolved, Path("roms/GAME.NES")));
}

TEST_F(Binary_File_Layer, NamesThatStandForNothing)
{
    Write_File(Path("GAME.NES"), Image(1, 1));
    for (const std::string& name : {std::string(), Folder + "\\GAMES.NES", Folder + "\\GAME.NE",
                                    Folder + "\\GAME.NES\\GAME.NES", Folder + "\\NOWHERE\\GAME.NES",
                                    Folder + "\\GAME.NES" + std::string(1, '\0') + "X"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Resolve_Path(name).has_value());
        EXPECT_FALSE(Open_Binary_File(name).Is_Open());
    }
}

TEST_F(Binary_File_Layer, FoldersDoNotOpen)
{
    EXPECT_TRUE(Resolve_Path(Folder + "\\").has_value());
    EXPECT_FALSE(Open_Binary_File(Folder + "\\").Is_Open());
    EXPECT_FALSE(Open_Binary_File("/").Is_Open());
}

TEST_F(Binary_File_Layer, BlockReadsReportHowManyBytesTheyGot)
{
    Bytes bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3 + 1);
    Write_File(Path("DATA.BIN"), bytes);
    Binary_File file = Open_Binary_File(Upper(Folder) + "\\DATA.BIN");
    ASSERT_TRUE(file.Is_Open());

    struct Case {
        int64_t Offset;
        size_t Count;
        size_t Got;
    };
    for (const Case c : {Case{0, 100, 100}, Case{10, 40, 40}, Case{50, 200, 50}, Case{99, 1, 1},
                         Case{100, 16, 0}, Case{5000, 16, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "offset " << c.Offset << " count " << c.Count);
        Bytes buffer(c.Count + 1, 0xEE);
        const auto got = Read_Block(file, c.Offset, buffer.data(), c.Count);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.Got);
        for (size_t i = 0; i < c.Got; ++i) ASSERT_EQ(buffer[i], bytes[c.Offset + i]);
        for (size_t i = c.Got; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written past the file";
    }

    uint8_t byte = 0;
    EXPECT_FALSE(Read_Block(file, -1, &byte, 1).has_value());
    Close_Binary_File(file);
    EXPECT_FALSE(file.Is_Open());
    EXPECT_FALSE(Read_Block(file, 0, &byte, 1).has_value());
    Close_Binary_File(file);  // a second close is harmless
}

}  // namespace
}  // namespace Cartridge_Test
