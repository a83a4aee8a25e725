#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <string>

#include "cartridge/cartridge.h"
#include "cartridge/ines_fixture.h"

namespace Cartridge_Test {
namespace {

using namespace Declaraciones;

class Reader : public Cartridge_Fixture {};

TEST_F(Reader, ReadsHeaderAndDataOfOneByOneImage)
{
    Choose("GAME.NES", Image(1, 1));

    ASSERT_EQ(Read_Rom_File(True16), True16);
    EXPECT_EQ(Rom_Data_Size, 24576);
    ASSERT_EQ(Rom_Data.size(), 24577u);  // indices 0..24576
    for (int32_t i = 0; i < 24576; ++i) ASSERT_EQ(Rom_Data[i], Pattern(i)) << "index " << i;
    EXPECT_EQ(Rom_Data[24576], 0);
    EXPECT_EQ(Rom_Header.Prg_Banks, 1);
    EXPECT_EQ(Rom_Header.Chr_Banks, 1);
    EXPECT_EQ(Mapper_Number, 0);
}

TEST_F(Reader, AnyNonZeroArgumentReadsTheData)
{
    Choose("GAME.NES", Image(0, 1));
    ASSERT_EQ(Read_Rom_File(1), True16);
    ASSERT_EQ(Rom_Data.size(), 8193u);
    EXPECT_EQ(Rom_Data[100], Pattern(100));
}

struct Signature_Case {
    const char* Name;
    const char* Signature;
};

class Bad_Signature : public Reader, public ::testing::WithParamInterface<Signature_Case> {};

TEST_P(Bad_Signature, IsRejectedButHeaderAndDataAreTheFilesAndMapperIsKept)
{
    Fill_Record_With_Marks();
    const Bytes image = Image(1, 0, 0x10, 0x00, -1, GetParam().Signature);
    Choose("BAD.NES", image);

    EXPECT_EQ(Read_Rom_File(True16), False16);
    EXPECT_EQ(Mapper_Number, 42);
    EXPECT_EQ(Header_Bytes(Rom_Header), Bytes(image.begin(), image.begin() + 16));
    EXPECT_EQ(Rom_Data_Size, 16384);
    ASSERT_EQ(Rom_Data.size(), 16385u);
    EXPECT_EQ(Rom_Data[16383], Pattern(16383));
}

INSTANTIATE_TEST_SUITE_P(Signatures, Bad_Signature,
                         ::testing::Values(Signature_Case{"LowerCase", "nes\x1A"},
                                           Signature_Case{"MixedCase", "NeS\x1A"},
                                           Signature_Case{"NoEndMark", "NES\x00"},
                                           Signature_Case{"OtherEndMark", "NES\x1B"},
                                           Signature_Case{"Shifted", "\x1ANES"}),
                         [](const auto& test_info) { return std::string(test_info.param.Name); });

struct Mapper_Case {
    uint8_t Flags_6;
    uint8_t Flags_7;
    int16_t Mapper;
};

class Mapper_Rule : public Reader, public ::testing::WithParamInterface<Mapper_Case> {};

TEST_P(Mapper_Rule, FollowsTheHeaderBytes)
{
    Mapper_Number = 42;
    Choose("MAPPER.NES", Image(1, 1, GetParam().Flags_6, GetParam().Flags_7));
    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Mapper_Number, GetParam().Mapper);
}

// With a high nibble in byte 7 the whole of byte 6 is added, flag bits and all.
INSTANTIATE_TEST_SUITE_P(Table, Mapper_Rule,
                         ::testing::Values(Mapper_Case{0x00, 0x00, 0}, Mapper_Case{0x10, 0x00, 1},
                                           Mapper_Case{0x41, 0x00, 4}, Mapper_Case{0x01, 0x00, 0},
                                           Mapper_Case{0x0F, 0x0F, 0}, Mapper_Case{0x00, 0x44, 64},
                                           Mapper_Case{0x01, 0x44, 65}, Mapper_Case{0x03, 0x44, 67},
                                           Mapper_Case{0x10, 0x44, 80}, Mapper_Case{0xFF, 0xF0, 495}),
                         [](const auto& test_info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Byte6_%02X_Byte7_%02X", test_info.param.Flags_6,
                                           test_info.param.Flags_7);
                             return std::string(name);
                         });

TEST_F(Reader, TrainerIsTakenAsTheStartOfTheProgramData)
{
    Choose("TRAINER.NES", Image(1, 0, 0x04));
    ASSERT_EQ(Read_Rom_File(True16), True16);
    for (int32_t i : {0, 1, 511, 512, 16383}) EXPECT_EQ(Rom_Data[i], Pattern(i)) << "index " << i;
}

