#pragma once
// Tiny iNES images written into a scratch folder, and a fixture that puts the
// cartridge record, the machine and the run menu back to their start values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/cartridge.h"
#include "core/basic.h"
#include "driver/run_flags.h"
#include "frontend/controls.h"
#include "support/reset_state.h"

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
    Bytes bytes(16, 0);
    std::memcpy(bytes.data(), signature, 4);
    bytes[4] = prg;
    bytes[5] = chr;
    bytes[6] = flags_6;
    bytes[7] = flags_7;
    const int32_t size = data_bytes >= 0 ? data_bytes : prg * 16384 + chr * 8192;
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
        Test_Support::Reset_Machine_State();
        using namespace Declaraciones;
        Rom_File_Name.clear();
        Rom_Folder.clear();
        Rom_Header = {};
        Rom_Data_Size = 0;
        Rom_Data.clear();
        Mapper_Number = 0;
        Emu::Rom_Loaded = False16;
        for (Emu::Control* entry : {&Emu::Menu_Emu_Start, &Emu::Menu_Emu_Pause, &Emu::Menu_Emu_Reset}) {
            entry->Enabled = False16;
            entry->Checked = False16;
        }
        Emu::Menu_File_Open.Enabled = True16;

        std::string pattern = ::testing::TempDir() + "kestrano-cart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(Folder, error);
    }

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
