#pragma once
// A fresh application folder for every test, with helpers to put a settings
// file there and to read back exactly what the program left in it.
#include <gtest/gtest.h>
#include <stdlib.h>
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

namespace Frontend_Test {

namespace fs = std::filesystem;

class Temporary_Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kestrano-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ini = folder + "/kestrano.ini";
        Toolkit::Headless::App_Folder = folder;
        Toolkit::Headless::Messages.clear();
        Ini_Declarations::Settings_Folder.clear();
    }

    void TearDown() override
    {
        Toolkit::Headless::App_Folder.clear();
        Ini_Declarations::Settings_Folder.clear();
        std::error_code ignored;
        // Tests that take permissions away give them back first.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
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
