#pragma once
// Tiny iNES images written into a scratch folder, and a fixture that puts the
// cartridge record, the machine and the run menu back to their start values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/cartridge.h"
#include "core/basic.h"
#include "support/ines_image.h"
#include "support/reset_state.h"
#include "support/scratch_folder.h"

namespace Cartridge_Test {

using Bytes = std::vector<uint8_t>;

// A data byte that differs between neighbouring cells and between banks, so a copy
// from the wrong offset shows.
inline uint8_t Pattern(int32_t index) { return static_cast<uint8_t>(index + index / 8192 * 37 + index / 251); }

// A 16-byte header followed by the given number of data bytes (Pattern), or by the
// announced number when data_bytes is negative.
inline Bytes Image(uint8_t prg, uint8_t chr, uint8_t flags_6 = 0, uint8_t flags_7 = 0, int32_t data_bytes = -1,
                   const char* signature = "NES\x1A")
{
    Bytes bytes = Test_Support::Ines_Header(prg, chr, flags_6, flags_7, signature);
    const int32_t size =
        data_bytes >= 0 ? data_bytes : prg * Test_Support::Ines_Prg_Bank + chr * Test_Support::Ines_Chr_Bank;
    for (int32_t i = 0; i < size; ++i) bytes.push_back(Pattern(i));
    return bytes;
}

inline std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

inline void Write_File(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

inline Bytes Header_Bytes(const Declaraciones::Ines_Header& header)
{
    Bytes bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// The cartridge record as a value, to show that a call left it alone.
struct Record {
    Bytes Header;
    int32_t Data_Size;
    Bytes Data;
    int16_t Mapper;

    static Record Now()
    {
        using namespace Declaraciones;
        return {Header_Bytes(Rom_Header), Rom_Data_Size, Rom_Data, Mapper_Number};
    }
};

inline void Expect_Record(const Record& expected)
{
    const Record now = Record::Now();
    EXPECT_EQ(now.Header, expected.Header);
    EXPECT_EQ(now.Data_Size, expected.Data_Size);
    EXPECT_EQ(now.Data, expected.Data);
    EXPECT_EQ(now.Mapper, expected.Mapper);
}

class Cartridge_Fixture : public ::testing::Test {
protected:
    std::string Folder;

    void SetUp() override
    {
        Test_Support::Reset_Program_State();
        Folder = Test_Support::Make_Scratch_Folder("kestrano-cart");
        ASSERT_FALSE(Folder.empty());
    }

    void TearDown() override { Test_Support::Remove_Scratch_Folder(Folder); }

    std::string Path(const std::string& name) const { return Folder + "/" + name; }

    // Writes the file into the scratch folder and makes it the chosen cartridge, as
    // the Load ROM window leaves it: the folder with "\" appended.
    void Choose(const std::string& name, const Bytes& bytes)
    {
        Write_File(Path(name), bytes);
        Declaraciones::Rom_Folder = Folder + "\\";
        Declaraciones::Rom_File_Name = name;
    }

    // A record that no file produces, to see whether a call changed it.
    static void Fill_Record_With_Marks()
    {
        using namespace Declaraciones;
        std::memcpy(&Rom_Header, "MARK\x03\x02\x51\x00reserved", 16);
        Rom_Data_Size = 5;
        Rom_Data = {1, 2, 3, 4, 5, 6};
        Mapper_Number = 42;
    }
};

}  // namespace Cartridge_Test
