#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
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

// Resolves the name in a child process and answers whether it finished within the
// limit, and with what: a hang shows as a failure, not as a test that never ends.
struct Bounded_Answer {
    bool Finished = false;
    bool Found = false;
};

Bounded_Answer Resolve_Within(const std::string& name, std::chrono::seconds limit)
{
    const pid_t child = fork();
    if (child == 0) _exit(Resolve_Path(name).has_value() ? 1 : 0);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {WIFEXITED(status), WIFEXITED(status) && WEXITSTATUS(status) == 1};
}

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Two links to the folder itself, "d" and "D": every level of d/d/d/... has an
// exact entry and a case variant. The resolution takes the exact one and never
// tries the other, and gives up at its limit of symbolic links.
TEST_F(Binary_File_Layer, LinksThatLoopResolveLevelByLevelUpToTheLimit)
{
    fs::create_directory_symlink(".", Path("d"));
    fs::create_directory_symlink(".", Path("D"));
    Write_File(Path("x.nes"), Image(1, 1));
    const struct {
        std::string Name;
        bool Found;
    } cases[] = {
        {Repeat("d/", 20) + "x.nes", true},
        {Repeat("d/", 20) + "X.NES", true},
        {Repeat("D\\", 20) + "X.NES", true},
        {Repeat("d/", 20) + "missing.nes", false},
        {Repeat("d/D/", 16) + "missing.nes", false},
        {Repeat("d/", 32) + "x.nes", true},
        {Repeat("d/", 33) + "x.nes", false},
        {Repeat("d/", 200) + "missing.nes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.substr(0, 12) + "... (" + std::to_string(c.Name.size()) + " characters)");
        const Bounded_Answer answer = Resolve_Within(Folder + "/" + c.Name, std::chrono::seconds(20));
        ASSERT_TRUE(answer.Finished) << "the resolution did not finish";
        EXPECT_EQ(answer.Found, c.Found);
    }
    Rom_Folder = Folder + "/" + Repeat("d/", 20);
    Rom_File_Name = "X.NES";
    EXPECT_EQ(Read_Rom_File(True16), True16);
    Rom_Folder = Folder + "/" + Repeat("d/", 33);
    EXPECT_EQ(Read_Rom_File(True16), False16);
}

TEST_F(Binary_File_Layer, NamesDeeperThanTheLevelLimitStandForNothing)
{
    std::string deep = Folder;
    for (int level = 0; level < 127; ++level) deep += "/f";
    fs::create_directories(deep);
    Write_File(deep + "/x.nes", Image(1, 1));
    const std::string below = deep.substr(Folder.size());  // "/f/f/.../f", 127 levels
    int levels_of_folder = 0;
    for (char c : Folder) levels_of_folder += c == '/';

    // Relative to the folder: 127 folders and the file make 128 levels.
    const fs::path was = fs::current_path();
    fs::current_path(Folder);
    const auto inside = Resolve_Path(below.substr(1) + "/x.nes");
    const auto beyond = Resolve_Path(below.substr(1) + "/./x.nes");
    fs::current_path(was);
    EXPECT_EQ(inside, below.substr(1) + "/x.nes");
    EXPECT_FALSE(beyond.has_value());
    EXPECT_FALSE(Resolve_Path(deep + "/x.nes").has_value()) << levels_of_folder << " more levels above";
}

// The translation of "\" stays, but a file whose name holds a "\" is the one
// opened where it exists: a\b.nes beside the folder a that holds b.nes.
TEST_F(Binary_File_Layer, LiteralBackslashNameWinsWhereSuchAFileExists)
{
    fs::create_directory(Path("a"));
    Write_File(Path("a/b.nes"), Image(1, 0, 0x10));
    Rom_Folder = Folder + "/";
    Rom_File_Name = "a\\b.nes";
    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Mapper_Number, 1) << "without a file of the literal name, \\ separates folders";

    Write_File(Path("a\\b.nes"), Image(1, 0, 0x20));
    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Mapper_Number, 2);
    EXPECT_EQ(Resolve_Path(Folder + "/a\\b.nes"), Folder + "/a\\b.nes");
    EXPECT_TRUE(fs::equivalent(*Resolve_Path(Folder + "\\a\\b.nes"), Path("a/b.nes")))
        << "the folder's own separator was a \\ as well: no file of that literal name";
    EXPECT_TRUE(fs::equivalent(*Resolve_Path(Folder + "/A\\B.NES"), Path("a/b.nes")))
        << "only the exact literal name counts";

    // A folder whose name holds "\", and a relative name as a command line gives it.
    fs::create_directory(Path("c\\d"));
    Write_File(Path("c\\d/e.nes"), Image(1, 0, 0x30));
    const fs::path was = fs::current_path();
    fs::current_path(Folder);
    Rom_Folder = "c\\d/";
    Rom_File_Name = "e.nes";
    const int16_t answer = Read_Rom_File(False16);
    Rom_Folder.clear();
    Rom_File_Name = "a\\b.nes";
    const int16_t relative = Read_Rom_File(False16);
    const int16_t relative_mapper = Mapper_Number;
    fs::current_path(was);
    EXPECT_EQ(answer, True16);
    EXPECT_EQ(relative, True16);
    EXPECT_EQ(relative_mapper, 2);
}

// The file the Load ROM window's user clicked is read while the record still holds
// what the window handed over for it; the upper-case name alone would stand for
// either of two files that differ only in case.
TEST_F(Binary_File_Layer, ChosenEntryIsReadByItsRealName)
{
    Write_File(Path("game.nes"), Image(1, 0, 0x10));
    Write_File(Path("GAME.nes"), Image(1, 0, 0x20));
    Rom_Folder = Upper(Folder) + "\\";
    Rom_File_Name = "GAME.NES";
    for (const auto& [real, mapper] : {std::pair{"game.nes", 1}, std::pair{"GAME.nes", 2}}) {
        SCOPED_TRACE(real);
        Rom_Chosen_Entry = {Rom_Folder + Rom_File_Name, Path(real)};
        ASSERT_EQ(Read_Rom_File(True16), True16);
        EXPECT_EQ(Mapper_Number, mapper);
    }
    // The chosen file gone: its name is not looked up in other cases.
    Rom_Chosen_Entry = {Rom_Folder + Rom_File_Name, Path("Game.nes")};
    EXPECT_EQ(Read_Rom_File(True16), False16);
    // Another name in the record: the resolution applies to it as ever.
    Rom_Chosen_Entry = {Rom_Folder + "OTHER.NES", Path("game.nes")};
    ASSERT_EQ(Read_Rom_File(True16), True16);
    EXPECT_EQ(Mapper_Number, 2);
    EXPECT_FALSE(Open_Exact_File(Upper(Path("game.nes"))).Is_Open());
    EXPECT_FALSE(Open_Exact_File("").Is_Open());
    EXPECT_FALSE(Open_Exact_File(Folder).Is_Open());
}

}  // namespace
}  // namespace Cartridge_Test
