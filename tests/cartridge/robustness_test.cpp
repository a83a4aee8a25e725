#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "cartridge/cartridge.h"
#include "cartridge/ines_fixture.h"
#include "core/machine.h"

namespace Cartridge_Test {
namespace {

using namespace Declaraciones;
using CPU6502::Cpu_Memory;
using NES_Hardware::Video_Memory;

class Malformed_Image : public Cartridge_Fixture {};

bool All_Bytes(const int16_t* first, const int16_t* last)
{
    return std::all_of(first, last, [](int16_t cell) { return cell >= 0 && cell <= 255; });
}

// Every byte equals the first and the first is 0: one memcmp instead of a loop.
bool All_Zero(Bytes::const_iterator first, Bytes::const_iterator last)
{
    if (first == last) return true;
    const auto rest = static_cast<size_t>(last - first) - 1;
    return *first == 0 && std::memcmp(&*first, &*first + 1, rest) == 0;
}

void Expect_Memories_Hold_Bytes()
{
    ASSERT_TRUE(All_Bytes(std::begin(Cpu_Memory), std::end(Cpu_Memory)));
    ASSERT_TRUE(All_Bytes(std::begin(Video_Memory), std::end(Video_Memory)));
    ASSERT_EQ(Cpu_Memory[65536], 0);
}

TEST_F(Malformed_Image, MostBanksPossibleWithAShortFile)
{
    Choose("HUGE.NES", Image(255, 255, 0, 0, 100));
    Cpu_Memory[0xFFFC] = 0x10;
    Cpu_Memory[0xFFFD] = 0x80;
    Video_Memory[5] = 77;

    ASSERT_EQ(Read_Rom_File(True16), True16);
    EXPECT_EQ(Rom_Data_Size, 255 * 24576);
    ASSERT_EQ(Rom_Data.size(), 255u * 24576u + 1u);
    EXPECT_EQ(Rom_Data[99], Pattern(99));
    EXPECT_TRUE(All_Zero(Rom_Data.begin() + 100, Rom_Data.end()));

    // Counts the mapping does not know copy nothing.
    Map_Cartridge();
    EXPECT_EQ(CPU6502::PC, 0x8010);
    EXPECT_EQ(Video_Memory[5], 77);
    EXPECT_EQ(Emu::Rom_Loaded, True16);
}

// Seeded random files, half of them behind a valid signature, each read and, when
// accepted, mapped. The read must agree with the file byte for byte.
TEST_F(Malformed_Image, RandomFilesReadAndMapSafely)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> small_count(0, 3);
    int accepted = 0;

    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Bytes file(static_cast<size_t>(round % 50 == 0 ? 40000 : length(random)));
        for (uint8_t& b : file) b = static_cast<uint8_t>(byte(random));
        const bool signed_file = round % 2 == 0;
        if (signed_file && file.size() >= 4) std::memcpy(file.data(), "NES\x1A", 4);
        // Most signed files announce few banks so the mapping's copies run often;
        // the rest keep their random counts, up to 255 of each.
        if (signed_file && file.size() >= 6 && round % 8 != 0) {
            file[4] = static_cast<uint8_t>(small_count(random));
            file[5] = static_cast<uint8_t>(small_count(random));
        }
        const int16_t read_data = round % 5 == 0 ? False16 : True16;
        Choose("RANDOM.NES", file);
        // Only these calls must leave the data alone; a snapshot of a large array costs time.
        const Record before = file.size() < 16 || !read_data ? Record::Now() : Record{};

        const int16_t answer = Read_Rom_File(read_data);
        const bool valid = file.size() >= 16 && std::memcmp(file.data(), "NES\x1A", 4) == 0;
        ASSERT_EQ(answer, valid ? True16 : False16);
        if (file.size() < 16) {
            Expect_Record(before);
            continue;
        }
        const int32_t size = file[4] * 16384 + file[5] * 8192;
        ASSERT_EQ(Rom_Data_Size, size);
        ASSERT_EQ(Header_Bytes(Rom_Header), Bytes(file.begin(), file.begin() + 16));
        if (read_data) {
            ASSERT_EQ(Rom_Data.size(), static_cast<size_t>(size) + 1);
            const size_t present = std::min(file.size() - 16, Rom_Data.size());
            ASSERT_TRUE(std::equal(file.begin() + 16, file.begin() + 16 + static_cast<ptrdiff_t>(present),
                                   Rom_Data.begin()));
            ASSERT_TRUE(All_Zero(Rom_Data.begin() + static_cast<ptrdiff_t>(present), Rom_Data.end()));
        } else {
            ASSERT_EQ(Rom_Data, before.Data);
        }
        if (answer) {
            ++accepted;
            Map_Cartridge();
            ASSERT_EQ(CPU6502::PC, Cpu_Memory[0xFFFD] * 256 + Cpu_Memory[0xFFFC]);
            ASSERT_NO_FATAL_FAILURE(Expect_Memories_Hold_Bytes());
        }
    }
    EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace Cartridge_Test
