// The settings file: what a read finds, what a write leaves in the file, and
// files that are damaged, huge or not files at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/run_flags.h"
#include "frontend/main_form.h"
#include "frontend/profile_file.h"
#include "frontend/settings.h"
#include "settings_fixture.h"

namespace Frontend_Test {
namespace {

using Ini_Declarations::Ini_Read;
using Ini_Declarations::Ini_Write;

class Settings_File : public Temporary_Folder {};

struct Read_Case {
    const char* Name;
    const char* File;  // nullptr: no file
    const char* Section;
    const char* Key;
    const char* Expected;
};

const Read_Case Read_Cases[] = {
    {"no file", nullptr, "Video", "masks", ""},
    {"no such section", "[CPU]\nCore=orbel\n", "Video", "masks", ""},
    {"no such key", "[Video]\npalette=lcd\n", "Video", "masks", ""},
    {"key of another section", "[CPU]\nmasks=on\n[Video]\npalette=lcd\n", "Video", "masks", ""},
    {"key before every section", "masks=on\n[Video]\n", "Video", "masks", ""},
    {"lower-case names in the file", "[general]\nframeskip=7\n", "General", "Frameskip", "7"},
    {"upper-case names asked", "[General]\nlastdir=/roms\n", "GENERAL", "LASTDIR", "/roms"},
    {"value keeps its case", "[CPU]\nCore=Orbel\n", "CPU", "Core", "Orbel"},
    {"blanks around names and value", "  [ Video ]  \n\t masks \t=  on  \n", "Video", "masks", "on"},
    {"quoted value", "[Video]\npalette=\"lcd\"\n", "Video", "palette", "lcd"},
    {"quoted blanks", "[General]\nlastdir=\" /a b \"\n", "General", "lastdir", " /a b "},
    {"lone quote stays", "[General]\nlastdir=\"/a\n", "General", "lastdir", "\"/a"},
    {"empty quotes", "[Video]\nmasks=\"\"\n", "Video", "masks", ""},
    {"comment line", "[Video]\n; masks=on\n", "Video", "masks", ""},
    {"equals sign in the value", "[General]\nlastdir=/a=b\n", "General", "lastdir", "/a=b"},
    {"empty value", "[Video]\nmasks=\npalette=lcd\n", "Video", "masks", ""},
    {"CR LF line ends", "[Video]\r\nmasks=on\r\npalette=lcd\r\n", "Video", "palette", "lcd"},
    {"no newline at the end", "[Video]\nmasks=on", "Video", "masks", "on"},
    {"first of two keys", "[Video]\nmasks=on\nMASKS=off\n", "Video", "masks", "on"},
    {"first of two sections", "[Video]\na=1\n[video]\nmasks=on\n", "Video", "masks", ""},
    {"header with text after it", "[Video] old\nmasks=on\n", "Video", "masks", "on"},
    {"unclosed header is no section", "[CPU]\n[Video\nCore=orbel\n", "CPU", "Core", "orbel"},
};

TEST_F(Settings_File, ReadsWhatTheFileHolds)
{
    for (const Read_Case& c : Read_Cases) {
        std::error_code ignored;
        fs::remove(ini, ignored);
        if (c.File) Put(c.File);
        EXPECT_EQ(Ini_Read(c.Section, c.Key), c.Expected) << c.Name;
    }
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Settings_File, ReadsTheFileOnEveryCall)
{
    Put("[CPU]\nCore=tamsk\n");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "tamsk");
    Put("[CPU]\nCore=orbel\n");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "orbel");
    fs::remove(ini);
    EXPECT_EQ(Ini_Read("CPU", "Core"), "");
}

TEST_F(Settings_File, PathFollowsTheSettingsFolder)
{
    EXPECT_EQ(Ini_Declarations::Ini_Path(), folder + "/kestrano.ini");
    const std::string elsewhere = folder + "/config";
    fs::create_directory(elsewhere);
    Ini_Declarations::Settings_Folder = elsewhere;
    EXPECT_EQ(Ini_Declarations::Ini_Path(), elsewhere + "/kestrano.ini");
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_TRUE(fs::exists(elsewhere + "/kestrano.ini"));
    EXPECT_FALSE(fs::exists(ini));
}

