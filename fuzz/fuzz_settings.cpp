// Input: the bytes of a settings file. Every key the program reads is read, a
// few are written, and each written value must read back as written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/settings.h"
#include "fuzz/fuzz_backend.h"

namespace {

Fuzz::Backend backend;
std::string folder;

const char* const Keys_Read[][2] = {
    {"Video", "masks"},     {"CPU", "Core"},       {"Video", "palette"}, {"General", "frameskip"},
    {"General", "Lastdir"}, {"Video", "speedlimit"}, {"Video", "scale"},
};

const char* const Keys_Written[][3] = {
    {"CPU", "Core", "orbel"},
    {"General", "Frameskip", "7"},
    {"general", "lastdir", "/home/someone/roms"},
    {"Video", "palette", "lcd"},
    {"Fuzz", "New Key", "value"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = Fuzz::Make_Scratch_Folder("settings");
    backend.Folder = folder;
    Toolkit::Install(&backend);
    Ini_Declarations::Settings_Folder = folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = folder + "/kestrano.ini";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    try {
        for (const auto& key : Keys_Read) {
            std::string value = Ini_Declarations::Ini_Read(key[0], key[1]);
            if (value.size() >= Ini_Declarations::Value_Buffer_Size) std::abort();
        }
        for (const auto& key : Keys_Written) Ini_Declarations::Ini_Write(key[0], key[1], key[2]);
        for (const auto& key : Keys_Written)
            if (Ini_Declarations::Ini_Read(key[0], key[1]) != key[2]) std::abort();
    } catch (const Fuzz::Program_Ended&) {
        std::abort();  // a readable file never ends the program
    }
    return 0;
}
