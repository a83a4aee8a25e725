#pragma once
// A fresh application folder for every test, with helpers to put a settings
// file there and to read back exactly what the program left in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "frontend/settings.h"
#include "frontend/toolkit.h"
#include "support/reset_state.h"
#include "support/scratch_folder.h"

namespace Frontend_Test {

namespace fs = std::filesystem;

class Temporary_Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Test_Support::Reset_Program_State();
        folder = Test_Support::Make_Scratch_Folder("kestrano-settings");
        ASSERT_FALSE(folder.empty());
        ini = folder + "/kestrano.ini";
        Toolkit::Headless::App_Folder = folder;
    }

    void TearDown() override
    {
        Test_Support::Reset_Program_State();
        Test_Support::Remove_Scratch_Folder(folder);
    }

    void Put(const std::string& text) const
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // The file's bytes, or nothing when there is no readable file.
    std::optional<std::string> Contents() const
    {
        std::ifstream in(ini, std::ios::binary);
        if (!in || fs::is_directory(ini)) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::set<std::string> Names_In_Folder() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    static bool Running_As_Root() { return geteuid() == 0; }

    std::string folder;
    std::string ini;
};

}  // namespace Frontend_Test