// A remembered folder is often longer than a line of text: values come back whole
// up to the read's buffer, and a value of 79 characters or fewer exactly as before.
TEST_F(Settings_File, LongValuesComeBackWhole)
{
    for (const size_t length :
         {size_t{79}, size_t{80}, size_t{118}, size_t{4096}, Ini_Declarations::Value_Buffer_Size - 1}) {
        SCOPED_TRACE(length);
        // Built in place rather than as "/" + ..., which GCC 12 warns about wrongly (-Wrestrict).
        std::string folder_name(length, 'd');
        folder_name.front() = '/';
        Put("[General]\nlastdir=" + folder_name + "\n");
        EXPECT_EQ(Ini_Read("General", "Lastdir"), folder_name);

        Ini_Write("General", "lastdir", folder_name + "e");
        EXPECT_EQ(Contents(), "[General]\nlastdir=" + folder_name + "e\n");
        EXPECT_EQ(Ini_Read("General", "Lastdir"), folder_name.size() + 1 < Ini_Declarations::Value_Buffer_Size
                                                      ? folder_name + "e"
                                                      : folder_name);
    }
    // Beyond the buffer a value is cut to it, never read as a negative count.
    Put("[General]\nlastdir=" + std::string(40000, 'x') + "\n");
    EXPECT_EQ(Ini_Read("General", "Lastdir"), std::string(Ini_Declarations::Value_Buffer_Size - 1, 'x'));
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());

    // The layer beneath: count placed, NUL after it, the default for a missing key.
    const std::string folder_name = std::string("/").append(99, 'd');
    Put("[General]\nlastdir=" + folder_name + "\n");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Profile_File::Get_Private_Profile_String("General", "lastdir", "", buffer, 8, ini), 7);
    EXPECT_EQ(std::string(buffer), folder_name.substr(0, 7));
    EXPECT_EQ(Profile_File::Get_Private_Profile_String("General", "missing", "dflt", buffer, 8, ini), 4);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(Profile_File::Get_Private_Profile_String("General", "lastdir", "", buffer, 1, ini), 0);
    EXPECT_STREQ(buffer, "");
}

struct Write_Case {
    const char* Name;
    const char* Before;  // nullptr: no file
    const char* Section;
    const char* Key;
    const char* Value;
    const char* After;
};

const Write_Case Write_Cases[] = {
    {"creates the file", nullptr, "CPU", "Core", "orbel", "[CPU]\nCore=orbel\n"},
    {"replaces in place, keeping every other line",
     "; Kestrano\n\n[general]\n  frameskip = 7\nunknown=1\n\n[CPU]\nCore=tamsk\n", "General", "Frameskip", "8",
     "; Kestrano\n\n[general]\n  frameskip = 8\nunknown=1\n\n[CPU]\nCore=tamsk\n"},
    {"replaces a longer value", "[General]\nlastdir=/a/long/folder\nx=1\n", "General", "lastdir", "/b",
     "[General]\nlastdir=/b\nx=1\n"},
    {"replaces an empty value", "[Video]\npalette=\n", "Video", "palette", "lcd", "[Video]\npalette=lcd\n"},
    {"replaces a quoted value", "[Video]\npalette=\"lcd\"\n", "Video", "palette", "red", "[Video]\npalette=red\n"},
    {"new key after the section's last key", "[CPU]\nCore=tamsk\n\n[Video]\nmasks=on\n", "CPU", "X", "1",
     "[CPU]\nCore=tamsk\nX=1\n\n[Video]\nmasks=on\n"},
    {"new key in a section that has none", "[Video]\n[CPU]\nCore=tamsk\n", "Video", "palette", "bw",
     "[Video]\npalette=bw\n[CPU]\nCore=tamsk\n"},
    {"new key in the last section without a final newline", "[Video]\nmasks=on", "Video", "palette", "bw",
     "[Video]\nmasks=on\npalette=bw\n"},
    {"new section at the end", "[CPU]\nCore=tamsk", "General", "Frameskip", "3",
     "[CPU]\nCore=tamsk\n[General]\nFrameskip=3\n"},
    {"CR LF file stays CR LF", "[CPU]\r\nCore=tamsk\r\n", "Video", "palette", "lcd",
     "[CPU]\r\nCore=tamsk\r\n[Video]\r\npalette=lcd\r\n"},
    {"CR LF line replaced", "[CPU]\r\nCore=tamsk\r\n", "cpu", "core", "orbel", "[CPU]\r\nCore=orbel\r\n"},
    {"only the first section of a name", "[Video]\na=1\n[video]\nb=2\n", "Video", "b", "3",
     "[Video]\na=1\nb=3\n[video]\nb=2\n"},
    {"blanks at the ends are quoted", "[General]\n", "General", "lastdir", " /x ", "[General]\nlastdir=\" /x \"\n"},
    {"quotes around the value are quoted", "", "General", "lastdir", "\"q\"", "[General]\nlastdir=\"\"q\"\"\n"},
};