TEST_F(Reader, BytesAfterTheDataChangeOnlyTheLastCell)
{
    Choose("PLAIN.NES", Image(1, 1));
    ASSERT_EQ(Read_Rom_File(True16), True16);
    const Bytes plain = Rom_Data;

    Bytes longer = Image(1, 1);
    for (int i = 0; i < 128; ++i) longer.push_back(static_cast<uint8_t>(0xA0 + i));
    Choose("LONGER.NES", longer);
    ASSERT_EQ(Read_Rom_File(True16), True16);

    EXPECT_EQ(Rom_Data_Size, 24576);
    ASSERT_EQ(Rom_Data.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end() - 1, Rom_Data.begin()));
    EXPECT_EQ(Rom_Data[24576], 0xA0);
}

TEST_F(Reader, DataCutShortIsZeroFilled)
{
    Fill_Record_With_Marks();
    Rom_Data.assign(30000, 0xEE);
    Choose("SHORT.NES", Image(1, 1, 0, 0, 1000));

    ASSERT_EQ(Read_Rom_File(True16), True16);
    EXPECT_EQ(Rom_Data_Size, 24576);
    ASSERT_EQ(Rom_Data.size(), 24577u);
    for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(Rom_Data[i], Pattern(i));
    EXPECT_TRUE(std::all_of(Rom_Data.begin() + 1000, Rom_Data.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Reader, HeaderOnlyCallLeavesTheDataAlone)
{
    Fill_Record_With_Marks();
    Choose("GAME.NES", Image(2, 1, 0x00, 0x44));

    ASSERT_EQ(Read_Rom_File(False16), True16);
    EXPECT_EQ(Rom_Header.Prg_Banks, 2);
    EXPECT_EQ(Rom_Data_Size, 40960);
    EXPECT_EQ(Mapper_Number, 64);
    EXPECT_EQ(Rom_Data, (Bytes{1, 2, 3, 4, 5, 6}));
}

struct Failure_Case {
    const char* Name;
    // Prepares the scratch folder and sets Rom_Folder and Rom_File_Name.
    void (*Prepare)(const std::string& folder);
    bool Needs_Permissions = false;
};

class Unreadable : public Reader,
                   public ::testing::WithParamInterface<std::tuple<Failure_Case, int16_t>> {};

TEST_P(Unreadable, AnswersFalseAndLeavesTheRecord)
{
    const auto& [failure, read_data] = GetParam();
    if (failure.Needs_Permissions && ::geteuid() == 0)
        GTEST_SKIP() << "running as root: root reads any file, so no cartridge can be made unreadable";
    failure.Prepare(Folder);
    Fill_Record_With_Marks();
    const Record before = Record::Now();

    EXPECT_EQ(Read_Rom_File(read_data), False16);
    Expect_Record(before);
}

void Choose_In(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    Write_File(folder + "/" + name, bytes);
    Rom_Folder = folder + "\\";
    Rom_File_Name = name;
}

Bytes First_Bytes(size_t count)
{
    const Bytes image = Image(1, 1);
    return Bytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(count));
}

const Failure_Case Failures[] = {
    {"MissingFile", [](const std::string& f) { Rom_Folder = f + "\\"; Rom_File_Name = "NOTHERE.NES"; }},
    {"MissingFolder", [](const std::string& f) { Rom_Folder = f + "\\NOWHERE\\"; Rom_File_Name = "GAME.NES"; }},
    {"Folder",
     [](const std::string& f) {
         std::filesystem::create_directory(f + "/SUB.NES");
         Rom_Folder = f + "\\"; Rom_File_Name = "SUB.NES";
     }},
    {"EmptyName", [](const std::string& f) { Rom_Folder = f + "\\"; Rom_File_Name = ""; }},
    {"EmptyFolderAndName", [](const std::string&) { Rom_Folder = ""; Rom_File_Name = ""; }},
    {"FileUsedAsFolder",
     [](const std::string& f) {
         Write_File(f + "/GAME.NES", Image(1, 1));
         Rom_Folder = f + "\\GAME.NES\\"; Rom_File_Name = "GAME.NES";
     }},
    {"EmptyFile", [](const std::string& f) { Choose_In(f, "EMPTY.NES", {}); }},
    {"TenBytes", [](const std::string& f) { Choose_In(f, "TEN.NES", First_Bytes(10)); }},
    {"FifteenBytes", [](const std::string& f) { Choose_In(f, "FIFTEEN.NES", First_Bytes(15)); }},
    {"NoReadPermission",
     [](const std::string& f) {
         Choose_In(f, "LOCKED.NES", Image(1, 1));
         ASSERT_EQ(::chmod((f + "/LOCKED.NES").c_str(), 0), 0);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Unreadable,
                         ::testing::Combine(::testing::ValuesIn(Failures), ::testing::Values(True16, False16)),
                         [](const auto& test_info) {
                             return std::string(std::get<0>(test_info.param).Name) +
                                    (std::get<1>(test_info.param) ? "_WithData" : "_HeaderOnly");
                         });

}  // namespace
}  // namespace Cartridge_Test