TEST_F(Settings_File, WritesChangeOnlyTheirOwnLine)
{
    for (const Write_Case& c : Write_Cases) {
        std::error_code ignored;
        fs::remove(ini, ignored);
        if (c.Before) Put(c.Before);
        Ini_Write(c.Section, c.Key, c.Value);
        EXPECT_EQ(Contents().value_or("<no file>"), c.After) << c.Name;
        EXPECT_EQ(Ini_Read(c.Section, c.Key), c.Value) << c.Name;
    }
}

TEST_F(Settings_File, WrittenValuesReadBackExactly)
{
    Put("; mine\n[General]\nlastdir=/old\n");
    const std::string values[] = {"",     "0",         "/home/user/My Roms", " lead", "trail\t", "\"",
                                  "a=b",  ";not a comment", "[x]", "\"both\"", std::string(79, 'v')};
    for (const std::string& value : values) {
        Ini_Write("General", "lastdir", value);
        EXPECT_EQ(Ini_Read("General", "Lastdir"), value);
    }
    EXPECT_EQ(Contents()->rfind("; mine\n[General]\nlastdir=", 0), 0u);
}

TEST_F(Settings_File, ValueThatCannotStandOnOneLineIsNotStored)
{
    const std::string before = "[General]\nlastdir=/roms\n";
    Put(before);
    Ini_Write("General", "lastdir", "/a\n[CPU]\nCore=orbel");
    Ini_Write("General", "lastdir", "/a\rb");
    EXPECT_EQ(Contents(), before);
}

TEST_F(Settings_File, WriteLeavesNoTemporaryFileAndKeepsPermissions)
{
    Put("[CPU]\nCore=tamsk\n");
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    for (int i = 0; i < 20; ++i) Ini_Write("General", "Frameskip", std::to_string(i));
    Ini_Write("Video", "palette", "lcd");
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
    struct stat info {};
    ASSERT_EQ(stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Contents(), "[CPU]\nCore=tamsk\n[General]\nFrameskip=19\n[Video]\npalette=lcd\n");
}

TEST_F(Settings_File, FullDiskKeepsTheOldFileAndNoTemporaryFile)
{
    const std::string before = "[General]\nlastdir=" + std::string(3000, 'd') + "\n";
    Put(before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 1000 bytes only: the new contents cannot be written out.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool stored = Profile_File::Write_Private_Profile_String("CPU", "Core", "orbel", ini);
        _exit(stored ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must report that nothing was stored";
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
}

TEST_F(Settings_File, UnchangedValueLeavesTheFileAlone)
{
    Put("[CPU]\nCore=tamsk\n");
    struct stat before {};
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    Profile_File::Write_Private_Profile_String("cpu", "CORE", "tamsk", ini);
    struct stat after {};
    ASSERT_EQ(stat(ini.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Settings_File, FolderNamedLikeTheFileReadsEmptyAndIsKept)
{
    fs::create_directory(ini);
    EXPECT_EQ(Ini_Read("CPU", "Core"), "");
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_FALSE(Profile_File::Write_Private_Profile_String("CPU", "Core", "orbel", ini));
    EXPECT_TRUE(fs::is_directory(ini));
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Settings_File, PipeNamedLikeTheFileDoesNotHang)
{
    ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    EXPECT_EQ(Ini_Read("CPU", "Core"), "");
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_EQ(fs::status(ini).type(), fs::file_type::fifo);
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
}

TEST_F(Settings_File, BinaryGarbageAroundTheSettings)
{
    std::mt19937 random(7);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(random() % 256);
    garbage += '\0';
    garbage += "\n";
    const std::string before = garbage + "[CPU]\nCore=orbel\n" + std::string("\0\0[x\0]=\0\n", 10) + garbage;
    Put(before);
    EXPECT_EQ(Ini_Read("CPU", "Core"), "orbel");
    EXPECT_EQ(Ini_Read("Video", "masks"), "");

    Ini_Write("General", "Frameskip", "5");
    EXPECT_EQ(Ini_Read("General", "frameskip"), "5");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "orbel");
    const std::string after = Contents().value_or("");
    EXPECT_EQ(after.substr(0, before.size()), before);
}

TEST_F(Settings_File, TenMegabyteFile)
{
    std::string before;
    const std::string filler = "; " + std::string(97, '#') + "\n";
    while (before.size() < 10 * 1024 * 1024) before += filler;
    before += "[Video]\nmasks=on\n";
    Put(before);
    EXPECT_EQ(Ini_Read("Video", "masks"), "on");
    Ini_Write("Video", "palette", "red");
    EXPECT_EQ(Ini_Read("Video", "palette"), "red");
    EXPECT_EQ(Contents(), before + "palette=red\n");
}

TEST_F(Settings_File, LineOfHundredThousandCharacters)
{
    const std::string long_line(100000, 'x');
    const std::string before = long_line + "\n[General]\nlastdir=/" + long_line + "\nFrameskip=4\n";
    Put(before);
    // Appended rather than "/" + ..., which GCC 12 warns about wrongly (-Wrestrict).
    EXPECT_EQ(Ini_Read("General", "lastdir"),
              std::string("/").append(long_line, 0, Ini_Declarations::Value_Buffer_Size - 2));
    EXPECT_EQ(Ini_Read("General", "frameskip"), "4");
    Ini_Write("General", "lastdir", "/short");
    EXPECT_EQ(Contents(), long_line + "\n[General]\nlastdir=/short\nFrameskip=4\n");
}

TEST_F(Settings_File, UnreadableFileIsNeitherReadNorReplaced)
{
    if (Running_As_Root())
        GTEST_SKIP() << "running as root: root reads every file, so the settings file cannot be made unreadable";
    const std::string before = "[CPU]\nCore=orbel\n[General]\nlastdir=/roms\n";
    Put(before);
    ASSERT_EQ(chmod(ini.c_str(), 0), 0);
    EXPECT_EQ(Ini_Read("CPU", "Core"), "");
    Ini_Write("General", "Frameskip", "3");
    ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
}

TEST_F(Settings_File, UnwritableFolderLosesTheWriteSilently)
{
    // A folder below a plain file cannot be written, not even by the superuser.
    const std::string plain_file = folder + "/plain";
    std::ofstream(plain_file) << "x";
    Ini_Declarations::Settings_Folder = plain_file;
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "");
    Ini_Declarations::Settings_Folder = folder + "/missing";
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_FALSE(fs::exists(folder + "/missing"));
    EXPECT_TRUE(Toolkit::Headless::Messages.empty());
}

TEST_F(Settings_File, ReadOnlyFolderKeepsTheOldFile)
{
    if (Running_As_Root())
        GTEST_SKIP() << "running as root: root writes into every folder, so no folder can be made read-only";
    const std::string before = "[CPU]\nCore=tamsk\n";
    Put(before);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    Ini_Write("CPU", "Core", "orbel");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "tamsk");
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
}

// A settings file its owner made read-only stays as it is, contents, inode and
// mode, also in a writable folder and for the superuser; it is still read.
TEST_F(Settings_File, ReadOnlyFileIsReadAndLeftUntouched)
{
    const std::string before = "[CPU]\nCore=orbel\n[General]\nlastdir=/roms\n";
    for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}}) {
        SCOPED_TRACE(mode);
        Put(before);
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        struct stat was {};
        ASSERT_EQ(stat(ini.c_str(), &was), 0);

        EXPECT_EQ(Ini_Read("CPU", "Core"), "orbel");
        Ini_Write("CPU", "Core", "tamsk");
        Ini_Write("Video", "palette", "lcd");
        EXPECT_FALSE(Profile_File::Write_Private_Profile_String("General", "Frameskip", "3", ini));
        Emu::Form_Load();  // start-up writes the core and the palette back
        EXPECT_EQ(Emu::Cycles_Per_Line, 100);

        struct stat now {};
        ASSERT_EQ(stat(ini.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode & 07777, mode);
        EXPECT_EQ(Contents(), before);
        EXPECT_EQ(Names_In_Folder(), std::set<std::string>{"kestrano.ini"});
        ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
    }
    // Made writable again, it takes writes as before.
    Ini_Write("CPU", "Core", "tamsk");
    EXPECT_EQ(Ini_Read("CPU", "Core"), "tamsk");
}

// The id of a process that has ended (and been reaped).
pid_t Gone_Process()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// What writes cut short by a kill leave behind goes at start-up: only files of the
// settings file's own temporary pattern, beside it, whose writer is gone.
TEST_F(Settings_File, StartUpRemovesLeftoversOfWritesCutShort)
{
    Put("[CPU]\nCore=orbel\n");
    const std::string gone = std::to_string(Gone_Process());
    const std::string mine = std::to_string(getpid());
    const std::string removed[] = {
        "kestrano.ini.new-" + gone + "-0",
        "kestrano.ini.new-" + gone + "-17",
        "kestrano.ini.new-" + mine + "-3",  // an earlier run that had this process's id
    };
    const std::string kept[] = {
        "kestrano.ini.new-1-0",  // process 1 is always there
        "kestrano.ini.new-" + gone + "-",
        "kestrano.ini.new-" + gone,
        "kestrano.ini.new-" + gone + "-1x",
        "kestrano.ini.new--1-0",
        "kestrano.ini.new-0-0",
        "kestrano.ini.new-" + gone + "-0.bak",
        "other.ini.new-" + gone + "-0",
        "Kestrano.ini.new-" + gone + "-0",
        "kestrano.ini.old",
        "kestrano.ini",
    };
    for (const std::string& name : removed) std::ofstream(folder + "/" + name) << "[CPU]\nCore=tamsk\n";
    for (const std::string& name : kept)
        if (name != "kestrano.ini") std::ofstream(folder + "/" + name) << "keep";
    // A folder or a link of that pattern is not a temporary file of ours.
    const std::string named_folder = "kestrano.ini.new-" + gone + "-5";
    const std::string named_link = "kestrano.ini.new-" + gone + "-6";
    fs::create_directory(folder + "/" + named_folder);
    fs::create_symlink(folder + "/other.ini.new-" + gone + "-0", folder + "/" + named_link);
    // Nor is one beside another file.
    const std::string elsewhere = folder + "/elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere + "/kestrano.ini.new-" + gone + "-0") << "keep";

    Emu::Form_Load();

    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({named_folder, named_link, "elsewhere"});
    EXPECT_EQ(Names_In_Folder(), expected);
    EXPECT_TRUE(fs::exists(elsewhere + "/kestrano.ini.new-" + gone + "-0"));
    EXPECT_EQ(Ini_Read("CPU", "Core"), "orbel");
    EXPECT_EQ(Emu::Cycles_Per_Line, 100);
}

TEST_F(Settings_File, LeftoversGoFromTheSettingsFolderInUse)
{
    const std::string elsewhere = folder + "/config";
    fs::create_directory(elsewhere);
    Ini_Declarations::Settings_Folder = elsewhere;
    const std::string leftover = "kestrano.ini.new-" + std::to_string(Gone_Process()) + "-0";
    std::ofstream(elsewhere + "/" + leftover) << "x";
    std::ofstream(folder + "/" + leftover) << "x";
    Ini_Declarations::Remove_Leftovers();
    EXPECT_FALSE(fs::exists(elsewhere + "/" + leftover));
    EXPECT_TRUE(fs::exists(folder + "/" + leftover));
    EXPECT_EQ(Profile_File::Remove_Leftover_Files(folder + "/kestrano.ini"), 1);
    EXPECT_EQ(Profile_File::Remove_Leftover_Files(folder + "/kestrano.ini"), 0);
    EXPECT_EQ(Profile_File::Remove_Leftover_Files(folder + "/missing/kestrano.ini"), 0);
}

}  // namespace
}  // namespace Frontend_Test
